// The capture generator of the quiescence search: captures of the side to
// move and every pawn move onto the last rank, written straight into the
// current ply's list with ordering scores, a reduced attack union (ray
// blockers only for sliders) and the king-capture test.
#pragma once

#include "board/position.h"

namespace kivo {

// Writes the records from cur_ply->list_start on and, on 0, sets the next
// ply's list_start to their end. Returns 2 (king_capturable) when the side
// to move could capture the enemy king; the list is then unusable.
int generate_captures();

}  // namespace kivo
