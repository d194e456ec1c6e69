// The shell's state in one object: the search settings its commands keep
// (each search's limits are made from them, shell_limits), the state
// through which the command pass and the think driver hand control to
// each other, the line being read, the pings a search defers, and the
// clocks. One instance, `shell`, for the process: the xboard and console
// front end is one session.
#pragma once

#include <cstdint>

#include "engine/limits.h"
#include "engine/time_control.h"
#include "shell/console_clock.h"

namespace kivo {

struct shell_session {
    // ---- the search settings ----
    // A new game sets the depth to default_depth_limit and the time per
    // move to unlimited_move_time.
    int depth_limit = default_depth_limit;
    bool use_clock = false;                            // the search stops at time_per_move
    std::int64_t time_per_move = unlimited_move_time;  // milliseconds
    // Nodes after which a search stops; 0, none. No command sets it; a
    // caller that runs the shell may cap its searches with it.
    std::int64_t node_limit = 0;
    // The engine thinks on the opponent's time, until input arrives.
    bool pondering = false;
    // Copies of depth_limit and use_clock taken on entering analyze or
    // search and put back on leaving.
    int saved_depth_limit = 12;
    bool saved_use_clock = false;
    // The depth limit sd set in xboard mode, 0 for none: play under the
    // clock keeps it.
    int sd_depth = 0;
    // st sets the time of every move: the clock the time command reports
    // does not replace it (xboard mode).
    bool fixed_move_time = false;
    // An empty board was set up: nothing is searched or played until a new
    // game or a set-up.
    bool no_position = false;
    int protocol_version = 0;

    // ---- the main loop ----
    bool running = false;
    // A command asked the engine to think: the next turn searches.
    bool think_requested = false;
    // The next pass reads a line; false when the line that stopped a
    // search waits in line_buffer.
    bool read_next_line = true;
    // A line read ahead (the console's first, read during the start-up
    // wait) is in line_buffer: the next pass takes it instead of reading one.
    bool line_read_ahead = false;
    // At the console a line typed while Kivo searches for its own move
    // makes it move now; the line is kept in line_buffer and runs once the
    // move is made (a ping is answered, a move entered).
    bool line_after_move = false;
    char line_buffer[256];
    // The first token of line_buffer, lower-cased (scan_command_word).
    char command_word[32];
    // A first line "uci", or the console's uci command: the UCI front end
    // takes over when the shell's loop ends.
    bool uci_requested = false;
    // The personality's problems wait for the first line to tell the
    // protocol.
    bool problems_wait_for_line = false;
    // The console's post / nopost while an xboard interface has its own.
    bool console_thinking = true;
    // Pings that arrived during the engine's own search, answered once it
    // has moved, in their order.
    static constexpr int max_deferred_pings = 16;
    char deferred_ping[max_deferred_pings][32];
    int deferred_pings = 0;

    // ---- the clocks ----
    // Both sides' clocks as the console keeps them (see console_clock.h).
    kivo::console_clock console_clock;
    // The engine's and the opponent's clock and the control as xboard's
    // time, otim and level (and the console's commands of those names)
    // give them, or as the console's own clock plans the engine's move:
    // what time_budget plans the shell's moves from.
    kivo::game_clock game_clock;

    // Entering analyze or search puts depth_limit and use_clock aside;
    // leaving puts them back.
    void save_limits() {
        saved_depth_limit = depth_limit;
        saved_use_clock = use_clock;
    }
    void restore_limits() {
        depth_limit = saved_depth_limit;
        use_clock = saved_use_clock;
    }
    // The depth limit of play under a clock: the one sd set, or none.
    int clock_depth_limit() const { return sd_depth > 0 ? sd_depth : open_depth; }
};

extern shell_session shell;

}  // namespace kivo
