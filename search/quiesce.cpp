#include "search/quiesce.h"

#include <utility>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/repetition.h"
#include "eval/evaluate.h"
#include "movegen/captures.h"
#include "movegen/generate.h"
#include "search/poll.h"
#include "search/search.h"

namespace kivo {

namespace {

// Moves the record with the highest score from m to end (the earliest of
// equals) to m.
inline void select_best(move_rec* m, move_rec* end) {
    move_rec* best = m;
    for (move_rec* p = m + 1; p < end; ++p)
        if (p->score > best->score) best = p;
    std::swap(*m, *best);
}

}  // namespace

int quiesce(int alpha, int beta) {
    ++worker.qnode_count;
    // the clock, the input and a helper's stop are looked at here too, so
    // that every thread stops within the poll interval even in a long
    // line of captures
    if (++worker.nodes_since_poll >= poll_interval) poll_input();
    int e = evaluate_static();
    if (e - 60 >= beta) return beta;
    if (in_check(worker.white_to_move)) e -= 80;
    if (e + 20 >= beta) return beta;
    // Every capture takes a piece off, so the line ends long before this;
    // the guard keeps the ply stack safe whatever the position.
    if (search_ply() >= max_line_plies - 1) return e;
    if (generate_captures() == king_capturable) return mate_value - search_ply();
    move_rec* const end = (worker.cur_ply + 1)->list_start;
    move_rec* m = worker.cur_ply->list_start;
    if (m == end) return e;
    int best = alpha > e ? alpha : e;
    for (; m < end; ++m) {
        select_best(m, end);
        make_move(*m);
        worker.cur_ply->rep_slot = no_rep_slot;  // not entered: an aborted line leaves the table alone
        const int v = -quiesce(-beta, -best);
        m->score = v;
        take_back();
        if (v > best) {
            if (v >= beta) return beta;
            best = v;
        }
    }
    return best;
}

}  // namespace kivo
