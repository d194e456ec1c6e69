// The staged move picker of the main search: hash moves, promotions,
// good captures, killers, the countermove, then the remaining moves (at
// depth 4 and more ordered by reduced-depth searches).
#pragma once

namespace kivo {

// Stages of cur_ply->stage while the picker works on a node.
enum : int {
    stage_done = 0, stage_start = 1, stage_hash = 2, stage_hash_next = 3,
    stage_promotions = 4, stage_promotions_done = 5, stage_captures = 6, stage_captures_done = 7,
    stage_killer1 = 8, stage_killer2 = 9, stage_countermove = 10, stage_quiet = 11,
};

// Puts the node's next move at cur_ply->list_cur and returns 1, or returns
// 0 when the node has no further move.
int next_move(int alpha, int beta, int depth, int extension_budget);

}  // namespace kivo
