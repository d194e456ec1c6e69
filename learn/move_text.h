// Moves and positions as text for the learn tool and its exports: the
// legal moves of the current position, a move in standard algebraic
// notation (SAN) and in coordinates with every promotion piece, the
// castling rights a game from the standard start still holds, and the
// position as a FEN.
#pragma once

#include <string>
#include <vector>

#include "board/position.h"

namespace kivo {

// Castling rights as bits: white short, white long, black short, black long.
enum : int { right_white_short = 1, right_white_long = 2, right_black_short = 4, right_black_long = 8 };

// The legal moves of the side to move, in generation order. Uses the start
// of the move area as scratch space.
std::vector<move_rec> legal_move_list();

// The recorded move as the generator gives it in the current position: an
// en-passant capture is recorded with the type make_move gives it and
// played as the pawn move it was generated as.
move_bytes playable_move(move_bytes m);

// The coordinate text of a move: e2e4, e1g1 for castling, e7e8q, e7e8r,
// e7e8b, e7e8n.
std::string coordinate_text(const move_bytes& m);

// The SAN text of a legal move of the current position (Nbd2, exd6, e8=R+,
// O-O-O#). The position is left as it was found.
std::string san_text(const move_bytes& m);

// The legal move of the current position that the text names, coordinates
// (e2e4, e7e8q) or SAN (Nf3, O-O); null_move when none.
move_bytes parse_move_text(const std::string& text);

// The castling rights still held in the game on the ply stack, which must
// have been played from the standard starting position: a right goes when
// its king or rook leaves home or the rook is captured there.
int castling_rights_held();

// The current position as a FEN, for a game from the standard start.
std::string position_fen();

}  // namespace kivo
