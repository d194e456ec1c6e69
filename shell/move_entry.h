// The path of a move into the game: the opponent's, typed or sent, and the
// engine's own, made on the game's position, adjudicated, and followed by
// the engine's search or its pondering when it is the engine's turn.
#pragma once

#include "board/records.h"

namespace kivo {

// The game has no room for another move.
bool game_too_long();
// A search may start: the game has room for a move and a position is set.
bool can_think();

// Makes the move that `text` names (typed, or the engine's own), m its
// generated record.
void enter_move(move_rec m, const char* text);

// A move-shaped word at the console (typed, or the engine's own): the
// move, or one line that says why it cannot be made and leaves everything
// as it was. True when the move was entered.
bool console_move(const char* text);

// Makes the engine's own move, its coordinate text as the search chose it,
// as a pass makes a move typed in: the prompt and the pings that waited
// for the move come first, then the game goes on from the new position.
void play_engine_move(const char* text);

}  // namespace kivo
