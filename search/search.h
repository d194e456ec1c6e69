// The main search and the search-wide state it shares with the root
// search, the picker, the quiescence search and the evaluation: counters,
// nesting levels, and the move statistics kept from search to search. All
// of it belongs to one search thread (thread_local).
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/score.h"

namespace kivo {

extern KIVO_PER_THREAD int root_ply;         // ply when the search started
extern KIVO_PER_THREAD int iteration_depth;  // nominal depth of the current iteration
extern KIVO_PER_THREAD std::int64_t node_count;
extern KIVO_PER_THREAD std::int64_t qnode_count;
extern KIVO_PER_THREAD int null_nesting;
// Nodes of either search left until the next look at the clock and the
// input; the main and root search look when it has run out.
extern KIVO_PER_THREAD int poll_countdown;
// The fuzz targets' build looks more often (KIVO_POLL_INTERVAL), so that
// their searches can be capped at a few hundred nodes and still read the
// lines waiting during a search.
#ifdef KIVO_POLL_INTERVAL
constexpr int poll_interval = KIVO_POLL_INTERVAL;
#else
constexpr int poll_interval = 4096;
#endif
extern KIVO_PER_THREAD int presearch_nesting;

// Evaluation terms priced from the square statistics of the root move and
// of the reply one ply below it.
extern KIVO_PER_THREAD int move_bonus_white;
extern KIVO_PER_THREAD int move_bonus_black;

// Move statistics, by kind, origin and destination.
extern KIVO_PER_THREAD std::uint32_t history_tries[12][64][64];
extern KIVO_PER_THREAD std::uint32_t history_good[12][64][64];
extern KIVO_PER_THREAD std::uint32_t square_count[12][64];
extern KIVO_PER_THREAD std::uint32_t square_gain[12][64];
extern KIVO_PER_THREAD move_bytes countermove[12][64][64];

// Where one thread's move statistics live, for another thread to copy them,
// and how many times that thread has cleared them (once a new game).
struct statistics_view {
    const std::uint32_t (*history_tries)[64][64];
    const std::uint32_t (*history_good)[64][64];
    const std::uint32_t (*square_count)[64];
    const std::uint32_t (*square_gain)[64];
    const move_bytes (*countermove)[64][64];
    std::uint64_t clears;
};
statistics_view own_statistics();
// Makes the calling thread's statistics a copy of another's.
void copy_statistics(const statistics_view& from);
// Copies another thread's statistics only when this thread has never
// copied them or that thread has cleared its own since the last copy: a
// helper keeps its own from search to search within a game, so that the
// threads order their moves each in their own way.
void follow_statistics(const statistics_view& from);

// Set for a search with more than one thread: moves into positions that
// another thread is searching are left for last.
extern KIVO_PER_THREAD bool defer_busy_moves;

inline int search_ply() { return ply - root_ply; }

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
inline int draw_score() { return ply / 2 - 100; }

}  // namespace kivo
