// The main search and the search-wide state it shares with the root
// search, the picker, the quiescence search and the evaluation: counters,
// nesting levels, and the move statistics kept from search to search. All
// of it belongs to one search thread, in its search_worker.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/score.h"

namespace kivo {

// The search's counters, nesting levels and move statistics are members
// of the calling thread's worker (board/worker.h), as is poll_interval.

// Makes the calling thread's move statistics a copy of another thread's.
void copy_statistics(const search_worker& from);
// Copies another thread's statistics only when this thread has never
// copied them or that thread has cleared its own since the last copy: a
// helper keeps its own from search to search within a game, so that the
// threads order their moves each in their own way.
void follow_statistics(const search_worker& from);

inline int search_ply() { return worker.ply - worker.root_ply; }

// Sets the statistics to their new-game values.
void clear_search_statistics();

// Alpha-beta search below the root; depth in plies (may be 0 or less),
// extension_budget in hundredths of a ply. Scores are from the view of the
// side to move.
int search(int alpha, int beta, int depth, int extension_budget);

// Copies the child's principal variation behind move m into this node's,
// cut to the size of the pv array.
void copy_pv(ply_rec& node, const move_rec& m);

// The score of a move into a position whose king can be captured.
inline int illegal_move_score() { return search_ply() - illegal_move_base; }
// The score of a draw by repetition or the fifty-move rule, for the side
// that made the move.
inline int draw_score() { return worker.ply / 2 - 100; }

}  // namespace kivo
