// A new game for the shell: the position and tables of a fresh game, and
// the shell's own state put back to where a game starts.
#pragma once

#include "board/fen.h"

namespace kivo {

// Abandons the game and sets up the starting position with fresh per-game
// tables; the starting position is entered in the repetition table. The
// new game may be learned.
void new_game();

}  // namespace kivo
