// The game both front ends play, below them: a new game and the set-up of
// a position, each with the game's record and end flags cleared. What a
// front end keeps of its own (the shell's settings, the engine's mode and
// pondering) it puts back itself.
#pragma once

#include "board/fen.h"

namespace kivo {

// Abandons the game and sets up the starting position with fresh per-game
// tables; the starting position is entered in the repetition table and the
// game record, and no search result or mate score stands. The new game
// may be learned.
void start_game();

// Sets up the position of a FEN in place of the game's: entered in the
// game record (ply 0) with no search result. False, with nothing changed,
// when the FEN is no legal position.
bool set_up_position(const char* fen);

}  // namespace kivo
