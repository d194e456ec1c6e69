// The pawn-structure part of the evaluation and its cache. A score is
// computed from the pawn bitboards only when the pawn hash does not hold
// the current structure; the entry at the structure's index is then
// replaced.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo {

// An entry is one 64-bit word, read and written whole with relaxed
// atomics: the search threads share the table, and a read sees one
// write's key check and score together.
struct pawn_entry {
    std::uint64_t word;  // key check in the high half, score in the low half
};
static_assert(sizeof(pawn_entry) == 8);

// An entry's contents.
struct pawn_value {
    std::uint32_t key_check;  // high half of the pawn_key of the stored structure
    std::int32_t score;       // white's view
};
pawn_value pawn_read(const pawn_entry& e);
void pawn_write(pawn_entry& e, const pawn_value& v);

// The table's size in entries is a power of two, set by
// pawn_hash_resize; the engine starts with the default.
constexpr std::size_t pawn_hash_default_entries = std::size_t{1} << 20;
constexpr std::size_t pawn_hash_min_entries = std::size_t{1} << 10;
constexpr std::size_t pawn_hash_max_entries = std::size_t{1} << 31;
// Reported by a lookup that does not find the structure; a stored score of
// this value counts as not found as well.
constexpr int pawn_miss = 40000;

// The table shared by the search threads: one object, read by direct
// member access. pawn_hash_resize writes it, only while no search runs.
struct pawn_table {
    pawn_entry* entries;
    std::size_t size;    // in entries
    std::uint32_t mask;  // the index bits: size - 1
};
extern pawn_table pawn_hash;

// Makes the table `entries` entries large (a power of two within the
// limits above), empty. False, with the table as it was, when the memory
// cannot be had.
bool pawn_hash_resize(std::size_t entries);

// The stored score of the current structure, pawn_miss when the entry at
// its index holds another one.
int pawn_lookup();

// The pawn-structure score of the current position from white's view.
int pawn_score();

// Empties the table; every new game does it, never while a search runs.
void clear_pawn_hash();

}  // namespace kivo
