// Playing one move on the position and taking it back again.
#pragma once

#include "board/position.h"

namespace kivo {

// Plays a pseudo-legal move (from, to, type, flags are read) from cur_ply
// and makes the next ply current. Legality is the caller's test.
void make_move(const move_bytes& m);

// Undoes the move made from the ply below, including the castling-right
// withdrawals the generator marked on it, and makes that ply current.
void take_back();

}  // namespace kivo
