// The helper threads of the parallel search. They are started once (on
// the first search with more than one thread, and again when the count
// changes) and wait between searches. When a search starts, each copies
// the main thread's root position (and its move statistics at the first
// search of a game; later the helper keeps its own) and searches the
// same root on its own schedule of depths, sharing the transposition and pawn
// tables; it never reads input or the clock. The main thread stops them
// through a flag that they look at in their polls. Each helper publishes
// the best move of every iteration it finishes, and the engine plays the
// move of the deepest iteration a thread finished.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace kivo {

// Starts settings.search_threads - 1 helpers on the main thread's current position
// and waits until every one has copied it; with one thread nothing
// happens. The main thread calls it with the position set up for the
// search, before its own search starts.
void start_helpers();

// Tells the helpers to stop, without waiting for them: the move can go out
// while they unwind.
void stop_helpers();

// Stops the helpers' search and waits until every one waits again; the
// counts of their nodes stay readable. Nothing happens when none runs.
// Whatever touches what the helpers share (the tables, the count of
// threads, the evaluation's weights) comes after it: the next search's
// start calls it, as the front ends do once the move is out.
void park_helpers();

// The nodes the helpers of the running or last search have searched, as
// they last published them (at every poll and at the end).
std::int64_t helper_nodes();

// The poll of a helper: publishes its node count and throws search_abort
// once the main thread has stopped the search, or when a node limit is set
// and all threads together reached it (then it stops every helper).
void helper_poll();

// The main thread's own node count, published at its polls under a node
// limit for the helpers' test of it.
void publish_main_nodes(std::int64_t nodes);

// The helper threads that exist (for tests: they start once and wait).
int helper_count();

// A helper's last finished iteration: its depth (0 when it finished
// none), its best root move and that move's score.
struct iteration_result {
    int depth = 0;
    move_bytes move{};
    int score = 0;
};

// Publishes the calling helper's finished iteration.
void publish_iteration(const iteration_result& r);

// The deepest iteration a helper of the last search finished (the best
// score's among equals, then the lowest helper's); depth 0 when none
// finished one.
iteration_result deepest_helper_iteration();

}  // namespace kivo
