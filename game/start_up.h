// The start-up every front end shares, below them: the personality file
// read, the tables built from its weights, and the way its problems are
// told once in the form of the protocol spoken. The protocol's detection,
// the banner and the first game's settings are each front end's own.
#pragma once

#include "eval/personality.h"

namespace kivo {

// Reads kivo.per from the data folder, telling `listing` what it set, then
// builds the tables and keys that come from its weights; the game's
// position starts at ply 0.
void start_engine(personality_listing& listing);

// The personality file's problems, each on one line after prefix ("# "
// in xboard mode, "info string " for UCI, nothing at the console). Told
// once: later calls print nothing.
void print_personality_problems(const char* prefix);

}  // namespace kivo
