#include "engine/time_control.h"

#include <algorithm>

namespace kivo {

int time_left = 0;
int moves_per_control = 0;
std::int64_t base_time_ms = 0;
int time_increment = 0;
std::int64_t opponent_time_ms = 0;
int moves_to_go_given = 0;

std::int64_t time_budget(int game_ply) {
    std::int64_t moves_to_go;
    if (moves_to_go_given > 0) {
        moves_to_go = std::max<std::int64_t>(8, (std::int64_t{moves_to_go_given} * 7) / 8);
    } else if (moves_per_control <= 3) {
        // With an increment the budget runs down to two moves to go, which
        // leaves the clock at about twice the increment: below a second
        // that is within reach of an interface's own delays, so such an
        // increment is planned as none.
        const bool increment_counts = time_increment >= min_planned_increment_ms;
        moves_to_go = increment_counts ? std::max(2, 16 - game_ply / 10) : std::max(12, 40 - game_ply / 10);
    } else {
        const std::int64_t done = ((game_ply + 1) / 2) % moves_per_control;
        moves_to_go = std::max<std::int64_t>(8, ((moves_per_control - done) * 7) / 8);
    }
    return time_left / moves_to_go;
}

}  // namespace kivo
