// The command pass: reads protocol and console lines, enters moves (the
// opponent's and the engine's own), and runs the commands until something
// needs the engine to act. Also the settings the commands keep.
#pragma once

#include <cstdint>

namespace kivo {

// Copies of the search limits taken on entering analyze, search or ponder.
extern int saved_depth_limit;
extern bool saved_use_clock;

extern int time_left;  // milliseconds, from the time command
extern int moves_per_control;
extern int base_time;       // seconds, from the level command
extern int time_increment;  // milliseconds, from the level command
// The depth limit sd set in xboard mode, 0 for none: play under the clock
// keeps it.
extern int sd_depth;
// st sets the time of every move: the clock the time command reports does
// not replace it (xboard mode).
extern bool fixed_move_time;
// An empty board was set up: nothing is searched or played until a new
// game or a set-up.
extern bool no_position;
extern int opponent_time;
extern int protocol_version;

// Milliseconds for the next move from time_left, the level and the ply.
std::int64_t time_budget();

// Reads and executes lines until the engine must think or the game must be
// looked at again after a move.
void command_pass();

}  // namespace kivo
