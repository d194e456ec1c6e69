#include "shell/commands.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/derive.h"
#include "board/make_move.h"
#include "board/position.h"
#include "board/repetition.h"
#include "engine/version.h"
#include "eval/pawns.h"
#include "eval/personality.h"
#include "learn/book.h"
#include "shell/book_view.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "learn/pgn_merge.h"
#include "movegen/generate.h"
#include "search/root.h"
#include "search/search.h"
#include "search/table_size.h"
#include "search/think.h"
#include "search/tt.h"
#include "shell/adjudicate.h"
#include "shell/learn_commands.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "shell/notation.h"
#include "shell/setup.h"
#include "shell/shell.h"

namespace kivo {

int depth_limit = default_depth_limit;
bool use_clock = false;
std::int64_t time_per_move = unlimited_move_time;
std::int64_t node_limit = 0;
bool pondering = false;
int saved_depth_limit = 12;
bool saved_use_clock = false;
int sd_depth = 0;
bool fixed_move_time = false;
bool no_position = false;
int protocol_version = 0;

namespace {

// Ranges of the numbers that commands multiply, so that no product
// overflows: st up to about eleven days, time (centiseconds) likewise, rb
// within the score range.
constexpr int max_st_seconds = 1'000'000;
constexpr int max_time_centis = 100'000'000;
constexpr int max_rb_pawns = 400;

bool game_too_long() { return worker.ply >= max_game_plies; }

// A search may start: the game has room for a move and a position is set.
bool can_think() { return !game_too_long() && !no_position; }

bool is_word(const char* word) { return std::strcmp(command_word, word) == 0; }

// The depth limit of play under a clock: the one sd set, or none.
int clock_depth_limit() { return sd_depth > 0 ? sd_depth : open_depth; }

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
    std::printf("%s<%d>", worker.white_to_move ? "White" : "Black", (worker.ply + move_number_base) / 2);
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

// A console command that sets something answers with what is now set; an
// xboard interface gets no such line (it could read it as a command or a
// move).
[[gnu::format(printf, 1, 2)]] void console_answer(const char* format, ...) {
    if (xboard_mode) return;
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

const char* on_off(bool on) { return on ? "on" : "off"; }

// The first word of args, cut to fit a buffer of `size` bytes.
void first_word(const char* args, char* out, std::size_t size) {
    while (std::isspace(static_cast<unsigned char>(*args))) ++args;
    std::size_t n = 0;
    while (args[n] && !std::isspace(static_cast<unsigned char>(args[n])) && n + 1 < size) {
        out[n] = args[n];
        ++n;
    }
    out[n] = '\0';
}

// Moves are four or five characters: two squares and a promotion piece.
bool is_square_text(const char* s) { return s[0] >= 'a' && s[0] <= 'h' && s[1] >= '1' && s[1] <= '8'; }

bool move_shaped(const char* w) {
    const std::size_t n = std::strlen(w);
    return (n == 4 || (n == 5 && std::strchr("qrbnk", w[4]))) && is_square_text(w) && is_square_text(w + 2);
}

// The answer to a line that names no command: a move-shaped word in
// xboard mode is an illegal move, so that the interface takes it back.
void not_a_command() {
    if (xboard_mode && move_shaped(command_word))
        std::printf("Illegal move: %s\n", command_word);
    else
        unknown_command();
}

// ---- the console's answers to values and moves it cannot take ----

// The words after the command word, each cut to fit.
struct argument_words {
    static constexpr int most = 4;
    char word[most][48] = {};
    int count = 0;
};

argument_words read_arguments() {
    argument_words a;
    const char* s = command_args();
    for (; a.count < argument_words::most; ++a.count) {
        while (std::isspace(static_cast<unsigned char>(*s))) ++s;
        if (!*s) break;
        first_word(s, a.word[a.count], sizeof a.word[0]);
        while (*s && !std::isspace(static_cast<unsigned char>(*s))) ++s;
    }
    return a;
}

// A whole number: an optional sign and digits, nothing else; held to the
// range of a long long's digits that are read.
bool whole_number(const char* text, long long& v) {
    const char* s = text;
    if (*s == '+' || *s == '-') ++s;
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    while (std::isdigit(static_cast<unsigned char>(*s))) ++s;
    if (*s) return false;
    v = std::strtoll(text, nullptr, 10);  // saturates at the long long limits
    return true;
}

bool whole_number_in(const char* text, int& n, long long lo, long long hi) {
    long long v = 0;
    if (!whole_number(text, v)) return false;
    n = static_cast<int>(std::clamp(v, lo, hi));
    return true;
}

// Seconds with an optional fraction ("5", "0.5", ".5"), in milliseconds
// held to max_seconds.
bool decimal_seconds(const char* text, std::int64_t& ms, int max_seconds) {
    const char* s = text;
    while (std::isdigit(static_cast<unsigned char>(*s))) ++s;
    if (*s == '.') ++s;
    while (std::isdigit(static_cast<unsigned char>(*s))) ++s;
    if (*s || s == text || (s == text + 1 && *text == '.')) return false;
    const double seconds = std::min(std::strtod(text, nullptr), static_cast<double>(max_seconds));
    ms = static_cast<std::int64_t>(seconds * 1000 + 0.5);
    return true;
}

// "Error (no depth; type sd N, such as sd 6): sd": a value the command
// needs is missing. Nothing changes.
void missing_value(const char* value, const char* usage) {
    std::printf("Error (no %s; type %s): %s\n", value, usage, command_word);
}

// "Error ("x" is no depth; type sd N, such as sd 6): sd": the value given
// is none the command takes. Nothing changes.
void bad_value(const char* value, const char* text, const char* usage) {
    std::printf("Error (\"%s\" is no %s; type %s): %s\n", text, value, usage, command_word);
}

// The console's number argument: true with n when the first word is a
// whole number (held to lo..hi); otherwise the error line, false.
bool console_number(int& n, long long lo, long long hi, const char* value, const char* usage) {
    const argument_words a = read_arguments();
    if (a.count == 0) {
        missing_value(value, usage);
        return false;
    }
    if (!whole_number_in(a.word[0], n, lo, hi)) {
        bad_value(value, a.word[0], usage);
        return false;
    }
    return true;
}

// After a game's end the console says so and what to type next.
void game_over_line() {
    std::printf("The game is over: type new for a new game, setboard FEN for a position, "
                "undo or remove to take moves back\n");
}

void no_position_line() {
    std::printf("No position is set up: type new for a new game or setboard FEN for a position\n");
}

// ---- pings ----

// Pings that arrived during the engine's own search, answered once it has
// moved, in their order.
constexpr int max_deferred_pings = 16;
char deferred_ping[max_deferred_pings][32];
int deferred_pings = 0;

void answer_ping(const char* token) { std::printf("pong %s\n", token); }

void defer_ping() {
    if (deferred_pings == max_deferred_pings) return;
    first_word(command_args(), deferred_ping[deferred_pings++], sizeof deferred_ping[0]);
}

void answer_deferred_pings() {
    for (int i = 0; i < deferred_pings; ++i) answer_ping(deferred_ping[i]);
    deferred_pings = 0;
}

// In xboard analysis a new position is analysed at once: after a move,
// undo, remove, setboard or new the analysis goes on from it. True when the
// pass must return to let it start.
bool resume_analysis() {
    if (!xboard_mode || engine_mode != mode_analyze) return false;
    think_requested = can_think();
    return true;
}

// ---- the move path ----

// The generated move of the side to move that the coordinate text w
// names, if any.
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
    save_limits();
    pondering = true;
    shell_think();
    pondering = false;
}

// Makes the move that `text` names (typed, or the engine's own), m its
// generated record.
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
    if (!xboard_mode && shell_clock.kept()) shell_clock.move_made(1 - worker.white_to_move, clock_ms());
    if (!xboard_mode && (ponder_enabled || engine_mode == mode_analyze)) print_board();
    if (adjudicate()) {
        engine_mode = mode_force;
        // at the console the rules' verdict is the game's result; an
        // interface sends its own with the result command
        if (!xboard_mode) {
            shell_clock.stop(clock_ms());
            learn_game_once(end_result(game_end_flags));
            game_over_line();
        }
        return;
    }
    if (game_too_long()) return;
    const int waiting_side = 1 - worker.white_to_move;
    if (engine_mode != mode_force && engine_mode != waiting_side) think_requested = true;
    if (ponder_enabled && engine_mode == waiting_side) ponder();
}

// ---- the commands; each returns true when the pass must return ----

// Move now: in xboard mode a "?" that finds the engine not thinking (it
// crossed the engine's move) is ignored.
bool cmd_move_now() {
    if (xboard_mode) return false;
    engine_mode = mode_force;
    restore_limits();
    return false;
}

// Analysis shows its thinking lines as post and nopost have set them: in
// xboard mode the interface sends post before analyze (xboard and pychess
// do), and an analyze without it prints none.
bool cmd_analyze() {
    engine_mode = mode_analyze;
    save_limits();
    depth_limit = open_depth;
    use_clock = false;
    think_requested = can_think();
    return true;
}

bool cmd_easy() {
    ponder_enabled = false;
    console_answer("Pondering: off\n");
    return false;
}

bool cmd_quit();

// exit leaves analysis (and search mode); an interface may send it at other
// times, when the limits put aside are not the ones to restore.
bool cmd_exit() {
    if (engine_mode != mode_analyze && engine_mode != mode_search) {
        // at the console, as help says, exit ends the program
        if (!xboard_mode) cmd_quit();
        return !xboard_mode;
    }
    engine_mode = mode_force;
    restore_limits();
    return true;
}

// In xboard analysis force changes nothing: only exit leaves it.
bool cmd_force() {
    if (xboard_mode && engine_mode == mode_analyze) return false;
    engine_mode = mode_force;
    return false;
}

bool cmd_go() {
    if (engine_mode == mode_search) restore_limits();
    if (game_end_flags || no_position) {
        if (!xboard_mode) game_end_flags ? game_over_line() : no_position_line();
        return false;
    }
    engine_mode = worker.white_to_move;
    // A set-up position is not looked at until a move is made in it; the
    // engine must not be asked for a move where there is none.
    if (claim_no_legal_move()) {
        engine_mode = mode_force;
        if (!xboard_mode) game_over_line();
        return false;
    }
    think_requested = can_think();
    return true;
}

bool cmd_hard() {
    ponder_enabled = true;
    console_answer("Pondering: on\n");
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
    // the other commands, each line its names (and arguments) before ": "
    static const char* const more[] = {
        "More commands:\n",
        "help [h]: this list\n",
        "?: computer moves now; at the console, when it is not thinking, force mode\n",
        ".: in xboard mode while the computer thinks, a status line (stat01)\n",
        "level m b i: a clock of m moves (0: all) in b minutes or min:sec, i seconds added a move; the console "
        "keeps both sides' clocks\n",
        "time n, otim n: the computer's and the opponent's clock in centiseconds; at the console they replace "
        "its own clock\n",
        "clock: at the console, both sides' time left under level or st (also shown after each computer move)\n",
        "hard, easy: computer thinks on the opponent's time, or does not\n",
        "post, nopost: thinking lines shown or not (in xboard mode none until post)\n",
        "remove [r]: takes two moves back, one of each side\n",
        "playother: computer plays the side not to move\n",
        "setboard fen: sets up the position of a FEN\n",
        "result r: the game ended with r (1-0, 0-1 or 1/2-1/2); learned when learning is on\n",
        "hint: the move the computer expects here\n",
        "bk: the learned moves of this position\n",
        "bookview: the learned moves here, the book's choice and what the search preloads\n",
        "book [n]: shows the book value; n sets it for this session until the next merge (0 off, 1 on, 2 on and "
        "marking the winner's moves)\n",
        "book_on, book_off: use what was learned, or not (as douselearn, donotuselearn)\n",
        "learn_on, learn_off: learn, or not (as dolearn, donotlearn)\n",
        "merge file: learns the games of a PGN file\n",
        "threads n, cores n: search with n threads, at most the machine's cores\n",
        "memory n: the hash tables within n megabytes\n",
        "option name=value: sets a setting that protover lists\n",
        "ping n: answers pong n\n",
        "protover n: lists the features for an xboard interface\n",
        "xboard: talks to an xboard interface from now on (no board, no prompts)\n",
        "xb: switches between the console and xboard mode\n",
        "uci: talks the UCI protocol from now on\n",
        "accepted, rejected, computer, name, rating, ics, random, white, black, egtpath, draw: an interface's "
        "information, no answer (a draw offer is declined)\n",
        "a console game is learned when it ends by mate, stalemate or a draw the engine announces; result 1-0 "
        "(or 0-1, 1/2-1/2) learns a game ended otherwise\n",
    };
    for (const char* line : more) std::fputs(line, stdout);
    return false;
}

// The console's level: all three values, each checked; the clock is kept
// by the console (see console_clock.h).
constexpr char level_usage[] = "level MOVES BASE INC, such as level 40 5 0 or level 0 2:30 1.5";

bool console_level() {
    const argument_words a = read_arguments();
    static const char* const names[] = {"number of moves", "base time", "increment"};
    int moves = 0, minutes = 0, seconds = 0;
    std::int64_t increment_ms = 0;
    for (int i = 0; i < 3; ++i) {
        if (i >= a.count) {
            missing_value(names[i], level_usage);
            return false;
        }
        const char* w = a.word[i];
        bool good = std::isdigit(static_cast<unsigned char>(w[0])) != 0;
        if (i == 0) {
            good = good && whole_number_in(w, moves, 0, 1'000'000);
        } else if (i == 1) {
            // minutes, or minutes:seconds with seconds below 60
            const char* colon = std::strchr(w, ':');
            long long m = 0, sec = 0;
            const std::string minute_text(w, colon ? static_cast<std::size_t>(colon - w) : std::strlen(w));
            good = good && whole_number(minute_text.c_str(), m) &&
                   (!colon || (std::isdigit(static_cast<unsigned char>(colon[1])) && whole_number(colon + 1, sec) &&
                               sec < 60));
            minutes = static_cast<int>(std::min<long long>(m, max_st_seconds / 60));
            seconds = static_cast<int>(sec);
        } else {
            good = decimal_seconds(w, increment_ms, max_st_seconds);
        }
        if (!good) {
            bad_value(names[i], w, level_usage);
            return false;
        }
    }
    game_clock& c = shell_game_clock;
    c.moves_per_control = moves;
    c.base_time_ms = (std::int64_t{minutes} * 60 + seconds) * 1000;
    c.time_increment = static_cast<int>(increment_ms);
    shell_clock.set_level(c.moves_per_control, c.base_time_ms, c.time_increment);
    return true;
}

// level MPS BASE INC: BASE in minutes or minutes:seconds, INC in seconds
// with a fraction. A depth limit set by sd stays.
bool cmd_level() {
    if (!xboard_mode && !console_level()) return false;
    game_clock& c = shell_game_clock;
    char base[32] = "", increment[32] = "";
    if (xboard_mode && std::sscanf(line_buffer, "%*s %d %31s %31s", &c.moves_per_control, base, increment) >= 2) {
        int minutes = 0, seconds = 0;
        std::sscanf(base, "%d:%d", &minutes, &seconds);
        const int base_seconds = std::clamp(minutes, 0, max_st_seconds / 60) * 60 + std::clamp(seconds, 0, 59);
        c.base_time_ms = std::int64_t{base_seconds} * 1000;
        const double inc = std::strtod(increment, nullptr);
        c.time_increment = inc > 0 ? static_cast<int>(std::min(inc, double{max_st_seconds}) * 1000) : 0;
    }
    depth_limit = xboard_mode ? clock_depth_limit() : open_depth;
    use_clock = true;
    fixed_move_time = false;
    const int base_seconds = static_cast<int>(c.base_time_ms / 1000);
    if (c.moves_per_control > 0)
        console_answer("Clock: %d moves in %d:%02d, %d.%03d s added a move\n", c.moves_per_control, base_seconds / 60,
                       base_seconds % 60, c.time_increment / 1000, c.time_increment % 1000);
    else
        console_answer("Clock: the game in %d:%02d, %d.%03d s added a move\n", base_seconds / 60, base_seconds % 60,
                       c.time_increment / 1000, c.time_increment % 1000);
    return false;
}

// A new game; in xboard mode it also removes the depth limit of sd, and
// an analysis goes on with the new game's position.
bool cmd_new() {
    const bool analysing = xboard_mode && engine_mode == mode_analyze;
    new_game();
    record_game_start();
    clear_search_result(worker.ply_stack[0]);
    current_search.mate_score_seen = 0;
    no_position = false;
    shell_clock.reset();
    if (xboard_mode) {
        sd_depth = 0;
        depth_limit = use_clock ? open_depth : default_depth_limit;
    } else if (use_clock) {
        depth_limit = open_depth;  // the console's clock stays for the new game, with no depth limit
    }
    if (analysing) {
        // exit goes back to the new game's limits
        saved_depth_limit = saved_use_clock ? open_depth : default_depth_limit;
        engine_mode = mode_analyze;
        depth_limit = open_depth;
        use_clock = false;
        return resume_analysis();
    }
    engine_mode = xboard_mode ? mode_black : mode_force;
    return false;
}

// otim N: the opponent's clock in centiseconds.
bool cmd_otim() {
    std::int64_t& opponent_time_ms = shell_game_clock.opponent_time_ms;
    int centis = static_cast<int>(opponent_time_ms / 10);
    if (!xboard_mode) {
        if (!console_number(centis, 0, max_time_centis, "number of centiseconds", "otim N, such as otim 30000"))
            return false;
        opponent_time_ms = std::int64_t{centis} * 10;
        shell_clock.turn_off();  // an interface's clock rules from here on
    } else if (read_number(centis)) {
        opponent_time_ms = std::int64_t{centis} * 10;
    }
    console_answer("Opponent's clock: %d centiseconds\n", centis);
    return false;
}

// The settings an interface shows in its engine dialog: the learn-file
// switches, resigning, and every personality value.
constexpr char option_learning[] = "Learning";
constexpr char option_book[] = "Book";
constexpr char option_resign[] = "Resign";

bool cmd_protover() {
    read_number(protocol_version);
    std::printf("feature analyze=1\n");
    std::printf("feature setboard=1\n");
    std::printf("feature ping=1\n");
    std::printf("feature myname=\"%s\"\n", engine_name);
    std::printf("feature colors=0\n");
    std::printf("feature memory=1\n");
    std::printf("feature sigint=0\n");
    std::printf("feature sigterm=0\n");
    std::printf("feature smp=1\n");
    std::printf("feature option=\"%s -check %d\"\n", option_learning, learn_enabled ? 1 : 0);
    std::printf("feature option=\"%s -check %d\"\n", option_book, book_enabled ? 1 : 0);
    std::printf("feature option=\"%s -check %d\"\n", option_resign, resign ? 1 : 0);
    // the usual range, widened to take in a value the file set outside it
    for (int i = 0; i < parameter_count(); ++i) {
        const parameter_info p = parameter_at(i);
        if (p.value == &resign) continue;
        std::printf("feature option=\"%s -spin %d %d %d\"\n", p.name, *p.value, std::min(p.min, *p.value),
                    std::max(p.max, *p.value));
    }
    std::printf("feature done=1\n");
    return false;
}

void answer_switch(const char* what, int on);

bool same_text_any_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// The parameter that an option name names (its readable name or its key,
// in any case); a null value when none does.
parameter_info named_parameter(const char* name) {
    for (int i = 0; i < parameter_count(); ++i) {
        const parameter_info p = parameter_at(i);
        if (same_text_any_case(p.key, name) || same_text_any_case(p.name, name)) return p;
    }
    return parameter_at(-1);
}

constexpr char option_usage[] = "option NAME=VALUE, such as option Resign=0";

// The console's option: the name must be known and the value a whole
// number; the answer says what is now set.
bool console_option(const char* name, const char* value) {
    const bool learning = same_text_any_case(name, option_learning), book = same_text_any_case(name, option_book);
    const bool resign_switch = same_text_any_case(name, option_resign);
    const parameter_info p = named_parameter(name);
    if (!learning && !book && !resign_switch && !p.value) {
        std::printf("Error (unknown option): %s\n", name);
        return false;
    }
    char text[48];
    first_word(value, text, sizeof text);
    int v = 0;
    if (!whole_number_in(text, v, INT_MIN, INT_MAX)) {
        text[0] ? bad_value("whole number", text, option_usage) : missing_value("value", option_usage);
        return false;
    }
    if (learning) {
        set_learning(v != 0);
        answer_switch("Learning", learn_enabled);
    } else if (book) {
        set_book(v != 0);
        answer_switch("Book", book_enabled);
    } else if (resign_switch) {
        resign = v != 0;
        std::printf("Resign: %s\n", on_off(resign));
    } else {
        set_parameter_value(name, v);
        clear_pawn_hash();  // it holds scores made with the old weights
        std::printf("%s (%s): %d\n", p.name, p.key, *p.value);
    }
    return true;
}

// option NAME=VALUE from the engine dialog, for this session; the
// learn-file switches are stored as their commands store them. A
// personality value is named by its readable name or its file key.
bool cmd_option() {
    const char* args = command_args();
    while (std::isspace(static_cast<unsigned char>(*args))) ++args;
    const char* eq = std::strchr(args, '=');
    if (!eq && !xboard_mode) {
        missing_value("value", option_usage);
        return false;
    }
    if (!eq) return false;
    char name[64];
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(eq - args), sizeof name - 1);
    std::memcpy(name, args, n);
    name[n] = '\0';
    if (!xboard_mode) {
        console_option(name, eq + 1);
        return false;
    }
    const int value = static_cast<int>(std::strtol(eq + 1, nullptr, 10));
    if (std::strcmp(name, option_learning) == 0) {
        set_learning(value != 0);
    } else if (std::strcmp(name, option_book) == 0) {
        set_book(value != 0);
    } else if (std::strcmp(name, option_resign) == 0) {
        resign = value != 0;
    } else if (set_parameter_value(name, value)) {
        clear_pawn_hash();  // it holds scores made with the old weights
    } else {
        std::printf("Error (unknown option): %s\n", name);
    }
    return false;
}

