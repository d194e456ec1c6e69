// The command pass: reads protocol and console lines, enters moves (the
// opponent's and the engine's own), and runs the commands until something
// needs the engine to act. The settings the commands keep are the shell
// session's (shell/session.h).
#pragma once

#include "engine/limits.h"
#include "shell/session.h"

namespace kivo {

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
