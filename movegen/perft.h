// Counting the leaves of the legal move tree, with the engine's own
// generator, expansion, make and take back (a move is legal when the
// opponent's generator then finds no capturable king).
#pragma once

#include <cstdint>
#include <functional>

#include "board/position.h"

namespace kivo {

// Which promotions the tree holds: the engine's own tree (queen and knight,
// the pieces its generator offers) or the standard tree of the rules (all
// four pieces), which every other perft counts.
enum class perft_tree { engine, standard };

std::uint64_t perft(int depth, perft_tree tree = perft_tree::engine);

// perft below each legal root move, reported in generation order (a
// standard tree reports the rook and bishop promotions after the queen's).
std::uint64_t perft_divide(int depth, const std::function<void(const move_bytes&, std::uint64_t)>& report,
                           perft_tree tree = perft_tree::engine);

}  // namespace kivo
