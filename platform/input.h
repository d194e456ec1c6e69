// The one line reader of the engine, over standard input. The command pass
// and the search's input polling share it, so a line that arrived in the
// same write as an earlier one is seen by the poll as well. The lines are
// put together here the same way on every system; the bytes come from the
// system's input source (platform/input_source.h).
#pragma once

#include <cstddef>

namespace kivo {

// Reads one line, newline included, into buf (cut to size - 1 characters;
// the rest of an over-long line is dropped). Blocks until a line or the
// end of input; returns false at the end of input.
bool read_line(char* buf, std::size_t size);

// True when the line read last did not fit (its end was dropped).
bool last_line_cut();

// True when a line (or the end of input) is waiting: the reader holds
// buffered input, or more than 1 byte waits on standard input, or the
// input has been closed.
bool input_waiting();

// Waits up to ms milliseconds until a whole line (or the end of input) is
// buffered; true if one is, so that read_line does not block. A terminal
// is never read here: the wait just runs out.
bool wait_for_line(int ms);

// True when standard input is a terminal or console (a person types).
bool input_is_terminal();

// Forgets buffered input and reads from the given descriptor from now on
// (standard input by default; the tests feed the reader through a pipe).
void reset_input(int fd = 0);

}  // namespace kivo
