#include "shell/move_entry.h"

#include <cstdio>

#include "board/make_move.h"
#include "board/position.h"
#include "engine/state.h"
#include "game/adjudicate.h"
#include "learn/learning.h"
#include "movegen/generate.h"
#include "platform/clock.h"
#include "shell/command_text.h"
#include "shell/commands.h"
#include "shell/notation.h"
#include "shell/session.h"
#include "shell/shell.h"

namespace kivo {

bool game_too_long() { return worker.ply >= max_game_plies; }

bool can_think() { return !game_too_long() && !shell.no_position; }

const move_rec* find_move(const char* w) {
    generate_targets();
    expand_targets(worker.move_area);
    if (!is_square_text(w) || !is_square_text(w + 2)) return nullptr;
    const int from = (w[0] - 'a') + 8 * (w[1] - '1');
    const int to = (w[2] - 'a') + 8 * (w[3] - '1');
    for (const move_rec* m = worker.move_area; m != (worker.cur_ply + 1)->list_start; ++m)
        if (m->from == from && m->to == to) return m;
    return nullptr;
}

namespace {

std::uint8_t promotion_choice(char c) {
    switch (c) {
        case 'r': return promo_rook;
        case 'b': return promo_bishop;
        case 'n': return promo_knight;
        default: return promo_queen;
    }
}

// Thinks on the opponent's time until input arrives. Its limits come from
// shell_limits; the settings it leaves alone are also the ones a later
// exit, go or console ? puts back, as after analysis.
void ponder() {
    if (!xboard_mode) print_prompt();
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
        std::printf(xboard_mode ? "Illegal move: %s\n" : "Illegal move: %s (king left in check)\n", text);
        return;
    }
    clear_search_result(*worker.cur_ply);
    if (!xboard_mode && shell.console_clock.kept()) shell.console_clock.move_made(1 - worker.white_to_move, clock_ms());
    if (!xboard_mode && (ponder_enabled || engine_mode == mode_analyze)) print_board();
    if (adjudicate()) {
        engine_mode = mode_force;
        // at the console the rules' verdict is the game's result; an
        // interface sends its own with the result command
        if (!xboard_mode) {
            shell.console_clock.stop(clock_ms());
            learn_game_once(end_result(current_game.end_flags));
            game_over_line();
        }
        return;
    }
    if (game_too_long()) return;
    const int waiting_side = 1 - worker.white_to_move;
    if (engine_mode != mode_force && engine_mode != waiting_side) shell.think_requested = true;
    if (ponder_enabled && engine_mode == waiting_side) ponder();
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
    const move_rec* m = find_move(text);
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
    if (!xboard_mode) {
        // the prompt's line ends also before the engine's own move, so
        // that what the move brings (a claim) stands on its own line
        print_prompt();
        std::printf("\n");
        console_move(text);
        return;
    }
    const move_rec* m = current_game.end_flags == 0 && !shell.no_position ? find_move(text) : nullptr;
    if (!m)
        std::printf("Illegal move: %s\n", text);
    else if (game_too_long())
        std::printf("Error (game too long): %s\n", text);
    else
        enter_move(*m, text);
}

}  // namespace kivo
