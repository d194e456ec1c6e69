// The bodies of the fuzz targets: each feeds one input to a part of the
// engine a user can reach with his own text or files. The libFuzzer entry
// points call them, and the test suite replays the kept inputs through
// them. Each run works in a private scratch directory (so no real
// "learn.dat" or "kivo.per" is touched), sends standard output to
// /dev/null, and leaves the working directory, standard output and the
// engine's start-up state as it found them, except the hash tables: they
// are left at the smallest size the table sizing allows, the size every
// run uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo {

// Tables and keys, once per process; the run functions need them.
void init_fuzz_engine();

// The input as a stream of command lines through the shell's own loop,
// from a new game with a fresh learn file until the end of the input.
void run_commands(const std::uint8_t* data, std::size_t size);

// The input as a stream of UCI lines through the UCI front end's own loop
// (which answers a first "uci" before reading), from a new game with a
// fresh learn file until the end of the input. Every go is bounded to the
// harness's depth and node cap.
void run_uci(const std::uint8_t* data, std::size_t size);

// The input as two learn files, its first half and the rest (each padded
// with empty records to a whole block), through the tree tools: the first
// shown, counted and exported as a Polyglot book and as PGN when its tree
// walks clean, then the two merged and the result checked.
void run_tree(const std::uint8_t* data, std::size_t size);

// The input as a learn file (padded to a whole block) exported as a
// Polyglot book, read back with the book reader and checked: the entries
// come back as written in book order, and each one names a position of
// the tree and a move legal there. The last byte picks the book's depth
// and the games a move needs.
void run_polyglot(const std::uint8_t* data, std::size_t size);

// The input as a PGN file merged into a fresh learn file, then the book
// probed on the tree it built.
void run_pgn(const std::uint8_t* data, std::size_t size);

// The input as "kivo.per", then a short search with those weights. The
// parameters are put back afterwards.
void run_personality(const std::uint8_t* data, std::size_t size);

// The input as "learn.dat": opened, the book probed along a few moves of a
// game, the game learned, the switches and records touched.
void run_learn(const std::uint8_t* data, std::size_t size);

}  // namespace kivo
