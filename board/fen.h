// A position from a FEN: the set-up, checked before it is applied, and the
// standard starting position.
#pragma once

#include "board/derive.h"

namespace kivo {

extern const char start_fen[];

// Reads a FEN and, only when it is well formed and describes a position of
// a game, makes it the position at ply 0 and derives it, and sets
// board_setup.move_number_base from its side to move. Returns 1 then;
// otherwise returns 0 and leaves everything as it was. Castling flags whose
// king or rook is not at home and impossible en-passant squares are dropped.
int parse_fen(const char* fen);

// Why parse_fen refuses a FEN, naming the field at fault ("field 3,
// castling: ..."), or nullptr when it would take it.
const char* fen_refusal(const char* fen);

}  // namespace kivo
