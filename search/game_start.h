// The start of a new game for every front end and tool: the standard
// starting position on an empty stack, and every table the search and the
// evaluation keep from move to move emptied.
#pragma once

namespace kivo {

// Abandons the game and sets up the starting position with fresh per-game
// tables; the starting position is entered in the repetition table. The
// engine's mode and pondering are the front ends' to put back.
void start_new_game();

}  // namespace kivo
