// Coordinate text of a move as the protocols write it: e2e4, e1g1 for
// castling, e7e8q with the promotion piece.
#pragma once

#include "board/position.h"

namespace kivo {

// Characters a move's text takes, its terminator included.
constexpr int move_text_size = 6;

// Writes the move's text (e2e4, e7e8q, g7h8n) with its terminator into
// out, which holds move_text_size characters.
void move_to_text(const move_bytes& m, char* out);

}  // namespace kivo
