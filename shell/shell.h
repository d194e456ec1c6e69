// The shell's start-up and main loop, its new game, the turn that thinks
// or runs a command pass, and xboard mode; its state is the shell session
// (shell/session.h).
#pragma once

#include <cstdint>

#include "engine/state.h"
#include "engine/time_control.h"
#include "search/think.h"
#include "shell/session.h"

namespace kivo {

// The first token of line_buffer, lower-cased, into command_word; a token
// longer than command_word holds is cut to 31 characters.
void scan_command_word();

// Talking to a graphical interface from now on: no board, no prompts. Such
// an interface interrupts a thinking engine with SIGINT unless told not to,
// so the signal is ignored from here on. It also sends SIGTERM right after
// quit, often on the heels of the last game's result: that signal is
// ignored too, so the result is still learned. The engine ends on quit or
// at the end of its input. The interface gets no thinking lines until it
// sends post, as the protocol has it; an interface that never does (knights,
// gnome-chess) would read the first of them as the engine's move. Entering
// again from xboard mode changes nothing.
void enter_xboard_mode();
// Back to the console (its xb switch): thinking lines as the console had them.
void leave_xboard_mode();

// Thinks under the shell's limits and returns what the search chose; the
// line that stopped the search is left for the next pass.
think_result shell_think();

// One turn of the main loop: the engine thinks if a command asked it to and
// plays the move it chose (in search mode only shows it); otherwise, or
// when the search left no move, a command pass.
void shell_turn();

// The console clock's line, "Clock: ...", for both sides as they stand now.
void print_console_clock();

// The problems of the personality file, each on one line in the form of
// the protocol spoken: "# " before it in xboard mode, "info string " in
// UCI mode, as plain text at the console. Shown once: later calls print
// nothing. When start-up could not tell the protocol (a pipe that sent no
// line in time), they wait for the first line, which tells it.
void show_personality_problems();
// The first line of input has been read into command_word: problems that
// waited for it are shown in the form it calls for (a first "uci" leaves
// them to the UCI front end, which shows them after its uciok).
void first_line_read();

// A new game for the shell: the game's own start (start_game) and the
// shell's state put back to where a game starts: no pondering, the depth
// limit and time per move of a new game, the next line read, no search
// asked for, and the engine playing black in xboard mode (else in force
// mode).
void new_game();

// Banner, tables, protocol detection and the first game.
void start_up();
// Runs until quit or the end of standard input.
void main_loop();

}  // namespace kivo
