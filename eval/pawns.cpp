/*
 * Scores the pawn structure and caches the result in a table shared by the search threads. A
 * lookup comes first; on a miss both sides' pawns are walked and the result overwrites the entry
 * that the calling thread's pawn_key selects. The key's low bits pick the entry, and its high half
 * is stored with the score to tell structures apart. Probing takes no lock, but resizing and
 * clearing bypass the atomics and need idle searches.
 */
#include "eval/pawns.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "board/position.h"
#include "board/tables.h"
#include "eval/personality.h"

namespace kivo {

namespace {

// Zeroed memory from calloc, touched only where the evaluation writes.
pawn_entry* zeroed_table(std::size_t entries) {
    return static_cast<pawn_entry*>(std::calloc(entries, sizeof(pawn_entry)));
}

}  // namespace

pawn_table pawn_hash = {zeroed_table(pawn_hash_default_entries), pawn_hash_default_entries,
                        static_cast<std::uint32_t>(pawn_hash_default_entries - 1)};

bool pawn_hash_resize(std::size_t entries) {
    // A power of two shares no bit with the number below it, which lets size - 1 serve as the
    // index mask; 1536 & 1535 leaves 1024, so 1536 is refused.
    if (entries < pawn_hash_min_entries || entries > pawn_hash_max_entries || (entries & (entries - 1)) != 0)
        return false;
    // Allocated before the old table is freed, so a failure leaves the old one usable; both exist
    // for a moment.
    pawn_entry* const table = zeroed_table(entries);
    if (!table) return false;
    std::free(pawn_hash.entries);
    pawn_hash.entries = table;
    pawn_hash.size = entries;
    pawn_hash.mask = static_cast<std::uint32_t>(entries - 1);
    return true;
}

namespace {

inline std::uint32_t pawn_index() { return static_cast<std::uint32_t>(worker.pawn_key) & pawn_hash.mask; }
inline std::uint32_t pawn_check() { return static_cast<std::uint32_t>(worker.pawn_key >> 32); }

// Doubled, passed and weak pawns of both sides, white's view. The side the
// engine plays has each of its terms judged 4 points more severely.
int compute_pawn_score() {
    const int ew = worker.engine_side == played_side::white ? 4 : 0;
    const int eb = worker.engine_side == played_side::black ? 4 : 0;
    int s = 0;
    for (bitboard b = white_pawns(); b; b &= b - 1) {
        const int q = first_bit(b);
        // not_bit takes the pawn itself out, or every pawn in the mask would count as doubled. Two
        // pawns sharing a file mask each see the other, so the penalty is charged twice.
        if (white_pawns() & file_mask_inner[q & 7] & not_bit[q]) s -= doubled_pawn_penalty + ew;
        if (!(black_pawns() & white_passed_mask[q])) s += passed_pawn_bonus - ew;
        if (!(white_pawns() & white_support_mask[q])) {
            s -= isolated_pawn_penalty + ew;
            if (!(black_pawns() & white_front_span[q])) s -= frontal_pawn_bonus + ew;
        }
    }
    for (bitboard b = black_pawns(); b; b &= b - 1) {
        const int q = first_bit(b);
        if (black_pawns() & file_mask_inner[q & 7] & not_bit[q]) s += doubled_pawn_penalty + eb;
        if (!(white_pawns() & black_passed_mask[q])) s -= passed_pawn_bonus - eb;
        if (!(black_pawns() & black_support_mask[q])) {
            s += isolated_pawn_penalty + eb;
            if (!(white_pawns() & black_front_span[q])) s += frontal_pawn_bonus + eb;
        }
    }
    return s;
}

}  // namespace

pawn_value pawn_read(const pawn_entry& e) {
    const std::uint64_t w =
        std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(e.word)).load(std::memory_order_relaxed);
    return {static_cast<std::uint32_t>(w >> 32), static_cast<std::int32_t>(static_cast<std::uint32_t>(w))};
}

void pawn_write(pawn_entry& e, const pawn_value& v) {
    // The cast to 32 bits keeps a negative score from sign-extending over the key check: -5
    // becomes 0xFFFFFFFB in the low half, and pawn_read casts it back to -5.
    const std::uint64_t w = std::uint64_t{v.key_check} << 32 | static_cast<std::uint32_t>(v.score);
    std::atomic_ref<std::uint64_t>(e.word).store(w, std::memory_order_relaxed);
}

int pawn_lookup() {
    const pawn_value v = pawn_read(pawn_hash.entries[pawn_index()]);
    return v.key_check == pawn_check() ? v.score : pawn_miss;
}

int pawn_score() {
    const int stored = pawn_lookup();
    if (stored != pawn_miss) return stored;
    const int s = compute_pawn_score();
    pawn_write(pawn_hash.entries[pawn_index()], {pawn_check(), s});
    return s;
}

void clear_pawn_hash() { std::memset(pawn_hash.entries, 0, pawn_hash.size * sizeof(pawn_entry)); }

}  // namespace kivo
