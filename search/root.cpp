/*
 * Searches the root's move list once at a given depth and window, leaving a score in each move it
 * tries and the best line in the root's pv. The list must already be filled; legality is tested
 * here, after a move is made. Before each move the square bonus for the evaluation below it is
 * set; then the move is made, entered for repetition, scored and undone in reverse order.
 */
#include "search/root.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/repetition.h"
#include "eval/evaluate.h"
#include "eval/root_tables.h"
#include "search/poll.h"
#include "search/search.h"

namespace kivo {

namespace {

constexpr int root_illegal_score = -illegal_move_base;

// The square statistics of a move, priced for the evaluation below it.
int square_bonus(const move_rec& m) {
    const int kind = worker.piece_list[worker.board[m.from]].kind;
    // Gain per visit, then an eighth of it: 4000 over a count of 100 gives 40, then 5.
    return static_cast<int>(worker.square_gain[kind][m.to] / worker.square_count[kind][m.to]) / 8;
}

}  // namespace

int root_search(int alpha, int beta, int depth) {
    ply_rec& R = *worker.cur_ply;
    ++worker.node_count;
    if (++worker.nodes_since_poll >= poll_interval) poll_input();
    R.pv_length = 0;
    build_root_tables();
    recompute_sums();
    R.static_eval = evaluate_static();
    worker.root_legal_moves = 0;
    R.moves_searched = 0;
    move_rec* const end = (worker.cur_ply + 1)->list_start;
    if (R.list_start == end) return in_check(worker.white_to_move) ? -full_window : 0;
    int best = -full_window;
    for (move_rec* m = R.list_start; m < end; ++m) {
        (worker.engine_side == played_side::white ? worker.move_bonus_white : worker.move_bonus_black) =
            square_bonus(*m);
        ++R.moves_searched;
        make_move(*m);
        const bool repeated = rep_insert() > 0;
        if (in_check(!worker.white_to_move)) {
            m->score = root_illegal_score;
        } else if (repeated || worker.cur_ply->fifty >= 100) {
            m->score = draw_score();
        } else {
            // At depth 6 the first move, or one that resets the fifty-move counter, gets 5 plies
            // and the others 4.
            const int r = (R.moves_searched == 1 || worker.cur_ply->fifty == 0) ? 1 : 2;
            m->score = -search(-beta, -alpha, depth - r, 0);
        }
        rep_remove();
        take_back();
        if (m->score > best) {
            best = m->score;
            R.pv[0] = *m;
            // Even an illegal move's -32766 beats the starting -40000 and fills pv[0], so the flag
            // needs this test.
            if (best != root_illegal_score) worker.root_move_found = true;
        }
        if (m->score > alpha) {
            if (m->score >= beta) return m->score;
            alpha = m->score;
            copy_pv(R, *m);
        }
        if (m->score != root_illegal_score) ++worker.root_legal_moves;
    }
    if (worker.root_legal_moves == 0) return in_check(worker.white_to_move) ? best : 0;
    return best;
}

}  // namespace kivo
