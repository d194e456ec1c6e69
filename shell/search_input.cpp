#include "shell/search_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/position.h"
#include "engine/time_control.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "search/search.h"
#include "search/think.h"
#include "shell/command_table.h"
#include "shell/command_text.h"
#include "shell/session.h"
#include "shell/shell.h"
#include "shell/xboard_commands.h"

namespace kivo {

namespace {

// stat01: TIME NODES DEPTH MOVESLEFT TOTALMOVES, the analysis status line.
void print_status_line() {
    const ply_rec& root = worker.ply_stack[worker.root_ply];
    const int total = static_cast<int>(worker.ply_stack[worker.root_ply + 1].list_start - root.list_start);
    const int left = std::max(0, total - root.moves_searched);
    std::printf("stat01: %lld %lld %d %d %d\n", static_cast<long long>((clock_ms() - current_search.search_start) / 10),
                static_cast<long long>(search_nodes()), worker.iteration_depth, left, total);
}

// Commands that a running search takes in its stride in xboard mode: none
// of them touches the position. True when the line was one of them.
bool handled_during_search() {
    const bool own_move = !shell.pondering && settings.engine_mode != mode_analyze;
    if (is_word("ping")) {
        if (own_move)
            defer_ping();  // answered after the move
        else
            cmd_ping();
        return true;
    }
    if (is_word("time")) {
        // the clock of the engine's next move, which a ponder search ends
        // in; the budget of a running search of its own stays as it is
        int centis = 0;
        if (read_clamped(centis, 0, max_time_centis)) shell.game_clock.time_left = centis * 10;
        if (!own_move && !shell.fixed_move_time) shell.time_per_move = time_budget(shell.game_clock, worker.root_ply);
        return true;
    }
    if (is_word(".")) {
        print_status_line();
        return true;
    }
    if (is_word("easy") && shell.pondering) return false;  // ends the ponder search
    if (is_word("force") && settings.engine_mode == mode_analyze) return true;
    for (const char* word : {"otim", "post", "nopost", "easy", "hard", "draw", "computer", "name", "rating",
                             "random", "accepted", "rejected", "ics"})
        if (is_word(word)) {
            run_command();
            return true;
        }
    return false;
}

}  // namespace

search_input input_during_search() {
    if (!read_line(shell.line_buffer, sizeof shell.line_buffer)) {
        // the interface has gone: stop and let the pass end as with quit
        std::strcpy(shell.line_buffer, "quit\n");
    }
    scan_command_word();
    if (settings.xboard_mode) {
        if (handled_during_search()) return search_input::go_on;
        if (is_word("?")) return shell.pondering || settings.engine_mode == mode_analyze ? search_input::go_on : search_input::move_now;
    } else if (is_word(".")) {
        return search_input::go_on;
    }
    // lines after which the interface wants no move: a result to learn, a
    // new game, force mode, quit
    for (const char* word : {"quit", "result", "new", "force"})
        if (is_word(word)) return search_input::stop;
    // the console's ? asks for the move and is done with it; any other line
    // runs after the move
    if (!settings.xboard_mode && !is_word("?")) shell.line_after_move = true;
    return search_input::move_now;
}

}  // namespace kivo
