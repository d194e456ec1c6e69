// The think driver: book move or iterative deepening under the clock,
// thinking lines, and the report of the chosen move through command_word.
#pragma once

#include <cstdint>

namespace kivo {

extern std::int64_t total_think_ms;
extern int mate_score_seen;

void think();

}  // namespace kivo
