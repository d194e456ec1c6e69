// The commands of the shell's pass, each a word and the function that
// runs it, in one table for each concern (the game, the settings, the
// learn file, the xboard protocol, the console); the pass looks a word up
// in all of them (commands.cpp).
#pragma once

#include <span>

namespace kivo {

// A command of the pass; run returns true when the pass must return.
struct shell_command {
    const char* word;
    bool (*run)();
};

// The game and the engine's mode (game_commands.cpp).
extern const std::span<const shell_command> game_commands;
// The search settings and the clock (settings_commands.cpp).
extern const std::span<const shell_command> settings_commands;
// The learn file's switches and views (learn_commands.cpp).
extern const std::span<const shell_command> learn_file_commands;
// The xboard protocol's own commands (xboard_commands.cpp).
extern const std::span<const shell_command> xboard_commands;
// The console's own commands (console_commands.cpp).
extern const std::span<const shell_command> console_commands;

// Runs the command that shell.command_word names, or answers that none
// does; true when the pass must return.
bool run_command();

// The commands one concern's file runs for another.
bool cmd_ping();   // xboard_commands.cpp
bool cmd_quit();   // game_commands.cpp

}  // namespace kivo
