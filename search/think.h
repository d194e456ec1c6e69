// The think driver: book move or iterative deepening under the clock,
// thinking lines, and the report of the chosen move.
#pragma once

#include <cstdint>

#include "engine/book_source.h"
#include "engine/limits.h"
#include "notation/coordinates.h"
#include "search/search_run.h"

namespace kivo {

// Moves to mate of a mate score: positive when the side to move mates, in
// as many moves, negative when it is mated; 0 for any other score. A mate
// in n moves scores mate_value - 2n (the king is taken at ply 2n); being
// mated in n moves scores 2n + 1 - mate_value.
int mate_in_moves(int score);

// The clock of the running search starts now, with its own move time (or
// none): a ponder search the opponent's move has hit becomes a search for
// the engine's own move. Called from the main thread's input poll.
void restart_search_clock(bool use_clock, std::int64_t move_time);

// What the preload of learned scores before a search may spend: a
// twentieth of the move's time under the clock, at most 200 ms (also
// without a clock), and at most 500,000 records read. The search's
// deadline counts from before the book call, so the preload's time comes
// out of the move's own.
preload_limit preload_budget(const search_limits& limits);

// How a think ended: with a move, with a line of input that stopped it
// left for the front end (in analysis, while pondering, or a line that
// wants no move), or with nothing to report (no legal move, or an analysis
// or ponder search that ended by itself).
enum class think_outcome { none, move, line_waiting };

// What a think hands back to its front end, which plays or sends the move.
struct think_result {
    think_outcome outcome = think_outcome::none;
    move_bytes move;                      // the chosen move, with outcome move
    char move_text[move_text_size] = "";  // its coordinate text (e2e4, e7e8q)
};

// Chooses a move for the position (or ponders, analyzes, or searches
// once) within the limits and reports it.
think_result think(const search_limits& limits);

// The search of a helper thread (index 1 for the first) on its copy of the
// main thread's root: iterative deepening to the depth limit over the depths
// of the helper's own schedule, with the main thread's root-move rules,
// its line entered in the shared table after every iteration; it prints
// nothing and ends when stopped.
void helper_search(int index, int depth);

// The nodes of the running or last search over all its threads.
std::int64_t search_nodes();

}  // namespace kivo
