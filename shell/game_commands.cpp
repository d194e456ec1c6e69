// The commands on the game and the engine's mode: new, go, force, the
// engine's side (playother), analysis and search mode and their exit, move
// now (?), taking moves back (undo, remove), setboard, result, quit, and
// what the engine knows here (hint, bk).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/make_move.h"
#include "board/position.h"
#include "board/repetition.h"
#include "engine/state.h"
#include "game/adjudicate.h"
#include "game/setup.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "notation/coordinates.h"
#include "platform/clock.h"
#include "search/think.h"
#include "search/tt.h"
#include "shell/board_display.h"
#include "shell/command_table.h"
#include "shell/command_text.h"
#include "shell/move_entry.h"
#include "shell/session.h"
#include "shell/shell.h"

namespace kivo {

namespace {

// In xboard analysis a new position is analysed at once: after a move,
// undo, remove, setboard or new the analysis goes on from it. True when the
// pass must return to let it start.
bool resume_analysis() {
    if (!settings.xboard_mode || settings.engine_mode != mode_analyze) return false;
    shell.think_requested = can_think();
    return true;
}

// Move now: in xboard mode a "?" that finds the engine not thinking (it
// crossed the engine's move) is ignored.
bool cmd_move_now() {
    if (settings.xboard_mode) return false;
    settings.engine_mode = mode_force;
    shell.restore_limits();
    return false;
}

// Analysis shows its thinking lines as post and nopost have set them: in
// xboard mode the interface sends post before analyze (xboard and pychess
// do), and an analyze without it prints none.
bool cmd_analyze() {
    settings.engine_mode = mode_analyze;
    shell.save_limits();
    shell.depth_limit = open_depth;
    shell.use_clock = false;
    shell.think_requested = can_think();
    return true;
}

// exit leaves analysis (and search mode); an interface may send it at other
// times, when the limits put aside are not the ones to restore.
bool cmd_exit() {
    if (settings.engine_mode != mode_analyze && settings.engine_mode != mode_search) {
        // at the console, as help says, exit ends the program
        if (!settings.xboard_mode) cmd_quit();
        return !settings.xboard_mode;
    }
    settings.engine_mode = mode_force;
    shell.restore_limits();
    return true;
}

// In xboard analysis force changes nothing: only exit leaves it.
bool cmd_force() {
    if (settings.xboard_mode && settings.engine_mode == mode_analyze) return false;
    settings.engine_mode = mode_force;
    return false;
}

bool cmd_go() {
    if (settings.engine_mode == mode_search) shell.restore_limits();
    if (current_game.end_flags || shell.no_position) {
        if (!settings.xboard_mode) current_game.end_flags ? game_over_line() : no_position_line();
        return false;
    }
    settings.engine_mode = worker.white_to_move;
    // A set-up position is not looked at until a move is made in it; the
    // engine must not be asked for a move where there is none.
    if (claim_no_legal_move()) {
        settings.engine_mode = mode_force;
        if (!settings.xboard_mode) game_over_line();
        return false;
    }
    shell.think_requested = can_think();
    return true;
}

// A new game; in xboard mode it also removes the depth limit of sd, and
// an analysis goes on with the new game's position.
bool cmd_new() {
    const bool analysing = settings.xboard_mode && settings.engine_mode == mode_analyze;
    new_game();
    shell.no_position = false;
    shell.console_clock.reset();
    if (settings.xboard_mode) {
        shell.sd_depth = 0;
        shell.depth_limit = shell.use_clock ? open_depth : default_depth_limit;
    } else if (shell.use_clock) {
        shell.depth_limit = open_depth;  // the console's clock stays for the new game, with no depth limit
    }
    if (analysing) {
        // exit goes back to the new game's limits
        shell.saved_depth_limit = shell.saved_use_clock ? open_depth : default_depth_limit;
        settings.engine_mode = mode_analyze;
        shell.depth_limit = open_depth;
        shell.use_clock = false;
        return resume_analysis();
    }
    settings.engine_mode = settings.xboard_mode ? mode_black : mode_force;
    return false;
}

// The move the engine expects here: the book's, or the reply its last
// search predicted (kept in the transposition table).
bool predicted_move(move_bytes& m) {
    if (learn_file.book_enabled && learn_file.fd >= 0 && game_from_start()) {
        walk_game_to_node();
        if (opening_book.cursor != 0 && choose_book_move(opening_book.cursor, m) && legal_move(playable(m))) return true;
    }
    tt_data e;
    if (!tt_probe(e) || e.type == t_empty) return false;
    m = tt_move(e);
    return legal_move(m);
}

bool cmd_hint() {
    move_bytes m;
    if (!current_game.end_flags && !shell.no_position && predicted_move(m)) {
        move_to_text(m, shell.command_word);
        std::printf("Hint: %s\n", shell.command_word);
    } else if (!settings.xboard_mode) {
        if (current_game.end_flags)
            game_over_line();
        else if (shell.no_position)
            no_position_line();
        else
            std::printf("No hint: no book move here and no search of this position yet (type search for one)\n");
    }
    return false;
}

// bk: the learned moves of this position, a line each (starting with a
// blank) with the learned score and the games from the mover's side, and
// an empty line at the end.
bool cmd_bk() {
    int listed = 0;
    if (learn_file.fd >= 0 && game_from_start() && !shell.no_position) {
        refresh_learn_size();
        walk_game_to_node();
        learn_rec r;
        std::int32_t n = opening_book.cursor;
        for (int steps = 0; steps < max_list_length && valid_node(n) && read_learn_rec(n, r); ++steps, n = r.sibling) {
            if (!legal_move(playable(r.move))) continue;
            const int won = worker.white_to_move ? r.white_wins : r.black_wins;
            const int lost = worker.white_to_move ? r.black_wins : r.white_wins;
            move_to_text(r.move, shell.command_word);
            std::printf(" %-6s score %d depth %d games %lld won %d drawn %d lost %d%s\n", shell.command_word, r.score, r.depth,
                        static_cast<long long>(r.white_wins) + r.black_wins + r.draws, won, r.draws, lost,
                        r.mark == 1 ? " marked" : "");
            ++listed;
        }
    }
    if (listed == 0) std::printf(" no learned moves\n");
    std::printf("\n");
    return false;
}

// playother: the engine plays the side not to move.
bool cmd_playother() {
    if (current_game.end_flags == 0 && !shell.no_position)
        settings.engine_mode = worker.white_to_move ? mode_black : mode_white;
    else if (!settings.xboard_mode)
        current_game.end_flags ? game_over_line() : no_position_line();
    return false;
}

bool cmd_remove() {
    if (!(settings.xboard_mode && settings.engine_mode == mode_analyze)) settings.engine_mode = mode_force;
    if (worker.ply >= 3) {
        for (int i = 0; i < 2; ++i) {
            rep_remove();
            take_back();
        }
        current_search.mate_score_seen = 0;
        current_game.end_flags = 0;
        if (!settings.xboard_mode) shell.console_clock.switch_to(worker.white_to_move, clock_ms());
    }
    return resume_analysis();
}

// At the console a result ends the game whether it is learned or not: the
// next move or go is told so.
bool console_result() {
    const argument_words a = read_arguments();
    constexpr char usage[] = "result 1-0, 0-1 or 1/2-1/2";
    if (a.count == 0) {
        missing_value("result", usage);
        return false;
    }
    if (result_of(a.word[0]) == 0) {
        bad_value("result", a.word[0], usage);
        return false;
    }
    if (learn_result(command_args())) std::printf("Game Over\n");
    settings.engine_mode = mode_force;
    current_game.end_flags |= end_declared;
    shell.console_clock.stop(clock_ms());
    game_over_line();
    return false;
}

// The interface's result of the game: with learning on, the game is
// learned and the engine's play in it ends.
bool cmd_result() {
    if (!settings.xboard_mode) return console_result();
    if (!learn_result(command_args())) return false;
    settings.engine_mode = mode_force;
    std::printf("Game Over\n");
    return false;
}

bool cmd_search() {
    settings.engine_mode = mode_search;
    shell.save_limits();
    shell.use_clock = false;
    shell.think_requested = can_think();
    return true;
}

// The rest of the line, up to 128 characters, is the FEN. A position the
// set-up refuses changes nothing (the console says why), but in xboard
// mode an empty board leaves the engine without a position until the next
// set-up or new game.
constexpr char empty_board[] = "8/8/8/8/8/8/8/8";

constexpr char standard_start[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool cmd_setboard() {
    const char* s = shell.line_buffer;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    while (*s && !std::isspace(static_cast<unsigned char>(*s))) ++s;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    char fen[129];
    const std::size_t n = strnlen(s, sizeof fen - 1);
    std::memcpy(fen, s, n);
    fen[n] = '\0';
    if (!settings.xboard_mode) {
        // at the console the empty board is refused as any other position
        // of no game would be, with the reason
        if (const char* fault = fen_refusal(fen)) {
            std::printf("Illegal position (%s): type setboard FEN, such as setboard %s\n", fault, standard_start);
            return false;
        }
    }
    if (!set_up_position(fen)) {
        // an empty board is how an interface clears the position
        if (std::strncmp(fen, empty_board, std::strlen(empty_board)) == 0 &&
            (fen[std::strlen(empty_board)] == '\0' || std::isspace(static_cast<unsigned char>(fen[std::strlen(empty_board)]))))
            shell.no_position = true;
        else
            std::printf("tellusererror Illegal position %s\n", fen);
        return false;
    }
    shell.no_position = false;
    game_learning.learnable = false;  // for this game only: new brings learning back
    shell.console_clock.reset();
    // at the console a set-up starts a game, also after the end of one
    if (!settings.xboard_mode) current_game.end_flags = 0;
    return resume_analysis();
}

bool cmd_undo() {
    if (worker.ply > 0) {
        rep_remove();
        take_back();
        if (settings.engine_mode != mode_analyze) settings.engine_mode = mode_force;
        current_game.end_flags = 0;
        current_search.mate_score_seen = 0;
        if (!settings.xboard_mode) shell.console_clock.switch_to(worker.white_to_move, clock_ms());
    }
    return resume_analysis();
}


const shell_command game_table[] = {
    {"?", cmd_move_now},
    {"analyze", cmd_analyze},
    {"a", cmd_analyze},
    {"exit", cmd_exit},
    {"force", cmd_force},
    {"off", cmd_force},
    {"go", cmd_go},
    {"new", cmd_new},
    {"playother", cmd_playother},
    {"quit", cmd_quit},
    {"r", cmd_remove},
    {"remove", cmd_remove},
    {"result", cmd_result},
    {"search", cmd_search},
    {"s", cmd_search},
    {"setboard", cmd_setboard},
    {"u", cmd_undo},
    {"undo", cmd_undo},
    {"hint", cmd_hint},
    {"bk", cmd_bk},
};

}  // namespace

bool cmd_quit() {
    close_learn_file();
    shell.running = false;
    return true;
}

const std::span<const shell_command> game_commands = game_table;

}  // namespace kivo
