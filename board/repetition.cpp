#include "board/repetition.h"

namespace kivo {

KIVO_PER_THREAD rep_entry rep_table[rep_table_size]{};

int rep_insert() {
    std::uint32_t i = static_cast<std::uint32_t>(pos_key) & (rep_table_size - 1);
    const std::uint32_t k = static_cast<std::uint32_t>(pos_key >> 32);
    while (rep_table[i].key_hi != 0) {
        if (rep_table[i].key_hi == k) {
            cur_ply->rep_slot = static_cast<std::int32_t>(i);
            return ++rep_table[i].count;
        }
        i = (i + 1) & (rep_table_size - 1);
    }
    rep_table[i] = {k, 0};
    cur_ply->rep_slot = static_cast<std::int32_t>(i);
    return 0;
}

void rep_remove() {
    rep_entry& e = rep_table[cur_ply->rep_slot];
    if (--e.count == -1) e = {0, 0};
}

void rep_clear() {
    for (rep_entry& e : rep_table) e = {0, 0};
}

}  // namespace kivo
