// The console's and xboard's forms of the think driver's output: thinking
// lines, the move line, the resignation and the console's statistics.
#pragma once

#include "engine/think_output.h"

namespace kivo {

extern const think_output console_output;
extern const think_output xboard_output;

// The output of the shell's protocol of the moment (settings.xboard_mode).
const think_output& shell_output();

}  // namespace kivo
