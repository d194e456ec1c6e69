#include "search/table_size.h"

#include <algorithm>
#include <cstddef>


#include "eval/pawns.h"
#include "platform/system.h"
#include "search/tt.h"

namespace kivo {

namespace {

constexpr std::size_t megabyte = std::size_t{1} << 20;

// The largest power of two of entries of `entry_bytes` within `bytes`,
// held to [lo, hi].
std::size_t entries_within(std::size_t bytes, std::size_t entry_bytes, std::size_t lo, std::size_t hi) {
    std::size_t n = lo;
    while (n * 2 <= hi && n * 2 * entry_bytes <= bytes) n *= 2;
    return n;
}

// Half the machine's memory, where the system tells it: a new game clears
// the whole table, so a table beyond the memory there is would be the
// end of the engine, not a slow start.
int memory_megabytes_allowed() {
    const std::int64_t memory = physical_memory_bytes();
    if (memory > 0) {
        const long long half = memory / 2 / static_cast<long long>(megabyte);
        return static_cast<int>(std::min<long long>(half, max_table_megabytes));
    }
    return max_table_megabytes;
}

}  // namespace

int size_hash_tables(int megabytes) {
    const std::size_t bytes = std::size_t(std::clamp(megabytes, 0, memory_megabytes_allowed())) * megabyte;
    std::size_t pawns =
        entries_within(bytes / 4, sizeof(pawn_entry), pawn_hash_min_entries, pawn_hash_max_entries);
    std::size_t entries = entries_within(bytes - std::min(bytes, pawns * sizeof(pawn_entry)), sizeof(tt_entry),
                                         tt_min_entries, tt_max_entries);
    while (!pawn_hash_resize(pawns) && pawns > pawn_hash_min_entries) pawns /= 2;
    while (!tt_resize(entries) && entries > tt_min_entries) entries /= 2;
    return hash_table_megabytes();
}

int hash_table_megabytes() {
    const std::size_t bytes = trans_table.size * sizeof(tt_entry) + pawn_hash.size * sizeof(pawn_entry);
    return static_cast<int>((bytes + megabyte - 1) / megabyte);
}

}  // namespace kivo
