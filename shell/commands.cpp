#include "shell/commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/derive.h"
#include "board/make_move.h"
#include "board/position.h"
#include "board/repetition.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "learn/pgn_merge.h"
#include "movegen/generate.h"
#include "search/think.h"
#include "shell/adjudicate.h"
#include "shell/input.h"
#include "shell/notation.h"
#include "shell/setup.h"
#include "shell/shell.h"

namespace kivo {

int saved_depth_limit = 12;
bool saved_use_clock = false;
int time_left = 0;
int moves_per_control = 0;
int base_time = 0;
int time_increment = 0;
int opponent_time = 0;
int protocol_version = 0;

std::int64_t time_budget() {
    std::int64_t moves_to_go;
    if (moves_per_control <= 3) {
        moves_to_go = time_increment != 0 ? std::max(2, 16 - ply / 10) : std::max(12, 40 - ply / 10);
    } else {
        const std::int64_t done = ((ply + 1) / 2) % moves_per_control;
        moves_to_go = std::max<std::int64_t>(8, ((moves_per_control - done) * 7) / 8);
    }
    return time_left / moves_to_go;
}

namespace {

// Depth limit of searches that the clock or input ends: pondering,
// analysis and play under a clock.
constexpr int open_depth = 60;

// Ranges of the numbers that commands multiply, so that no product
// overflows: st up to about eleven days, time (centiseconds) likewise, rb
// within the score range.
constexpr int max_st_seconds = 1'000'000;
constexpr int max_time_centis = 100'000'000;
constexpr int max_rb_pawns = 400;

bool game_too_long() { return ply >= max_game_plies; }

void save_limits() {
    saved_depth_limit = depth_limit;
    saved_use_clock = use_clock;
}

void restore_limits() {
    depth_limit = saved_depth_limit;
    use_clock = saved_use_clock;
}

void print_prompt() {
    print_board();
    std::printf("%s<%d>", white_to_move ? "White" : "Black", (ply + move_number_base) / 2);
}

// The number after the command word; false (and n untouched) if none.
bool read_number(int& n) { return std::sscanf(line_buffer, "%*s %d", &n) == 1; }

bool read_clamped(int& n, int lo, int hi) {
    if (!read_number(n)) return false;
    n = std::clamp(n, lo, hi);
    return true;
}

// A first token longer than command_word holds is neither a move nor a
// command (the move entry would read a cut token as a move).
bool word_was_cut() {
    if (std::strlen(command_word) + 1 < sizeof command_word) return false;
    const char* s = line_buffer;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    std::size_t n = 0;
    while (s[n] && !std::isspace(static_cast<unsigned char>(s[n]))) ++n;
    return n + 1 > sizeof command_word;
}

// The text after the command word.
const char* command_args() {
    const char* s = line_buffer;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    while (*s && !std::isspace(static_cast<unsigned char>(*s))) ++s;
    return s;
}

void unknown_command() { std::printf("Error (unknown command): %s\n", command_word); }

// ---- the move path ----

bool is_square_text(const char* s) { return s[0] >= 'a' && s[0] <= 'h' && s[1] >= '1' && s[1] <= '8'; }

// The generated move of the side to move that command_word names, if any.
const move_rec* find_typed_move() {
    generate_targets();
    expand_targets(move_area);
    const char* w = command_word;
    if (!is_square_text(w) || !is_square_text(w + 2)) return nullptr;
    const int from = (w[0] - 'a') + 8 * (w[1] - '1');
    const int to = (w[2] - 'a') + 8 * (w[3] - '1');
    for (const move_rec* m = move_area; m != (cur_ply + 1)->list_start; ++m)
        if (m->from == from && m->to == to) return m;
    return nullptr;
}

std::uint8_t promotion_choice(char c) {
    switch (c) {
        case 'r': return promo_rook;
        case 'b': return promo_bishop;
        case 'n': return promo_knight;
        default: return promo_queen;
    }
}

// Thinks on the opponent's time until input arrives, with the limits of
// the engine's own search put aside.
void ponder() {
    if (!xboard_mode) print_prompt();
    pondering = true;
    save_limits();
    use_clock = false;
    depth_limit = open_depth;
    think();
    pondering = false;
    restore_limits();
}

void enter_move(move_rec m) {
    m.flags = promotion_choice(command_word[4]);
    make_move(m);
    if (generate_targets() == king_capturable) {
        take_back();
        std::printf("Illegal move:%s\n", command_word);
        engine_mode = mode_force;
        return;
    }
    clear_search_result(*cur_ply);
    if (!xboard_mode && (ponder_enabled || engine_mode == mode_analyze)) print_board();
    if (adjudicate()) {
        engine_mode = mode_force;
        return;
    }
    if (game_too_long()) return;
    const int waiting_side = 1 - white_to_move;
    if (engine_mode != mode_force && engine_mode != waiting_side) think_requested = true;
    if (ponder_enabled && engine_mode == waiting_side) ponder();
}

// ---- the commands; each returns true when the pass must return ----

bool cmd_move_now() {
    engine_mode = mode_force;
    if (!xboard_mode) restore_limits();
    return false;
}

bool cmd_analyze() {
    engine_mode = mode_analyze;
    save_limits();
    depth_limit = open_depth;
    use_clock = false;
    think_requested = !game_too_long();
    return true;
}

bool cmd_easy() {
    ponder_enabled = false;
    return false;
}

bool cmd_exit() {
    engine_mode = mode_force;
    restore_limits();
    return true;
}

bool cmd_force() {
    engine_mode = mode_force;
    return false;
}

bool cmd_go() {
    if (engine_mode == mode_search) restore_limits();
    if (game_end_flags) return false;
    engine_mode = white_to_move;
    // A set-up position is not looked at until a move is made in it; the
    // engine must not be asked for a move where there is none.
    if (claim_no_legal_move()) {
        engine_mode = mode_force;
        return false;
    }
    think_requested = !game_too_long();
    return true;
}

bool cmd_hard() {
    ponder_enabled = true;
    return false;
}

bool cmd_help() {
    static const char* const lines[] = {
        "go, computer plays side to move\n",
        "force or off, to enter moves\n",
        "undo [u], takes a move back\n",
        "st n, computer searchs about n seconds\n",
        "sd n, computer searchs to depth n\n",
        "analyze [a], computer searchs indefinatly\n",
        "search [s], computer searches but does not move\n",
        "rb n, computer resigns if scoore falls below n; default:[-12]\n",
        "pr n, print learn record n;\n",
        "new, computer starts a new game\n",
        "exit or quit, to terminate the program\n",
        "donotlearn, Kivo will not learn\n",
        "donotuselearn, Kivo will not use that, which she has learned\n",
        "dolearn, Kivo will learn\n",
        "douselearn, Kivo will use that, which she has learned\n",
        "enter moves like this e2e4, e7e8n or for castleing e1g1\n",
    };
    for (const char* line : lines) std::fputs(line, stdout);
    return false;
}

bool cmd_level() {
    std::sscanf(line_buffer, "%*s %d %d %d", &moves_per_control, &base_time, &time_increment);
    depth_limit = open_depth;
    use_clock = true;
    return false;
}

bool cmd_new() {
    new_game();
    record_game_start();
    clear_search_result(ply_stack[0]);
    mate_score_seen = 0;
    engine_mode = xboard_mode ? mode_black : mode_force;
    return false;
}

bool cmd_otim() {
    read_number(opponent_time);
    return false;
}

bool cmd_protover() {
    read_number(protocol_version);
    std::printf("feature analyze=1\n");
    std::printf("feature setboard=1\n");
    std::printf("feature done=1\n");
    return false;
}

bool cmd_quit() {
    close_learn_file();
    running = false;
    return true;
}

bool cmd_remove() {
    engine_mode = mode_force;
    if (ply >= 3) {
        for (int i = 0; i < 2; ++i) {
            rep_remove();
            take_back();
        }
        mate_score_seen = 0;
        game_end_flags = 0;
    }
    return false;
}

bool cmd_rb() {
    int pawns = 0;
    if (read_clamped(pawns, -max_rb_pawns, max_rb_pawns)) resign_threshold = pawns * 100;
    return false;
}

// The interface's result of the game: with learning on, the game is
// learned and the engine's play in it ends.
bool cmd_result() {
    command_result(command_args());
    return false;
}

bool cmd_book() {
    command_book(command_args());
    return false;
}

bool cmd_learn_on() {
    set_learning(1);
    return false;
}

bool cmd_learn_off() {
    set_learning(0);
    return false;
}

bool cmd_book_on() {
    set_book(1);
    return false;
}

bool cmd_book_off() {
    set_book(0);
    return false;
}

bool cmd_merge() {
    command_merge(command_args());
    return false;
}

bool cmd_pr() {
    command_pr(command_args());
    return false;
}

bool cmd_sd() {
    int depth = 0;
    if (read_number(depth)) depth_limit = std::min(depth, max_search_depth);
    use_clock = false;
    return false;
}

bool cmd_search() {
    engine_mode = mode_search;
    save_limits();
    use_clock = false;
    think_requested = !game_too_long();
    return true;
}

// The rest of the line, up to 128 characters, is the FEN. A position the
// set-up refuses changes nothing.
bool cmd_setboard() {
    const char* s = line_buffer;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    while (*s && !std::isspace(static_cast<unsigned char>(*s))) ++s;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    char fen[129];
    const std::size_t n = strnlen(s, sizeof fen - 1);
    std::memcpy(fen, s, n);
    fen[n] = '\0';
    if (!parse_fen(fen)) {
        std::printf("tellusererror Illegal position\n");
        return false;
    }
    record_game_start();
    clear_search_result(ply_stack[0]);
    learn_enabled = 0;
    return false;
}

bool cmd_st() {
    int seconds = 0;
    if (read_clamped(seconds, 0, max_st_seconds)) time_per_move = std::int64_t{seconds} * 1000;
    depth_limit = open_depth;
    use_clock = true;
    return false;
}

bool cmd_time() {
    int centis = 0;
    if (read_clamped(centis, 0, max_time_centis)) time_left = centis * 10;
    time_per_move = time_budget();
    return false;
}

bool cmd_undo() {
    if (ply > 0) {
        rep_remove();
        take_back();
        if (engine_mode != mode_analyze) engine_mode = mode_force;
        game_end_flags = 0;
        mate_score_seen = 0;
    }
    return false;
}

bool cmd_xb() {
    if (xboard_mode)
        xboard_mode = false;
    else
        enter_xboard_mode();
    return false;
}

bool cmd_xboard() {
    engine_mode = mode_black;
    enter_xboard_mode();
    std::printf("\n");
    return false;
}

struct command {
    const char* word;
    bool (*run)();
};

const command commands[] = {
    {"book", cmd_book}, {"learn_on", cmd_learn_on}, {"learn_off", cmd_learn_off}, {"book_on", cmd_book_on},
    {"book_off", cmd_book_off}, {"merge", cmd_merge}, {"pr", cmd_pr},
    {"?", cmd_move_now},   {"analyze", cmd_analyze}, {"a", cmd_analyze},   {"easy", cmd_easy},
    {"exit", cmd_exit},    {"force", cmd_force},     {"off", cmd_force},   {"go", cmd_go},
    {"hard", cmd_hard},    {"help", cmd_help},       {"h", cmd_help},      {"level", cmd_level},
    {"new", cmd_new},      {"otim", cmd_otim},       {"protover", cmd_protover},
    {"quit", cmd_quit},    {"r", cmd_remove},        {"remove", cmd_remove}, {"rb", cmd_rb},
    {"result", cmd_result}, {"sd", cmd_sd},          {"search", cmd_search}, {"s", cmd_search},
    {"setboard", cmd_setboard}, {"st", cmd_st},      {"time", cmd_time},   {"u", cmd_undo},
    {"undo", cmd_undo},    {"xb", cmd_xb},           {"xboard", cmd_xboard},
};

// Runs the command command_word names; true when the pass must return.
bool run_command() {
    for (const command& c : commands)
        if (std::strcmp(command_word, c.word) == 0) return c.run();
    unknown_command();
    return false;
}

}  // namespace

void command_pass() {
    think_requested = false;
    for (;;) {
        if (!xboard_mode) print_prompt();
        if (read_next_line) {
            if (!read_line(line_buffer, sizeof line_buffer)) {
                // The interface went away: end as if told to quit.
                cmd_quit();
                return;
            }
            if (line_buffer[0] == '\n') continue;
            scan_command_word();
            if (!xboard_mode) std::printf("\n");
        }
        read_next_line = true;
        if (word_was_cut()) {
            unknown_command();
            continue;
        }
        if (game_end_flags == 0) {
            if (const move_rec* m = find_typed_move()) {
                if (game_too_long()) {
                    std::printf("Error (game too long): %s\n", command_word);
                    continue;
                }
                enter_move(*m);
                return;
            }
        }
        if (run_command()) return;
    }
}

}  // namespace kivo
