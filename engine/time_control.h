// The clock as the interfaces report it and the time budget of a move
// under it: one formula for every front end.
#pragma once

#include <cstdint>

namespace kivo {

// Every time here is in milliseconds; the protocols convert at their edge.
extern int time_left;                 // on the engine's clock
extern int moves_per_control;         // moves per time control, 0 for the whole game
extern std::int64_t base_time_ms;     // of a control
extern int time_increment;            // added per move
extern std::int64_t opponent_time_ms; // on the opponent's clock
// Moves to the next control when the interface counts them itself (UCI's
// movestogo); 0 when they follow from moves_per_control and the ply.
extern int moves_to_go_given;

// The smallest increment the budget plans with (see time_budget).
constexpr int min_planned_increment_ms = 1000;

// Milliseconds for the next move at game ply `game_ply` from time_left,
// the control and the increment.
std::int64_t time_budget(int game_ply);

}  // namespace kivo
