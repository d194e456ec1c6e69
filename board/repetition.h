// The repetition table: the positions on the path from the set-up position
// through the game and the current search line, with their repeat counts.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace kivo {

// The table is the worker's rep_table (its entry and size in
// board/records.h).

// rep_slot of a position that was entered without rep_insert (the null
// move of the search), so unwinding an aborted line leaves the table alone.
constexpr int no_rep_slot = -1;

// Enters the current position; its entry's count is 0 when it is new on
// the path, else the number of earlier occurrences. Returns that count.
int rep_insert();
// Removes one occurrence of the position recorded in cur_ply->rep_slot.
void rep_remove();
void rep_clear();

}  // namespace kivo
