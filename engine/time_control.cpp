#include "engine/time_control.h"

#include <algorithm>

namespace kivo {

namespace {

// The part of the clock the budget shares out (see low_clock_ms): all of
// it from low_clock_ms up, none at clock_floor_ms and below, and in between
// a straight line joining the two.
std::int64_t planned_clock(std::int64_t clock) {
    if (clock >= low_clock_ms) return clock;
    const std::int64_t below = low_clock_ms - clock;
    const std::int64_t planned = clock - below * clock_floor_ms / (low_clock_ms - clock_floor_ms);
    return std::max<std::int64_t>(0, planned);
}

}  // namespace

std::int64_t time_budget(const game_clock& clock, int game_ply) {
    const int moves_to_go_given = clock.moves_to_go_given;
    const int moves_per_control = clock.moves_per_control;
    std::int64_t moves_to_go;
    if (moves_to_go_given > 0) {
        moves_to_go = std::max<std::int64_t>(8, (std::int64_t{moves_to_go_given} * 7) / 8);
    } else if (moves_per_control <= 3) {
        // With an increment the budget runs down to two moves to go, which
        // leaves the clock at about twice the increment: below a second
        // that is within reach of an interface's own delays, so such an
        // increment is planned as none.
        const bool increment_counts = clock.time_increment >= min_planned_increment_ms;
        moves_to_go = increment_counts ? std::max(2, 16 - game_ply / 10) : std::max(12, 40 - game_ply / 10);
    } else {
        const std::int64_t done = ((game_ply + 1) / 2) % moves_per_control;
        moves_to_go = std::max<std::int64_t>(8, ((moves_per_control - done) * 7) / 8);
    }
    return planned_clock(clock.time_left) / moves_to_go;
}

}  // namespace kivo
