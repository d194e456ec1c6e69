// The command pass: reads protocol and console lines, enters moves (the
// opponent's and the engine's own), and runs the commands until something
// needs the engine to act. Also the settings the commands keep.
#pragma once

#include <cstdint>

#include "engine/time_control.h"

namespace kivo {

// Copies of the search limits taken on entering analyze, search or ponder.
extern int saved_depth_limit;
extern bool saved_use_clock;

// The depth limit sd set in xboard mode, 0 for none: play under the clock
// keeps it.
extern int sd_depth;
// st sets the time of every move: the clock the time command reports does
// not replace it (xboard mode).
extern bool fixed_move_time;
// An empty board was set up: nothing is searched or played until a new
// game or a set-up.
extern bool no_position;
extern int protocol_version;

// The word of the i-th command the pass knows (in its table); nullptr past
// the last.
const char* command_name(int i);

// Reads and executes lines until the engine must think or the game must be
// looked at again after a move.
void command_pass();

}  // namespace kivo
