// The system's side of the line reader: where the bytes of standard input
// come from. On POSIX the descriptor is read, polled and asked for its
// byte count directly; on Windows a reader thread blocks on the input (an
// anonymous pipe or a console) and queues what it reads, so that the
// engine's checks only look at the queue. Used by platform/input.cpp only.
#pragma once

#include <cstddef>

namespace kivo::input_source {

// Blocks until bytes arrive and copies up to size of them into buf;
// returns the count, 0 at the end of input (or on a read error).
std::size_t read(char* buf, std::size_t size);

// True when more than 1 byte waits to be read, or the input was closed:
// whatever is left in a closed input (nothing, or a last byte) is all
// there will be, and that is the end of input.
bool ready();

// Waits up to ms milliseconds for bytes (or the end of input); true when
// read would not block.
bool wait(int ms);

// True when the input is a terminal or console.
bool is_terminal();

// Reads from the given descriptor from now on; queued bytes are dropped.
void reset(int fd);

}  // namespace kivo::input_source
