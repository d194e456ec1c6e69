// The commands on the search's settings and the clock: the depth (sd),
// the time per move (st), the clock (level, time, otim), pondering (easy,
// hard), thinking lines (post, nopost), the hash tables (memory), the
// threads (cores, threads) and the resign threshold (rb).
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/derive.h"
#include "board/position.h"
#include "engine/state.h"
#include "engine/time_control.h"
#include "eval/personality.h"
#include "search/table_size.h"
#include "search/think.h"
#include "shell/command_table.h"
#include "shell/command_text.h"
#include "shell/session.h"

namespace kivo {

namespace {

// sd N: at the console a search to depth N without the clock; in xboard
// mode a depth limit beside the clock, whichever ends the search first.
bool cmd_sd() {
    int depth = 0;
    if (!settings.xboard_mode) {
        if (!console_number(depth, 1, max_search_depth, "depth", "sd N, such as sd 6")) return false;
        shell.depth_limit = depth;
        shell.use_clock = false;
        shell.console_clock.turn_off();
        console_answer("Depth: %d, no clock\n", shell.depth_limit);
        return false;
    }
    if (!read_number(depth)) return false;
    shell.depth_limit = std::min(depth, max_search_depth);
    shell.sd_depth = std::max(shell.depth_limit, 1);
    return false;
}

// A time per move as the console shows it: whole seconds, or seconds with
// their fraction ("0.5 s").
void answer_move_time() {
    const long long ms = shell.time_per_move;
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
    if (!settings.xboard_mode) {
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
        shell.time_per_move = std::max(ms, min_console_move_ms);
        shell.console_clock.set_move_time(shell.time_per_move);
        shell.depth_limit = open_depth;
        shell.use_clock = true;
        shell.fixed_move_time = true;
        answer_move_time();
        return false;
    }
    int seconds = 0;
    if (read_clamped(seconds, 0, max_st_seconds)) shell.time_per_move = std::int64_t{seconds} * 1000;
    shell.depth_limit = shell.clock_depth_limit();
    shell.use_clock = true;
    shell.fixed_move_time = true;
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
    game_clock& c = shell.game_clock;
    c.moves_per_control = moves;
    c.base_time_ms = (std::int64_t{minutes} * 60 + seconds) * 1000;
    c.time_increment = static_cast<int>(increment_ms);
    shell.console_clock.set_level(c.moves_per_control, c.base_time_ms, c.time_increment);
    return true;
}

// level MPS BASE INC: BASE in minutes or minutes:seconds, INC in seconds
// with a fraction. A depth limit set by sd stays.
bool cmd_level() {
    if (!settings.xboard_mode && !console_level()) return false;
    game_clock& c = shell.game_clock;
    char base[32] = "", increment[32] = "";
    if (settings.xboard_mode && std::sscanf(shell.line_buffer, "%*s %d %31s %31s", &c.moves_per_control, base, increment) >= 2) {
        int minutes = 0, seconds = 0;
        std::sscanf(base, "%d:%d", &minutes, &seconds);
        const int base_seconds = std::clamp(minutes, 0, max_st_seconds / 60) * 60 + std::clamp(seconds, 0, 59);
        c.base_time_ms = std::int64_t{base_seconds} * 1000;
        const double inc = std::strtod(increment, nullptr);
        c.time_increment = inc > 0 ? static_cast<int>(std::min(inc, double{max_st_seconds}) * 1000) : 0;
    }
    shell.depth_limit = settings.xboard_mode ? shell.clock_depth_limit() : open_depth;
    shell.use_clock = true;
    shell.fixed_move_time = false;
    const int base_seconds = static_cast<int>(c.base_time_ms / 1000);
    if (c.moves_per_control > 0)
        console_answer("Clock: %d moves in %d:%02d, %d.%03d s added a move\n", c.moves_per_control, base_seconds / 60,
                       base_seconds % 60, c.time_increment / 1000, c.time_increment % 1000);
    else
        console_answer("Clock: the game in %d:%02d, %d.%03d s added a move\n", base_seconds / 60, base_seconds % 60,
                       c.time_increment / 1000, c.time_increment % 1000);
    return false;
}

// The engine's clock; under st in xboard mode it does not replace the time
// per move.
bool cmd_time() {
    int& time_left = shell.game_clock.time_left;
    int centis = 0;
    if (!settings.xboard_mode) {
        if (!console_number(centis, 0, max_time_centis, "number of centiseconds", "time N, such as time 30000"))
            return false;
        time_left = centis * 10;
        shell.console_clock.turn_off();  // an interface's clock rules from here on
    } else if (read_clamped(centis, 0, max_time_centis)) {
        time_left = centis * 10;
    }
    if (!(settings.xboard_mode && shell.fixed_move_time)) shell.time_per_move = time_budget(shell.game_clock, worker.ply);
    console_answer("Computer's clock: %lld centiseconds\n", static_cast<long long>(time_left / 10));
    return false;
}

// otim N: the opponent's clock in centiseconds.
bool cmd_otim() {
    std::int64_t& opponent_time_ms = shell.game_clock.opponent_time_ms;
    int centis = static_cast<int>(opponent_time_ms / 10);
    if (!settings.xboard_mode) {
        if (!console_number(centis, 0, max_time_centis, "number of centiseconds", "otim N, such as otim 30000"))
            return false;
        opponent_time_ms = std::int64_t{centis} * 10;
        shell.console_clock.turn_off();  // an interface's clock rules from here on
    } else if (read_number(centis)) {
        opponent_time_ms = std::int64_t{centis} * 10;
    }
    console_answer("Opponent's clock: %d centiseconds\n", centis);
    return false;
}

bool cmd_easy() {
    settings.ponder_enabled = false;
    console_answer("Pondering: off\n");
    return false;
}

bool cmd_hard() {
    settings.ponder_enabled = true;
    console_answer("Pondering: on\n");
    return false;
}

bool cmd_post() {
    settings.show_thinking = true;
    console_answer("Thinking lines: on\n");
    return false;
}

bool cmd_nopost() {
    settings.show_thinking = false;
    console_answer("Thinking lines: off\n");
    return false;
}

// memory MB: both hash tables together within MB; the size stays across
// new games.
bool cmd_memory() {
    int megabytes = 0;
    if (!settings.xboard_mode) {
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
    if (!settings.xboard_mode) {
        if (!console_number(n, INT_MIN, INT_MAX, "thread count", "threads N, such as threads 4")) return false;
        set_search_threads(n);
    } else if (read_number(n)) {
        set_search_threads(n);
    }
    console_answer("Threads: %d\n", settings.search_threads);
    return false;
}

bool cmd_rb() {
    int pawns = 0;
    if (!settings.xboard_mode) {
        if (!console_number(pawns, -max_rb_pawns, max_rb_pawns, "number of pawns", "rb N, such as rb -5")) return false;
        board_setup.resign_threshold = pawns * 100;
    } else if (read_clamped(pawns, -max_rb_pawns, max_rb_pawns)) {
        board_setup.resign_threshold = pawns * 100;
    }
    console_answer("Resigns below: %d pawns\n", board_setup.resign_threshold / 100);
    return false;
}


const shell_command settings_table[] = {
    {"sd", cmd_sd},
    {"st", cmd_st},
    {"level", cmd_level},
    {"time", cmd_time},
    {"otim", cmd_otim},
    {"easy", cmd_easy},
    {"hard", cmd_hard},
    {"post", cmd_post},
    {"nopost", cmd_nopost},
    {"memory", cmd_memory},
    {"cores", cmd_cores},
    {"threads", cmd_cores},
    {"rb", cmd_rb},
};

}  // namespace

const std::span<const shell_command> settings_commands = settings_table;

}  // namespace kivo
