// The repetition table: the positions on the path from the set-up position
// through the game and the current search line, with their repeat counts.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace kivo {

struct rep_entry {
    std::uint32_t key_hi;  // second half of pos_key; 0 marks a free entry
    std::int32_t count;    // occurrences beyond the first
};

// Larger than the longest path the ply stack can hold, so a probe always
// meets a free entry; the home slot is taken from the low bits of the first
// key half.
constexpr int rep_table_size = 4096;
static_assert(rep_table_size > ply_stack_size && (rep_table_size & (rep_table_size - 1)) == 0);

extern KIVO_PER_THREAD rep_entry rep_table[rep_table_size];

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
