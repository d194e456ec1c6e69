/*
 * Reads lines and acts on them until the caller has to take over. command_pass returns after an
 * entered move, after a command whose function returns true, or at the end of input; a refused or
 * finished line goes round the loop again. A word is tested for being cut, then as a move, and
 * only then looked up in the command tables. shell_limits turns the session's settings into the
 * limits of one search.
 */
#include "shell/commands.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "engine/state.h"
#include "game/adjudicate.h"
#include "notation/coordinates.h"
#include "platform/input.h"
#include "shell/command_table.h"
#include "shell/command_text.h"
#include "shell/move_entry.h"
#include "shell/search_input.h"
#include "shell/session.h"
#include "shell/shell.h"
#include "shell/xboard_commands.h"

namespace kivo {

namespace {

// Every command the pass knows, one table for each concern.
const std::span<const shell_command> command_tables[] = {
    learn_file_commands, xboard_commands, game_commands, settings_commands, console_commands,
};

}  // namespace

// Numbers the tables as one list in the order of command_tables: if the first held 10 commands, 12
// would be entry 2 of the second. A negative number or one past the end gives null.
const char* command_name(int i) {
    for (const std::span<const shell_command> table : command_tables) {
        if (i >= 0 && i < static_cast<int>(table.size())) return table[static_cast<std::size_t>(i)].word;
        i -= static_cast<int>(table.size());
    }
    return nullptr;
}

// The first match wins, so a word found in two tables runs from the earlier one.
bool run_command() {
    for (const std::span<const shell_command> table : command_tables)
        for (const shell_command& c : table)
            if (std::strcmp(shell.command_word, c.word) == 0) return c.run();
    not_a_command();
    return false;
}

search_limits shell_limits() {
    search_limits limits;
    // Pondering opens the depth and turns the clock off; the move time and the node limit are
    // passed on as they are.
    limits.depth = shell.pondering ? open_depth : shell.depth_limit;
    limits.use_clock = !shell.pondering && shell.use_clock;
    limits.move_time = shell.time_per_move;
    limits.nodes = shell.node_limit;
    limits.ponder = shell.pondering;
    limits.analysis = settings.engine_mode == mode_analyze;
    limits.engine_side = settings.engine_mode == mode_white   ? played_side::white
                         : settings.engine_mode == mode_black ? played_side::black
                                                              : played_side::neither;
    return limits;
}

void start_pass() {
    // Cleared once for each pass, before any line is read, so a request from the last pass doesn't
    // carry over.
    shell.think_requested = false;
    settings.on_search_input = input_during_search;
    answer_deferred_pings();
}

void command_pass() {
    start_pass();
    for (;;) {
        if (!settings.xboard_mode) print_prompt();
        // When false, line_buffer and command_word already hold the line that stopped a search,
        // and it is run without reading. line_read_ahead differs: the line is in the buffer, but
        // its word still has to be scanned.
        if (shell.read_next_line) {
            if (shell.line_read_ahead) {
                shell.line_read_ahead = false;
            } else if (!read_line(shell.line_buffer, sizeof shell.line_buffer)) {
                // The interface went away: end as if told to quit.
                cmd_quit();
                return;
            }
            // An empty line does nothing; at the console the prompt is printed again.
            if (shell.line_buffer[0] == '\n') continue;
            scan_command_word();
            if (!settings.xboard_mode) std::printf("\n");
            first_line_read();
        } else if (!settings.xboard_mode) {
            // the line that stopped a search ends the prompt's line as a
            // line read would
            std::printf("\n");
        }
        // Set before the checks below can continue the loop; otherwise a refused line that stopped
        // a search would be run again without end.
        shell.read_next_line = true;
        if (word_was_cut()) {
            unknown_command();
            continue;
        }
        // At the console a move-shaped word goes no further than this: it either ends the pass or,
        // when console_move returns false, brings the next prompt.
        if (!settings.xboard_mode && move_shaped(shell.command_word)) {
            if (console_move(shell.command_word)) return;
            continue;
        }
        // After the game's end, or with no position, a move falls through to run_command, and in
        // xboard mode a move-shaped word that names no command is then answered as illegal.
        if (current_game.end_flags == 0 && !shell.no_position) {
            if (const move_rec* m = find_coordinate_move(shell.command_word)) {
                // Asked only once the move is known to be legal; the refusal leaves the position
                // alone and the pass goes on.
                if (game_too_long()) {
                    std::printf("Error (game too long): %s\n", shell.command_word);
                    continue;
                }
                enter_move(*m, shell.command_word);
                return;
            }
        }
        if (run_command()) return;
    }
}

}  // namespace kivo