bool cmd_ping() {
    char token[32];
    first_word(command_args(), token, sizeof token);
    answer_ping(token);
    return false;
}

bool cmd_post() {
    show_thinking = true;
    console_answer("Thinking lines: on\n");
    return false;
}

bool cmd_nopost() {
    show_thinking = false;
    console_answer("Thinking lines: off\n");
    return false;
}

// memory MB: both hash tables together within MB; the size stays across
// new games.
bool cmd_memory() {
    int megabytes = 0;
    if (!xboard_mode) {
        if (!console_number(megabytes, INT_MIN, INT_MAX, "size in megabytes", "memory MB, such as memory 64"))
            return false;
        size_hash_tables(megabytes);
    } else if (read_number(megabytes)) {
        size_hash_tables(megabytes);
    }
    console_answer("Hash tables: %d MB\n", hash_table_megabytes());
    return false;
}

// cores N (xboard) and threads N (console): the search's threads from the
// next search on, within 1 and the machine's cores.
bool cmd_cores() {
    int n = 0;
    if (!xboard_mode) {
        if (!console_number(n, INT_MIN, INT_MAX, "thread count", "threads N, such as threads 4")) return false;
        set_search_threads(n);
    } else if (read_number(n)) {
        set_search_threads(n);
    }
    console_answer("Threads: %d\n", search_threads);
    return false;
}

