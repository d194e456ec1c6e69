// The state of the running search (or the last) that the think driver
// keeps besides the threads' own: the limits it was handed, its clock, what
// stopped it, and the two values that carry from one search to the next
// (the mate already seen, the time thought in all). One object,
// current_search; the search threads read it by direct member access.
//
// Who writes and who reads each member:
// - limits: think, at the start of every search (a UCI ponderhit changes
//   its clock through restart_search_clock). Read by the main thread's
//   poll, the helpers' start and poll, the think driver, and a front end's
//   answer to input during a search (UCI reads the clock and limits).
// - search_start, search_deadline: think and restart_search_clock. Read by
//   the main thread's poll (the deadline), the think driver, and the
//   shell's status line during an analysis (xboard ".").
// - elapsed_ms: the think driver, at every iteration's end and at the
//   move; it reads it for its time rule and reports it with each line and
//   the move.
// - total_think_ms: the think driver, at every move of the engine's own;
//   reported with the move.
// - mate_score_seen: the think driver, when a mate ends a search; a mate
//   found later ends a search only when it is better. The front ends clear
//   it when the game changes under it (new, undo, remove, a UCI position).
// - input_stopped_search, input_stop_kind: the main thread's poll, when a
//   line of input stopped the search (cleared when a search starts). Read
//   by the think driver.
// - helper_park_delay_ms: tests only; a helper reads it when its search
//   has stopped.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/limits.h"
#include "engine/state.h"

namespace kivo {

struct search_run {
    search_limits limits;
    std::int64_t search_start = 0;     // ms, when thinking began
    std::int64_t search_deadline = 0;  // ms, passing it aborts the search
    std::int64_t elapsed_ms = 0;       // since search_start, at the last iteration's end
    std::int64_t total_think_ms = 0;   // over all searches since start-up
    int mate_score_seen = 0;
    // Set when a line of input (not the clock) stopped the search, with the
    // front end's answer to it (move_now or stop).
    bool input_stopped_search = false;
    search_input input_stop_kind = search_input::move_now;
    // For tests: a helper waits this long after its search has stopped
    // before it parks, as a slow unwind would.
    std::atomic<int> helper_park_delay_ms{0};
};

extern search_run current_search;

}  // namespace kivo
