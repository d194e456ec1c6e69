// The legal moves of the current position as the move text reads and
// writes them: whether a move is legal, a recorded move as the generator
// gives it, and the list of legal moves with every promotion piece.
#pragma once

#include <vector>

#include "board/position.h"

namespace kivo {

// True when m is valid here and does not leave the mover's king in check.
bool legal_move(const move_bytes& m);

// A recorded move as the generator makes it: an en-passant capture is
// recorded with the type make_move gives it and played as the pawn move
// it was generated as.
move_bytes playable(move_bytes m);

// playable, and a promotion without a chosen piece chooses the queen.
move_bytes playable_move(move_bytes m);

// The legal moves of the side to move, in generation order, the rook and
// bishop promotions after the generator's own. Uses the start of the move
// area as scratch space.
std::vector<move_rec> legal_move_list();

}  // namespace kivo
