// The few process-wide system settings: signals and console events that
// must not stop the engine, the standard streams' mode, and the machine's
// physical memory and processor count.
#pragma once

#include <cstdint>

namespace kivo {

// From here on the interrupt and terminate signals (SIGINT, SIGTERM; on
// Windows also the console's Ctrl-C and Ctrl-Break) leave the engine
// running: an xboard interface sends them and expects the engine to carry
// on.
void ignore_stop_signals();

// Standard input and output carry bytes as they are (no CR/LF translation
// on Windows). The output is not buffered on POSIX systems. On Windows it
// is: the C library writes an unbuffered stream a byte at a time (a system
// call each), and it has no line buffering, so the engine flushes the
// output itself wherever a reader must have it: before it waits for input
// (read_line, wait_for_line), before it thinks, after each line of its
// thinking and after an answer to input during a search.
void set_raw_stdio();

// The machine's logical processors (on Windows those of every processor
// group), 0 when the system does not tell.
int processor_count();

// The machine's physical memory in bytes, 0 when the system does not tell.
std::int64_t physical_memory_bytes();

}  // namespace kivo
