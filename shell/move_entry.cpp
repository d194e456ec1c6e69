#include "shell/move_entry.h"

#include <cstdio>

#include "board/make_move.h"
#include "board/position.h"
#include "engine/state.h"
#include "game/adjudicate.h"
#include "learn/learning.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "platform/clock.h"
#include "shell/board_display.h"
#include "shell/command_text.h"
#include "shell/commands.h"
#include "shell/session.h"
#include "shell/shell.h"

namespace kivo {

bool game_too_long() { return worker.ply >= max_game_plies; }

bool can_think() { return !game_too_long() && !shell.no_position; }

namespace {

// Thinks on the opponent's time until input arrives. Its limits come from
// shell_limits; the settings it leaves alone are also the ones a later
// exit, go or console ? puts back, as after analysis.
void ponder() {
    if (!settings.xboard_mode) print_prompt();
    shell.save_limits();
    shell.pondering = true;
    shell_think();
    shell.pondering = false;
}

}  // namespace

void enter_move(move_rec m, const char* text) {
    m.flags = promotion_choice(text[4]);
    make_move(m);
    if (generate_targets() == king_capturable) {
        take_back();
        // nothing changes: the interface takes the move back, the person
        // types another
        std::printf(settings.xboard_mode ? "Illegal move: %s\n" : "Illegal move: %s (king left in check)\n", text);
        return;
    }
    clear_search_result(*worker.cur_ply);
    if (!settings.xboard_mode && shell.console_clock.kept()) shell.console_clock.move_made(1 - worker.white_to_move, clock_ms());
    if (!settings.xboard_mode && (settings.ponder_enabled || settings.engine_mode == mode_analyze)) print_board();
    if (adjudicate()) {
        settings.engine_mode = mode_force;
        // at the console the rules' verdict is the game's result; an
        // interface sends its own with the result command
        if (!settings.xboard_mode) {
            shell.console_clock.stop(clock_ms());
            learn_game_once(end_result(current_game.end_flags));
            game_over_line();
        }
        return;
    }
    if (game_too_long()) return;
    const int waiting_side = 1 - worker.white_to_move;
    if (settings.engine_mode != mode_force && settings.engine_mode != waiting_side) shell.think_requested = true;
    // a line typed during the engine's search runs first (its poll would
    // read over it)
    if (settings.ponder_enabled && settings.engine_mode == waiting_side && !shell.line_read_ahead) ponder();
}

bool console_move(const char* text) {
    if (current_game.end_flags) {
        game_over_line();
        return false;
    }
    if (shell.no_position) {
        no_position_line();
        return false;
    }
    const move_rec* m = find_coordinate_move(text);
    if (!m) {
        std::printf("Illegal move: %s (no such move)\n", text);
        return false;
    }
    if (game_too_long()) {
        std::printf("Error (game too long): %s\n", text);
        return false;
    }
    enter_move(*m, text);
    return true;
}

void play_engine_move(const char* text) {
    start_pass();
    if (!settings.xboard_mode) {
        // the prompt's line ends also before the engine's own move, so
        // that what the move brings (a claim) stands on its own line
        print_prompt();
        std::printf("\n");
        console_move(text);
        return;
    }
    const move_rec* m = current_game.end_flags == 0 && !shell.no_position ? find_coordinate_move(text) : nullptr;
    if (!m)
        std::printf("Illegal move: %s\n", text);
    else if (game_too_long())
        std::printf("Error (game too long): %s\n", text);
    else
        enter_move(*m, text);
}

}  // namespace kivo
