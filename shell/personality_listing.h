// The console's listing of the personality as it is loaded.
#pragma once

#include "eval/personality.h"

namespace kivo {

// Prints "FILE found. adjusting eval ....", the line of every parameter
// the file sets, "done." and then the lines of the other parameters: the
// label and the value (yes or no for the resign switch).
personality_listing& console_personality_listing();

}  // namespace kivo
