// The search's score scale: centipawns from the side to move, with mates
// counted from the king's capture. Every bound, window and mate test of the
// search, the table and the think driver is one of these names.
#pragma once

#include <cstdint>

#include "board/saturate.h"

namespace kivo {

// The king taken at the root: a capture of the king at search ply p scores
// mate_value - p for the side that takes it.
constexpr int mate_value = 32767;
// A move into a position whose king can be captured scores p - this, just
// worse than being mated there.
constexpr int illegal_move_base = 32766;
// Scores beyond this are mates found by the search.
constexpr int mate_threshold = 32000;
// Wider than any score: the open window of a full-width search, and the
// start of a maximum.
constexpr int full_window = 40000;
// Stored in the transposition table, scores of this magnitude and more are
// mate scores, kept relative to the node rather than the root.
constexpr int tt_mate_threshold = 16384;
// A score held in 16 bits (the table, the learned records), saturated,
// never wrapped: a wrapped bound would change sign.
constexpr std::int16_t saturate_score16(int s) {
    return saturate_to<std::int16_t>(s);
}

}  // namespace kivo
