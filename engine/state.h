// The engine's settings and modes as the front ends set them and the
// search, evaluation and learning read them: what the engine plays,
// pondering, the thread count, thinking output, and the front end's answer
// to input that arrives while the engine thinks. What one search may do
// is its search_limits (engine/limits.h).
#pragma once

#include <cstdint>

#include "board/position.h"
#include "engine/limits.h"
#include "engine/think_output.h"

namespace kivo {

// 0 engine plays black, 1 white, 2 force, 3 analyze, 4 search
enum : int { mode_black = 0, mode_white = 1, mode_force = 2, mode_analyze = 3, mode_search = 4 };

// Threads that search a position: the main thread and search_threads - 1
// helpers sharing the transposition table.
constexpr int max_search_threads = 64;

// What the search does about a line of input that arrived while it ran.
enum class search_input {
    go_on,     // the front end has dealt with it; the search goes on
    move_now,  // stop and play the best move found so far
    stop,      // stop without a move; the front end acts on the line
};
// Called by the search's input poll when input is waiting. The front end
// reads the line and answers; without a front end the search stops and
// plays its best move.
using search_input_handler = search_input (*)();

// The engine's settings as the front ends set them: one value, `settings`.
struct engine_settings {
    // The engine talks to an xboard interface: its own thinking lines and
    // move report take the protocol's form (else the console's).
    bool xboard_mode = false;
    // What the engine plays: mode_black ... mode_search.
    int engine_mode = mode_force;
    // The engine thinks on the opponent's time (xboard hard, UCI Ponder).
    bool ponder_enabled = false;
    // Thinking lines are printed (post / nopost): on at the console, off in
    // xboard mode until the interface sends post.
    bool show_thinking = true;
    // 1 until a front end sets more (xboard cores, UCI Threads, the
    // console's threads), through set_search_threads.
    int search_threads = 1;
    // The front end's answer to input waiting during a search.
    search_input_handler on_search_input = nullptr;
    // The output of the front end that runs the engine; none (nothing is
    // written) until one sets it.
    const think_output* front_end_output = nullptr;
};
extern engine_settings settings;

// The most threads a front end offers: the machine's cores, at most
// max_search_threads (and that many when the count is unknown); one where
// the build searches with one thread (KIVO_SINGLE_SEARCH_THREAD, or
// without KIVO_PARALLEL_SEARCH).
int thread_limit();
// Sets settings.search_threads to n within 1 and thread_limit().
void set_search_threads(int n);

}  // namespace kivo
