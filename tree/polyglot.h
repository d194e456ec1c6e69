// The Polyglot opening-book format: the position key of a book entry, the
// 16-bit move code, and reading and writing books of 16-byte big-endian
// entries sorted by key.
#pragma once

#include <cstdint>
#include <vector>

#include "board/position.h"

namespace kivo {

constexpr int polyglot_random_count = 781;
// The published random numbers the key is made of.
extern const std::uint64_t polyglot_random[polyglot_random_count];

// The key of the current position in a game played from the standard
// starting position (its castling rights are read from the game's moves).
std::uint64_t polyglot_key();

// The book's move code: to file, to rank, from file, from rank, promotion
// piece (1 knight to 4 queen) from bit 0 up; castling is written as the king
// taking its own rook (e1h1, e1a1, e8h8, e8a8).
std::uint16_t polyglot_move(const move_bytes& m);

struct polyglot_entry {
    std::uint64_t key = 0;
    std::uint16_t move = 0;
    std::uint16_t weight = 0;
    std::uint32_t learn = 0;
    friend bool operator==(const polyglot_entry&, const polyglot_entry&) = default;
};

// The order of a book: by key, and within a key by weight, heaviest first
// (then by move, so that the order is total).
void sort_polyglot_entries(std::vector<polyglot_entry>& entries);

// Writes the entries, sorted, as a book file; false when the file cannot
// be written whole.
bool write_polyglot_book(const char* path, std::vector<polyglot_entry> entries);

// Reads a whole book file; false when it cannot be read or its size is not
// a whole number of entries.
bool read_polyglot_book(const char* path, std::vector<polyglot_entry>& entries);

}  // namespace kivo
