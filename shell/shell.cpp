#include "shell/shell.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "board/position.h"
#include "engine/version.h"
#include "eval/personality.h"
#include "game/setup.h"
#include "game/start_up.h"
#include "learn/learn_file.h"
#include "learn/pgn_merge.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/system.h"
#include "search/think.h"
#include "shell/commands.h"
#include "shell/learn_commands.h"
#include "shell/move_entry.h"
#include "shell/personality_listing.h"
#include "shell/think_output.h"

namespace kivo {

void scan_command_word() {
    std::size_t n = 0;
    const char* s = shell.line_buffer;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    while (*s && !std::isspace(static_cast<unsigned char>(*s)) && n + 1 < sizeof shell.command_word)
        shell.command_word[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*s++)));
    shell.command_word[n] = '\0';
}

void enter_xboard_mode() {
    if (!settings.xboard_mode) {
        shell.console_thinking = settings.show_thinking;
        settings.show_thinking = false;
    }
    settings.xboard_mode = true;
    ignore_stop_signals();
}

void leave_xboard_mode() {
    if (settings.xboard_mode) settings.show_thinking = shell.console_thinking;
    settings.xboard_mode = false;
}

namespace {

void print_problems(const char* prefix) {
    print_personality_problems(prefix);
    shell.problems_wait_for_line = false;
}

constexpr int detection_ms = 600;

// An interface announces itself with a first line "xboard" or "uci" soon
// after it starts the engine. Any other first line ends the wait as well: it is the
// console's first command, left in line_buffer; true then.
bool detect_protocol() {
    const std::int64_t deadline = clock_ms() + detection_ms;
    for (;;) {
        const std::int64_t left = deadline - clock_ms();
        if (left <= 0 || !wait_for_line(static_cast<int>(left))) return false;
        if (!read_line(shell.line_buffer, sizeof shell.line_buffer)) return false;
        scan_command_word();
        if (shell.command_word[0] == '\0') continue;
        if (std::strcmp(shell.command_word, "xboard") == 0) {
            enter_xboard_mode();
            return false;
        }
        if (std::strcmp(shell.command_word, "uci") == 0) {
            shell.uci_requested = true;
            return false;
        }
        return true;
    }
}

}  // namespace

void show_personality_problems() {
    print_problems(shell.uci_requested ? "info string " : settings.xboard_mode ? "# " : "");
}

void first_line_read() {
    if (!shell.problems_wait_for_line) return;
    if (std::strcmp(shell.command_word, "uci") == 0) {
        shell.problems_wait_for_line = false;
        return;
    }
    print_problems(std::strcmp(shell.command_word, "xboard") == 0 ? "# " : "");
}

void new_game() {
    start_game();
    settings.ponder_enabled = false;
    shell.pondering = false;
    shell.depth_limit = default_depth_limit;
    shell.time_per_move = unlimited_move_time;
    shell.read_next_line = true;
    shell.think_requested = false;
    settings.engine_mode = settings.xboard_mode ? mode_black : mode_force;
}

void start_up() {
    set_raw_stdio();
    settings.xboard_mode = false;
    settings.show_thinking = true;
    shell.line_read_ahead = detect_protocol();
    // a UCI interface gets nothing but UCI lines
    if (!shell.uci_requested) {
        std::printf("%s\n", engine_name);
        std::printf("a chess engine for xboard, UCI and the console\n");
        std::printf("type quit to leave\n");
    }
    // the personality's listing is for the console only, as an interface
    // could read its lines as commands
    start_engine(!settings.xboard_mode && !shell.uci_requested ? console_personality_listing() : silent_personality_listing());
    // a pipe that sent nothing yet may still be an interface: its first
    // line tells; a person at a terminal is told at once
    shell.problems_wait_for_line = !settings.xboard_mode && !shell.uci_requested && !shell.line_read_ahead && !input_is_terminal();
    if (!shell.problems_wait_for_line && !shell.uci_requested) show_personality_problems();
    new_game();
    // a new learn file takes in BaseLine.pgn; a UCI interface is not told
    open_learn_file(shell.uci_requested ? silent_merge_report() : console_merge_report());
    shell.running = true;
}

namespace {

// The engine's own move at the console under the clock the console keeps:
// its budget comes from the two clocks as from an interface's.
bool on_console_clock() {
    return !settings.xboard_mode && shell.console_clock.kept() && shell.use_clock && !shell.pondering && settings.engine_mode == worker.white_to_move;
}

void plan_from_console_clock() {
    const int side = worker.white_to_move;
    const std::int64_t now = clock_ms();
    shell.console_clock.run(side, now);
    game_clock& c = shell.game_clock;
    c.time_left = static_cast<int>(std::clamp<std::int64_t>(shell.console_clock.left(side, now), 0, INT_MAX));
    c.opponent_time_ms = std::max<std::int64_t>(shell.console_clock.left(1 - side, now), 0);
    // under st the move's own clock also counts what comes around the
    // search (the report, the move), so the search leaves it a little
    const std::int64_t move_ms = shell.console_clock.move_time();
    shell.time_per_move = shell.console_clock.per_move() ? move_ms - std::min<std::int64_t>(move_ms / 10, 50) : time_budget(c, worker.ply);
}

}  // namespace

void print_console_clock() {
    char line[160];
    const int engine_side = settings.engine_mode == mode_white || settings.engine_mode == mode_black ? settings.engine_mode : -1;
    shell.console_clock.describe(line, sizeof line, engine_side, clock_ms());
    std::printf("%s\n", line);
}

think_result shell_think() {
    settings.front_end_output = &shell_output();
    const bool clocked = on_console_clock();
    if (clocked) plan_from_console_clock();
    shell.line_after_move = false;
    const think_result result = think(shell_limits());
    // a line kept for after the move waits for the next pass; a search that
    // ends without a move leaves its line to the pass anyway
    if (result.outcome == think_outcome::move && shell.line_after_move) shell.line_read_ahead = true;
    shell.line_after_move = false;
    switch (result.outcome) {
        case think_outcome::move:
            if (clocked) {
                // the clock stops as the move is made; the line ends the
                // move report's
                shell.console_clock.move_made(worker.white_to_move, clock_ms());
                std::printf("\n");
                print_console_clock();
            }
            break;
        case think_outcome::line_waiting:
            shell.read_next_line = false;
            break;
        case think_outcome::none:
            break;
    }
    return result;
}

void shell_turn() {
    if (shell.think_requested) {
        const think_result result = shell_think();
        if (result.outcome == think_outcome::move) {
            shell.read_next_line = true;
            // in search mode the move is only shown
            if (settings.engine_mode != mode_search) {
                play_engine_move(result.move_text);
                return;
            }
        }
    }
    command_pass();
}

void main_loop() {
    while (shell.running) {
        shell_turn();
        std::fflush(stdout);
    }
}

}  // namespace kivo
