// Moves in standard algebraic notation (SAN): the one writer (Nbd2, exd6,
// e8=R+, O-O-O#) and the one reader, which the PGN merge uses as it is and
// the move text of the learn tool, the explorer and UCI through
// parse_move_text, which also reads coordinates.
#pragma once

#include <string>

#include "board/position.h"

namespace kivo {

// The SAN text of a legal move of the current position. The position is
// left as it was found.
std::string san_text(const move_bytes& m);

enum class san_result { move, unreadable, no_such_move };

// Reads a SAN text as a move of the side to move, generating its moves at
// the start of the current ply's list. Read as a PGN file writes it: O-O
// or 0-0, a piece letter (a pawn none), the origin's file, rank or square
// when given, an optional x, the destination, and a promotion piece (=Q,
// =R, =B, =N, also without the '='); what follows (check signs) is not
// read. A promotion carries the piece it names: flags 0 for a queen, as
// when no piece is named, else the rook, bishop or knight choice. The
// first legal match is taken; a text that matches only moves leaving the
// king in check gives the first of those in `found`, and san_result::move,
// for the caller to refuse.
san_result read_san(const char* text, move_bytes& found);

// The legal move of the current position that the text names, as Kivo
// writes it: its coordinates (e2e4, e7e8q), or its SAN with or without the
// check sign (Nf3, O-O, e8=Q); null_move when none.
move_bytes parse_move_text(const std::string& text);

}  // namespace kivo
