// The capture-only search at the leaves.
#pragma once

namespace kivo {

// Searches captures (and promotions) only, standing pat on the evaluation.
int quiesce(int alpha, int beta);

}  // namespace kivo
