// The transposition table: search results by position, in buckets of two
// entries chosen by the low half of pos_key and told apart by its high
// half. Mate scores are kept relative to the node and used relative to the
// root. Also the writing of the root's principal variation into the table
// and the walk that reads a variation back for printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "board/position.h"
#include "search/score.h"

namespace kivo {

// What a stored score means; tested bit by bit in the order exact, upper,
// lower, so a bound byte with more than one bit set counts by its first.
constexpr int upper_bound = 1;
constexpr int lower_bound = 2;
constexpr int exact = 4;

// One entry: three 32-bit words that every thread reads and writes one
// by one with relaxed atomics (the table is shared by the search threads).
// The key check is stored folded with the two data words, so an entry
// whose words come from different writes (two threads writing it at once,
// or a read between the words of a write) fails the check and is not used.
struct tt_entry {
    std::uint32_t folded_check;  // key check ^ move_word ^ data_word
    std::uint32_t move_word;     // from, to, type, bound: bytes 0 to 3
    std::uint32_t data_word;     // score (low 16 bits), depth, age
};

// An entry as one read of its three words sees it.
struct tt_data {
    std::uint32_t key_check;  // high half of the position's key; 0 when cleared
    // The stored move laid out like a move's first four bytes, with the
    // bound where a move keeps its flags.
    std::uint8_t from;
    std::uint8_t to;
    std::uint8_t type;  // t_empty: no move
    std::uint8_t bound;
    std::int16_t score;  // mate scores relative to the node
    std::uint8_t depth;
    std::uint8_t age;  // low byte of root_ply of the search that wrote it
};

// Reads and writes an entry word by word (relaxed atomic loads and stores).
tt_data tt_read(const tt_entry& e);
void tt_write(tt_entry& e, const tt_data& d);

// The table's size in entries is a power of two, set by tt_resize; the
// engine starts with the default.
constexpr std::size_t tt_default_entries = std::size_t{1} << 21;
constexpr std::size_t tt_min_entries = std::size_t{1} << 10;
constexpr std::size_t tt_max_entries = std::size_t{1} << 31;  // indexed by 32 bits of the key

// The table shared by the search threads: one object, read by direct
// member access (a probe loads the pointer and the mask from fixed
// addresses). tt_resize writes it, only while no search runs.
struct transposition_table {
    tt_entry* entries;
    std::size_t size;           // in entries
    std::uint32_t bucket_mask;  // the index bits of a bucket's first entry
};
extern transposition_table trans_table;

inline std::span<tt_entry> tt_table() { return {trans_table.entries, trans_table.size}; }

// Makes the table `entries` entries large (a power of two within the
// limits above), empty. False, with the table as it was, when the memory
// cannot be had.
bool tt_resize(std::size_t entries);

// The first entry of the current position's bucket; the second follows it.
inline tt_entry* tt_bucket() {
    return &trans_table.entries[static_cast<std::uint32_t>(worker.pos_key) & trans_table.bucket_mask];
}

// The entry holding the current position (first entry first), or null;
// `found` receives what the read of that entry saw.
tt_entry* tt_probe(tt_data& found);
inline tt_entry* tt_probe() {
    tt_data found;
    return tt_probe(found);
}

// The stored move and bound as one four-byte move (the bound in flags).
inline move_bytes tt_move(const tt_data& e) { return {e.from, e.to, e.type, e.bound}; }
inline move_bytes tt_move(const tt_entry& e) { return tt_move(tt_read(e)); }

// The stored score seen from the root of the current search.
int tt_score(const tt_data& e);

// Applies a probe result to a node searched with `depth` plies to go: true
// when the node returns at once with *score; otherwise the window may have
// been narrowed. An entry shallower than depth (or none) changes nothing.
bool tt_cutoff(const tt_data* e, int depth, int& alpha, int& beta, int& score);

// Stores the result of the current position under the replacement rule:
// the first entry of the bucket yields to the new result unless it was
// written by this search with a greater depth; what it held moves to the
// second entry. A refused result goes to the second entry, or is dropped
// when it has no move.
void tt_store(int bound, int score, const move_bytes& move, int depth);

// Called at the root: enters the root's principal variation, move by move
// while each move is valid, for the positions along it that the table does
// not already hold (first entries only; the bound byte is the move's flags
// with the exact bit), and restores the position. Depths below 0 (a line
// longer than the iteration) are stored as 0.
void tt_insert_pv();

// Longest line the walk plays from the root, well inside the ply stack.
constexpr int pv_walk_plies = max_line_plies;

// Appends to text (a buffer of `size` bytes holding a terminated string)
// the moves the table gives from the current position, each followed by a
// space, making each move and entering it in the repetition table. Stops
// at a missing or invalid move, at a move that leaves its side's king in
// check, at a position met for the third time, when
// the next move's text would not fit, or at the ply limit. Returns the
// number of moves made; the caller removes and takes them back.
int tt_walk_pv(char* text, std::size_t size);

// Empties every entry; only while no search runs.
void tt_clear();

}  // namespace kivo
