// The pawn-structure part of the evaluation and its cache. A score is
// computed from the pawn bitboards only when the pawn hash does not hold
// the current structure; the entry at the structure's index is then
// replaced.
#pragma once

#include <cstdint>

namespace kivo {

struct pawn_entry {
    std::uint32_t key_check;  // high half of the pawn_key of the stored structure
    std::int32_t score;       // white's view
};
static_assert(sizeof(pawn_entry) == 8);

constexpr int pawn_hash_size = 1 << 20;
constexpr std::uint32_t pawn_hash_mask = pawn_hash_size - 1;
// Reported by a lookup that does not find the structure; a stored score of
// this value counts as not found as well.
constexpr int pawn_miss = 40000;

extern pawn_entry pawn_hash[pawn_hash_size];

// The stored score of the current structure, pawn_miss when the entry at
// its index holds another one.
int pawn_lookup();

// The pawn-structure score of the current position from white's view.
int pawn_score();

// Empties the table; every new game does it.
void clear_pawn_hash();

}  // namespace kivo
