// Input that arrives while the shell's search runs: the lines a running
// search takes in its stride in xboard mode (ping, time, otim, post, the
// status line "."...), and the answer to the search for every other line:
// go on, move now, or stop without a move.
#pragma once

#include "engine/state.h"

namespace kivo {

// The search's question about a line of input that arrived while it ran;
// the line is left in shell.line_buffer for the pass when the search ends.
search_input input_during_search();

}  // namespace kivo
