// The size of the hash tables as an interface sets it: one number of
// megabytes for the transposition table and the pawn hash together.
#pragma once

namespace kivo {

// Megabytes the tables take at start-up: 24 for the transposition table,
// 8 for the pawn hash.
constexpr int default_table_megabytes = 32;
// Above this the request is held here (the table is indexed by 32 bits);
// it is also held to half the machine's memory.
constexpr int max_table_megabytes = 65536;

// Sizes both tables, emptied, to fit within megabytes: the pawn hash takes
// the largest power of two of entries within a quarter of it, the
// transposition table the largest power of two within the rest, each at
// least its minimum. When the memory cannot be had the tables are halved
// until it can. Returns the megabytes the tables now take (rounded up).
int size_hash_tables(int megabytes);

// Megabytes the two tables take now (rounded up).
int hash_table_megabytes();

}  // namespace kivo
