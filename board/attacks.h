// Read-only questions about the current position: is a square attacked,
// is a king in check, is a stored move playable here.
#pragma once

#include "board/position.h"

namespace kivo {

// 1 if the side (not 0 white, 0 black) attacks square sq, else 0.
int is_attacked(int white_side, int sq);
// The same question for any placement: the attacker's bitboards by kind
// within the side (pawn to king) and the occupancy of both sides.
int square_attacked(const bitboard attacker[6], bitboard occ, int white_side, int sq);
// 1 if the king of the side is attacked.
int in_check(int white_side);
// 1 if the stored move (from, to, type) is pseudo-legal in the position.
int validate_move(const move_bytes& m);

}  // namespace kivo
