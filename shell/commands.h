// The command pass: reads protocol and console lines, enters moves (the
// opponent's and the engine's own), and runs the commands until something
// needs the engine to act. Also the settings the commands keep.
#pragma once

#include <cstdint>

#include "engine/limits.h"
#include "engine/time_control.h"

namespace kivo {

// The search settings the commands keep; each search's limits are made
// from them (shell_limits). A new game sets the depth to
// default_depth_limit and the time per move to unlimited_move_time.
extern int depth_limit;
extern bool use_clock;               // the search stops at time_per_move
extern std::int64_t time_per_move;  // milliseconds
// Nodes after which a search stops; 0, none. No command sets it; a caller
// that runs the shell may cap its searches with it.
extern std::int64_t node_limit;
// The engine thinks on the opponent's time, until input arrives.
extern bool pondering;

// Copies of depth_limit and use_clock taken on entering analyze or search
// and put back on leaving.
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

// Makes the engine's own move, its coordinate text as the search chose it,
// as a pass makes a move typed in: the prompt and the pings that waited
// for the move come first, then the game goes on from the new position.
void play_engine_move(const char* text);

// The limits of the shell's next search: the settings, and for a ponder
// search no clock and no depth limit.
search_limits shell_limits();

}  // namespace kivo
