/*
 * Keeps the path's positions in an open-addressed table with linear probing, where
 * cur_ply->rep_slot links a ply to its entry.
 */
#include "board/repetition.h"

namespace kivo {


int rep_insert() {
    std::uint32_t i = static_cast<std::uint32_t>(worker.pos_key) & (rep_table_size - 1);
    const std::uint32_t k = static_cast<std::uint32_t>(worker.pos_key >> 32);
    while (worker.rep_table[i].key_hi != 0) {
        if (worker.rep_table[i].key_hi == k) {
            worker.cur_ply->rep_slot = static_cast<std::int32_t>(i);
            return ++worker.rep_table[i].count;
        }
        i = (i + 1) & (rep_table_size - 1);
    }
    worker.rep_table[i] = {k, 0};
    worker.cur_ply->rep_slot = static_cast<std::int32_t>(i);
    return 0;
}

// Must run before take_back moves cur_ply, newest position first; in that order freeing a slot
// never cuts another entry's probe chain.
void rep_remove() {
    rep_entry& e = worker.rep_table[worker.cur_ply->rep_slot];
    if (--e.count == -1) e = {0, 0};
}

void rep_clear() {
    for (rep_entry& e : worker.rep_table) e = {0, 0};
}

}  // namespace kivo
