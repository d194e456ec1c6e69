// The clock as the interfaces report it and the time budget of a move
// under it: one formula for every front end.
#pragma once

#include <cstdint>

namespace kivo {

extern int time_left;          // milliseconds on the engine's clock
extern int moves_per_control;  // moves per time control, 0 for the whole game
extern int base_time;          // seconds of a control
extern int time_increment;     // milliseconds added per move
extern int opponent_time;      // centiseconds on the opponent's clock
// Moves to the next control when the interface counts them itself (UCI's
// movestogo); 0 when they follow from moves_per_control and the ply.
extern int moves_to_go_given;

// The smallest increment the budget plans with (see time_budget).
constexpr int min_planned_increment_ms = 1000;

// Milliseconds for the next move at game ply `game_ply` from time_left,
// the control and the increment.
std::int64_t time_budget(int game_ply);

}  // namespace kivo
