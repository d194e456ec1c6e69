// The clock as the interfaces report it and the time budget of a move
// under it: one formula for every front end.
#pragma once

#include <cstdint>

namespace kivo {

// The clock of a game as an interface reports it, for time_budget to plan
// with. Each front end owns its own and fills it from its protocol (xboard's
// time, otim and level, the console's clock, UCI's go); every time is in
// milliseconds, converted at the protocol's edge.
struct game_clock {
    int time_left = 0;                  // on the engine's clock
    int moves_per_control = 0;          // moves per time control, 0 for the whole game
    std::int64_t base_time_ms = 0;      // of a control
    int time_increment = 0;             // added per move
    std::int64_t opponent_time_ms = 0;  // on the opponent's clock
    // Moves to the next control when the interface counts them itself
    // (UCI's movestogo); 0 when they follow from moves_per_control and the ply.
    int moves_to_go_given = 0;
};

// The smallest increment the budget plans with (see time_budget).
constexpr int min_planned_increment_ms = 1000;

// Below low_clock_ms on the clock the budget plans with less than the
// clock: every move also costs the interface's and the pipes' few
// milliseconds, which a budget of a share of the clock does not count, so
// that a long game on a clock with no increment would run the clock down to
// those milliseconds and lose on time. The time planned with falls from the
// whole clock at low_clock_ms to none at clock_floor_ms (the moves then
// come at once), which keeps the floor for the moves' own costs: at a few
// milliseconds a move, some fifty moves.
constexpr int low_clock_ms = 1000;
constexpr int clock_floor_ms = 200;

// Milliseconds for the next move at game ply `game_ply` from the clock's
// time_left, control and increment.
std::int64_t time_budget(const game_clock& clock, int game_ply);

}  // namespace kivo
