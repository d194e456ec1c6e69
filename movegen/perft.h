// Counting the leaves of the legal move tree, with the engine's own
// generator, expansion, make and take back (a move is legal when the
// opponent's generator then finds no capturable king).
#pragma once

#include <cstdint>
#include <functional>

#include "board/position.h"

namespace kivo {

std::uint64_t perft(int depth);

// perft below each legal root move, reported in generation order.
std::uint64_t perft_divide(int depth, const std::function<void(const move_bytes&, std::uint64_t)>& report);

}  // namespace kivo
