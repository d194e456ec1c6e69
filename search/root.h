// The root search of one iteration, and the polling of the clock and the
// input that can abort a running search.
#pragma once

#include "engine/state.h"

namespace kivo {

// The bench turns this off: the search then never reads standard input.
extern bool poll_reads_input;
// Set when a line of input (not the clock) stopped the search, with the
// front end's answer to it (move_now or stop).
extern bool input_stopped_search;
extern search_input input_stop_kind;

// What poll_input throws to abort the search back to the think driver.
struct search_abort {};

// Searches every root move of the list; returns the best score.
int root_search(int alpha, int beta, int depth);

// Checks the deadline and the input; throws search_abort to stop. Waiting
// input goes to the front end's on_search_input, which decides.
void poll_input();

}  // namespace kivo
