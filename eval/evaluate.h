// The static evaluation: material, piece-square sums, pawn structure, the
// root's move bonuses and the bishop pair, from the view of the side to
// move. Defined here, inline, because every node of the search and the
// quiescence search asks for it: each caller compiles it straight into
// its own loop.
#pragma once

#include "board/position.h"
#include "eval/pawns.h"

namespace kivo {

inline int evaluate_static() {
    int t = pawn_score() + worker.move_bonus_white - worker.move_bonus_black;
    if (white_bishop_count() > 1) t += 32;
    if (black_bishop_count() > 1) t -= 32;
    const int e = white_material() + white_pst_sum() - black_material() - black_pst_sum() + t;
    return worker.white_to_move ? e : -e;
}

}  // namespace kivo
