// The twelve piece-square tables, rebuilt from the position before every
// search and at every node one ply below the root: pawn structure,
// mobility, open files, outposts, king placement by game stage, the
// personality weights and the square statistics the search gathers.
#pragma once

namespace kivo {

// Rewrites all twelve pst tables from the current position. The square
// statistics must hold their new-game values or later ones (never a zero
// count), so it must not run before the first new game.
void build_root_tables();

// Recomputes white_material(), black_material(), white_pst_sum() and
// black_pst_sum() from the pieces on the board; callers run it right after
// build_root_tables.
void recompute_sums();

}  // namespace kivo
