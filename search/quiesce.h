// The static evaluation and the capture-only search at the leaves.
#pragma once

namespace kivo {

// Material, piece-square sums, pawn structure, move bonuses and the bishop
// pair, from the view of the side to move.
int evaluate_static();

// Searches captures (and promotions) only, standing pat on the evaluation.
int quiesce(int alpha, int beta);

}  // namespace kivo
