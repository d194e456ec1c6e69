// The opening book as the think driver sees it: what the preload of
// learned scores may spend, and the one call the driver makes before it
// searches. The book lives in the learning layer, above the search
// (learn/book.cpp defines the call); the search knows it only by this
// declaration and includes nothing of learn/.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace kivo {

// What the preload of learned scores may spend: wall time, counted from
// the book call, and records read. The think driver gives a small share of
// the move's time budget.
struct preload_limit {
    std::int64_t max_us = 200'000;
    std::int32_t max_records = 500'000;
};

// The think driver's book call for a move of the engine's own: false at
// once when the book is off; otherwise as book_probe (learn/book.h), true
// with a legal book move, or false once the learned scores below the
// position are in the transposition table.
bool book_move_for_search(move_bytes& choice, const preload_limit& limit);

}  // namespace kivo
