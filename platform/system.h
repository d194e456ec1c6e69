// The few process-wide system settings: signals and console events that
// must not stop the engine, the standard streams' mode, and the machine's
// physical memory.
#pragma once

#include <cstdint>

namespace kivo {

// From here on the interrupt and terminate signals (SIGINT, SIGTERM; on
// Windows also the console's Ctrl-C and Ctrl-Break) leave the engine
// running: an xboard interface sends them and expects the engine to carry
// on.
void ignore_stop_signals();

// Standard input and output carry bytes as they are (no CR/LF translation
// on Windows), and the output is not buffered.
void set_raw_stdio();

// The machine's physical memory in bytes, 0 when the system does not tell.
std::int64_t physical_memory_bytes();

}  // namespace kivo
