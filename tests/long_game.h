// A long legal game for the tests that take the engine to the end of its
// game record: a seeded random walk from the starting position that never
// repeats a position, never lets fifty moves pass without a pawn move or a
// capture, gives no check (so nobody is ever mated), never stalemates and
// never promotes or captures its way down to a material draw.
#pragma once

#include <string>
#include <vector>

namespace kivo_test {

// The moves of such a game of the given length, as coordinate text; fewer
// when the walk got stuck. It looks for a pawn move or a capture once
// reset_from plies have passed without one (80 leaves both sides room
// before the hundredth). Uses the engine's position and leaves it at the
// game's last position.
std::vector<std::string> long_game(int plies, unsigned seed, int reset_from = 80);

// Replays the game from the starting position through the shell's move
// rules and checks it independently of the engine's bookkeeping: every move
// generated and legal, no placement with the same side to move three times,
// fewer than 100 plies since the last pawn move or capture, a legal reply
// after every move, pawns left on the board, and no game end claimed.
// Returns "" for a sound game, else the first fault. Leaves the position
// after the last move.
std::string game_fault(const std::vector<std::string>& moves);

// A new game with the first n moves of the game made (no checks).
void replay(const std::vector<std::string>& moves, std::size_t n);

// The legal moves of the side to move in the current position, as text.
std::vector<std::string> legal_moves_here();

}  // namespace kivo_test