// The move the engine expects here: the book's, or the reply its last
// search predicted (kept in the transposition table).
bool predicted_move(move_bytes& m) {
    if (book_enabled && learn_fd >= 0 && game_from_start()) {
        walk_game_to_node();
        if (book_cursor != 0 && choose_book_move(book_cursor, m) && legal_move(playable(m))) return true;
    }
    tt_data e;
    if (!tt_probe(e) || e.type == t_empty) return false;
    m = tt_move(e);
    return legal_move(m);
}

bool cmd_hint() {
    move_bytes m;
    if (!game_end_flags && !no_position && predicted_move(m)) {
        format_move(m);
        std::printf("Hint: %s\n", command_word);
    } else if (!xboard_mode) {
        if (game_end_flags)
            game_over_line();
        else if (no_position)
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
    if (learn_fd >= 0 && game_from_start() && !no_position) {
        refresh_learn_size();
        walk_game_to_node();
        learn_rec r;
        std::int32_t n = book_cursor;
        for (int steps = 0; steps < max_list_length && valid_node(n) && read_learn_rec(n, r); ++steps, n = r.sibling) {
            if (!legal_move(playable(r.move))) continue;
            const int won = worker.white_to_move ? r.white_wins : r.black_wins;
            const int lost = worker.white_to_move ? r.black_wins : r.white_wins;
            format_move(r.move);
            std::printf(" %-6s score %d depth %d games %lld won %d drawn %d lost %d%s\n", command_word, r.score, r.depth,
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
    if (game_end_flags == 0 && !no_position)
        engine_mode = worker.white_to_move ? mode_black : mode_white;
    else if (!xboard_mode)
        game_end_flags ? game_over_line() : no_position_line();
    return false;
}

// Information from the interface that needs no answer, and a draw offer,
// declined by saying nothing.
bool cmd_noted() { return false; }

bool cmd_quit() {
    close_learn_file();
    running = false;
    return true;
}

bool cmd_remove() {
    if (!(xboard_mode && engine_mode == mode_analyze)) engine_mode = mode_force;
    if (worker.ply >= 3) {
        for (int i = 0; i < 2; ++i) {
            rep_remove();
            take_back();
        }
        current_search.mate_score_seen = 0;
        game_end_flags = 0;
        if (!xboard_mode) shell_clock.switch_to(worker.white_to_move, clock_ms());
    }
    return resume_analysis();
}

bool cmd_rb() {
    int pawns = 0;
    if (!xboard_mode) {
        if (!console_number(pawns, -max_rb_pawns, max_rb_pawns, "number of pawns", "rb N, such as rb -5")) return false;
        resign_threshold = pawns * 100;
    } else if (read_clamped(pawns, -max_rb_pawns, max_rb_pawns)) {
        resign_threshold = pawns * 100;
    }
    console_answer("Resigns below: %d pawns\n", resign_threshold / 100);
    return false;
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
    engine_mode = mode_force;
    game_end_flags |= end_declared;
    shell_clock.stop(clock_ms());
    game_over_line();
    return false;
}

// The interface's result of the game: with learning on, the game is
// learned and the engine's play in it ends.
bool cmd_result() {
    if (!xboard_mode) return console_result();
    if (!learn_result(command_args())) return false;
    engine_mode = mode_force;
    std::printf("Game Over\n");
    return false;
}

// book N sets the book value until the next merge; book alone asks for it.
bool cmd_book() {
    if (!xboard_mode) {
        const argument_words a = read_arguments();
        int n = 0;
        if (a.count > 0 && (!whole_number_in(a.word[0], n, INT_MIN, INT_MAX) || n < 0 || n > 2)) {
            bad_value("book value", a.word[0], "book 0, 1 or 2 (0 off, 1 on, 2 on and marking the winner's moves)");
            return false;
        }
    }
    command_book(command_args());
    console_answer("Book: %d (0 off, 1 on, 2 on and marking the winner's moves)\n", book_enabled);
    return false;
}

// The learn-file switches; without a learn file they stay off.
void answer_switch(const char* what, int on) {
    console_answer("%s: %s%s\n", what, on_off(on != 0), learn_fd < 0 ? " (no learn file)" : "");
}

bool cmd_learn_on() {
    set_learning(1);
    answer_switch("Learning", learn_enabled);
    return false;
}

bool cmd_learn_off() {
    set_learning(0);
    answer_switch("Learning", learn_enabled);
    return false;
}

bool cmd_book_on() {
    set_book(1);
    answer_switch("Book", book_enabled);
    return false;
}

bool cmd_book_off() {
    set_book(0);
    answer_switch("Book", book_enabled);
    return false;
}

bool cmd_merge() {
    command_merge(command_args());
    return false;
}

bool cmd_bookview() {
    command_bookview();
    return false;
}

bool cmd_pr() {
    command_pr(command_args());
    return false;
}

// sd N: at the console a search to depth N without the clock; in xboard
// mode a depth limit beside the clock, whichever ends the search first.
bool cmd_sd() {
    int depth = 0;
    if (!xboard_mode) {
        if (!console_number(depth, 1, max_search_depth, "depth", "sd N, such as sd 6")) return false;
        depth_limit = depth;
        use_clock = false;
        shell_clock.turn_off();
        console_answer("Depth: %d, no clock\n", depth_limit);
        return false;
    }
    if (!read_number(depth)) return false;
    depth_limit = std::min(depth, max_search_depth);
    sd_depth = std::max(depth_limit, 1);
    return false;
}

bool cmd_search() {
    engine_mode = mode_search;
    save_limits();
    use_clock = false;
    think_requested = can_think();
    return true;
}

// The rest of the line, up to 128 characters, is the FEN. A position the
// set-up refuses changes nothing (the console says why), but in xboard
// mode an empty board leaves the engine without a position until the next
// set-up or new game.
constexpr char empty_board[] = "8/8/8/8/8/8/8/8";
constexpr char standard_start[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool cmd_setboard() {
    const char* s = line_buffer;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    while (*s && !std::isspace(static_cast<unsigned char>(*s))) ++s;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    char fen[129];
    const std::size_t n = strnlen(s, sizeof fen - 1);
    std::memcpy(fen, s, n);
    fen[n] = '\0';
    if (!xboard_mode) {
        // at the console the empty board is refused as any other position
        // of no game would be, with the reason
        if (const char* fault = fen_refusal(fen)) {
            std::printf("Illegal position (%s): type setboard FEN, such as setboard %s\n", fault, standard_start);
            return false;
        }
    }
    if (!parse_fen(fen)) {
        // an empty board is how an interface clears the position
        if (std::strncmp(fen, empty_board, std::strlen(empty_board)) == 0 &&
            (fen[std::strlen(empty_board)] == '\0' || std::isspace(static_cast<unsigned char>(fen[std::strlen(empty_board)]))))
            no_position = true;
        else
            std::printf("tellusererror Illegal position %s\n", fen);
        return false;
    }
    no_position = false;
    record_game_start();
    clear_search_result(worker.ply_stack[0]);
    game_learnable = false;  // for this game only: new brings learning back
    shell_clock.reset();
    // at the console a set-up starts a game, also after the end of one
    if (!xboard_mode) game_end_flags = 0;
    return resume_analysis();
}

// A time per move as the console shows it: whole seconds, or seconds with
// their fraction ("0.5 s").
void answer_move_time() {
    const long long ms = time_per_move;
    if (ms % 1000 == 0) {
        console_answer("Time per move: %lld s\n", ms / 1000);
        return;
    }
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, "%03lld", ms % 1000);
    for (std::size_t i = std::strlen(fraction); i > 1 && fraction[i - 1] == '0'; --i) fraction[i - 1] = '\0';
    console_answer("Time per move: %lld.%s s\n", ms / 1000, fraction);
}

// The shortest time per move the console takes: a tenth of a second.
constexpr std::int64_t min_console_move_ms = 100;

bool cmd_st() {
    if (!xboard_mode) {
        constexpr char usage[] = "st N, such as st 5 or st 0.5";
        const argument_words a = read_arguments();
        std::int64_t ms = 0;
        if (a.count == 0) {
            missing_value("seconds", usage);
            return false;
        }
        if (!decimal_seconds(a.word[0], ms, max_st_seconds)) {
            bad_value("number of seconds", a.word[0], usage);
            return false;
        }
        time_per_move = std::max(ms, min_console_move_ms);
        shell_clock.set_move_time(time_per_move);
        depth_limit = open_depth;
        use_clock = true;
        fixed_move_time = true;
        answer_move_time();
        return false;
    }
    int seconds = 0;
    if (read_clamped(seconds, 0, max_st_seconds)) time_per_move = std::int64_t{seconds} * 1000;
    depth_limit = clock_depth_limit();
    use_clock = true;
    fixed_move_time = true;
    return false;
}

// The engine's clock; under st in xboard mode it does not replace the time
// per move.
bool cmd_time() {
    int& time_left = shell_game_clock.time_left;
    int centis = 0;
    if (!xboard_mode) {
        if (!console_number(centis, 0, max_time_centis, "number of centiseconds", "time N, such as time 30000"))
            return false;
        time_left = centis * 10;
        shell_clock.turn_off();  // an interface's clock rules from here on
    } else if (read_clamped(centis, 0, max_time_centis)) {
        time_left = centis * 10;
    }
    if (!(xboard_mode && fixed_move_time)) time_per_move = time_budget(shell_game_clock, worker.ply);
    console_answer("Computer's clock: %lld centiseconds\n", static_cast<long long>(time_left / 10));
    return false;
}

// Both sides' time left under the clock the console keeps.
bool cmd_clock() {
    if (!xboard_mode && shell_clock.kept())
        print_console_clock();
    else if (const game_clock& c = shell_game_clock; use_clock)
        std::printf("Clock: as time and otim gave it, Kivo %d.%d s, the opponent %lld.%d s\n", c.time_left / 1000,
                    c.time_left % 1000 / 100, static_cast<long long>(c.opponent_time_ms / 1000),
                    static_cast<int>(c.opponent_time_ms % 1000 / 100));
    else
        std::printf("Clock: none (type level MOVES BASE INC or st N for one; without, Kivo searches to depth %d)\n",
                    depth_limit);
    return false;
}

bool cmd_undo() {
    if (worker.ply > 0) {
        rep_remove();
        take_back();
        if (engine_mode != mode_analyze) engine_mode = mode_force;
        game_end_flags = 0;
        current_search.mate_score_seen = 0;
        if (!xboard_mode) shell_clock.switch_to(worker.white_to_move, clock_ms());
    }
    return resume_analysis();
}

bool cmd_xb() {
    if (xboard_mode)
        leave_xboard_mode();
    else
        enter_xboard_mode();
    return false;
}

// uci at the console: the UCI front end takes over from here.
bool cmd_uci() {
    uci_requested = true;
    running = false;
    return true;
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
    {"bookview", cmd_bookview},
    {"dolearn", cmd_learn_on}, {"donotlearn", cmd_learn_off}, {"douselearn", cmd_book_on},
    {"donotuselearn", cmd_book_off},
    {"ping", cmd_ping}, {"post", cmd_post}, {"nopost", cmd_nopost}, {"memory", cmd_memory},
    {"cores", cmd_cores}, {"threads", cmd_cores},
    {"option", cmd_option}, {"hint", cmd_hint}, {"bk", cmd_bk}, {"playother", cmd_playother},
    {"draw", cmd_noted}, {"accepted", cmd_noted}, {"rejected", cmd_noted}, {"random", cmd_noted},
    {"computer", cmd_noted}, {"name", cmd_noted}, {"rating", cmd_noted}, {"ics", cmd_noted},
    {"white", cmd_noted}, {"black", cmd_noted}, {"egtpath", cmd_noted},
    {"?", cmd_move_now},   {"analyze", cmd_analyze}, {"a", cmd_analyze},   {"easy", cmd_easy},
    {"exit", cmd_exit},    {"force", cmd_force},     {"off", cmd_force},   {"go", cmd_go},
    {"hard", cmd_hard},    {"help", cmd_help},       {"h", cmd_help},      {"level", cmd_level},
    {"new", cmd_new},      {"otim", cmd_otim},       {"protover", cmd_protover},
    {"quit", cmd_quit},    {"r", cmd_remove},        {"remove", cmd_remove}, {"rb", cmd_rb},
    {"result", cmd_result}, {"sd", cmd_sd},          {"search", cmd_search}, {"s", cmd_search},
    {"setboard", cmd_setboard}, {"st", cmd_st},      {"time", cmd_time},   {"u", cmd_undo},
    {"undo", cmd_undo},    {"uci", cmd_uci},         {"xb", cmd_xb},       {"xboard", cmd_xboard},
    {"clock", cmd_clock},
};

}  // namespace

const char* command_name(int i) {
    return i >= 0 && i < static_cast<int>(std::size(commands)) ? commands[i].word : nullptr;
}

namespace {

// Runs the command command_word names; true when the pass must return.
bool run_command() {
    for (const command& c : commands)
        if (std::strcmp(command_word, c.word) == 0) return c.run();
    not_a_command();
    return false;
}

// A move-shaped word at the console (typed, or the engine's own): the
// move, or one line that says why it cannot be made and leaves everything
// as it was. True when the move was entered.
bool console_move(const char* text) {
    if (game_end_flags) {
        game_over_line();
        return false;
    }
    if (no_position) {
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

// ---- input during a search ----

// stat01: TIME NODES DEPTH MOVESLEFT TOTALMOVES, the analysis status line.
void print_status_line() {
    const ply_rec& root = worker.ply_stack[worker.root_ply];
    const int total = static_cast<int>(worker.ply_stack[worker.root_ply + 1].list_start - root.list_start);
    const int left = std::max(0, total - root.moves_searched);
    std::printf("stat01: %lld %lld %d %d %d\n",
                static_cast<long long>((clock_ms() - current_search.search_start) / 10),
                static_cast<long long>(search_nodes()), worker.iteration_depth, left, total);
}

// Commands that a running search takes in its stride in xboard mode: none
// of them touches the position. True when the line was one of them.
bool handled_during_search() {
    const bool own_move = !pondering && engine_mode != mode_analyze;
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
        if (read_clamped(centis, 0, max_time_centis)) shell_game_clock.time_left = centis * 10;
        if (!own_move && !fixed_move_time) time_per_move = time_budget(shell_game_clock, worker.root_ply);
        return true;
    }
    if (is_word(".")) {
        print_status_line();
        return true;
    }
    if (is_word("easy") && pondering) return false;  // ends the ponder search
    if (is_word("force") && engine_mode == mode_analyze) return true;
    for (const char* word : {"otim", "post", "nopost", "easy", "hard", "draw", "computer", "name", "rating",
                             "random", "accepted", "rejected", "ics"})
        if (is_word(word)) {
            run_command();
            return true;
        }
    return false;
}

// The search's question about a line of input that arrived while it ran.
search_input input_during_search() {
    if (!read_line(line_buffer, sizeof line_buffer)) {
        // the interface has gone: stop and let the pass end as with quit
        std::strcpy(line_buffer, "quit\n");
    }
    scan_command_word();
    if (xboard_mode) {
        if (handled_during_search()) return search_input::go_on;
        if (is_word("?")) return pondering || engine_mode == mode_analyze ? search_input::go_on : search_input::move_now;
    } else if (is_word(".")) {
        return search_input::go_on;
    }
    // lines after which the interface wants no move: a result to learn, a
    // new game, force mode, quit
    for (const char* word : {"quit", "result", "new", "force"})
        if (is_word(word)) return search_input::stop;
    return search_input::move_now;
}

}  // namespace

search_limits shell_limits() {
    search_limits limits;
    limits.depth = pondering ? open_depth : depth_limit;
    limits.use_clock = !pondering && use_clock;
    limits.move_time = time_per_move;
    limits.nodes = node_limit;
    limits.ponder = pondering;
    limits.analysis = engine_mode == mode_analyze;
    limits.engine_side = engine_mode == mode_white   ? played_side::white
                         : engine_mode == mode_black ? played_side::black
                                                     : played_side::neither;
    return limits;
}

namespace {

// What every pass does first: the engine is asked for nothing until a
// command asks again, the search's input goes to the shell, and pings that
// waited for the engine's move are answered.
void start_pass() {
    think_requested = false;
    on_search_input = input_during_search;
    answer_deferred_pings();
}

}  // namespace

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
    const move_rec* m = game_end_flags == 0 && !no_position ? find_move(text) : nullptr;
    if (!m)
        std::printf("Illegal move: %s\n", text);
    else if (game_too_long())
        std::printf("Error (game too long): %s\n", text);
    else
        enter_move(*m, text);
}

void command_pass() {
    start_pass();
    for (;;) {
        if (!xboard_mode) print_prompt();
        if (read_next_line) {
            if (line_read_ahead) {
                line_read_ahead = false;
            } else if (!read_line(line_buffer, sizeof line_buffer)) {
                // The interface went away: end as if told to quit.
                cmd_quit();
                return;
            }
            if (line_buffer[0] == '\n') continue;
            scan_command_word();
            if (!xboard_mode) std::printf("\n");
            first_line_read();
        } else if (!xboard_mode) {
            // the line that stopped a search ends the prompt's line as a
            // line read would
            std::printf("\n");
        }
        read_next_line = true;
        if (word_was_cut()) {
            unknown_command();
            continue;
        }
        if (!xboard_mode && move_shaped(command_word)) {
            if (console_move(command_word)) return;
            continue;
        }
        if (game_end_flags == 0 && !no_position) {
            if (const move_rec* m = find_move(command_word)) {
                if (game_too_long()) {
                    std::printf("Error (game too long): %s\n", command_word);
                    continue;
                }
                enter_move(*m, command_word);
                return;
            }
        }
        if (run_command()) return;
    }
}

}  // namespace kivo
