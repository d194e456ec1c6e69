// The command pass: reads protocol and console lines, enters the moves
// among them (move_entry.h), and runs the commands until something needs
// the engine to act, looking each word up in the tables of the concerns'
// files (command_table.h: game_commands, settings_commands,
// learn_commands, xboard_commands, console_commands); input during a
// search is search_input.h's. The settings the commands keep are the
// shell session's (session.h).
#pragma once

#include "engine/limits.h"
#include "shell/session.h"

namespace kivo {

// The word of the i-th command the pass knows (in its tables); nullptr past
// the last.
const char* command_name(int i);

// Reads and executes lines until the engine must think or the game must be
// looked at again after a move.
void command_pass();

// What every pass does first: the engine is asked for nothing until a
// command asks again, the search's input goes to the shell, and pings that
// waited for the engine's move are answered.
void start_pass();

// The limits of the shell's next search: the settings, and for a ponder
// search no clock and no depth limit.
search_limits shell_limits();

}  // namespace kivo
