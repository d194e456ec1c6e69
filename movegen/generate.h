// The full move generator: per-piece target sets of the side to move, its
// attack union, king-capture detection and lazy castling-right withdrawal;
// and the expansion of the target sets into scored move records.
#pragma once

#include "board/position.h"

namespace kivo {

// Result of the generators when the side to move could capture the enemy
// king, i.e. the move just made was illegal.
constexpr int king_capturable = 2;

// Fills target_set and attack_union of cur_ply; returns 0, or 2 as soon as
// the side to move attacks the enemy king.
int generate_targets();

// Writes the moves of the target sets from list on, scored for ordering,
// and sets the next ply's list_start to the end of the list.
void expand_targets(move_rec* list);

}  // namespace kivo
