#include "search/think.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/derive.h"
#include "board/make_move.h"
#include "board/repetition.h"
#include "engine/book_source.h"
#include "eval/personality.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "platform/clock.h"
#include "search/poll.h"
#include "search/root.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/tt.h"

namespace kivo {

search_run current_search;

namespace {

ply_rec& root() { return worker.ply_stack[worker.root_ply]; }
move_rec* root_begin() { return root().list_start; }
move_rec* root_end() { return worker.ply_stack[worker.root_ply + 1].list_start; }

// Takes back every move of the search line, leaving the repetition table
// as it was at the root.
void unwind_to_root() {
    while (worker.ply > worker.root_ply) {
        if (worker.cur_ply->rep_slot != no_rep_slot) rep_remove();
        take_back();
    }
}

bool leaves_king_safe(const move_rec& m) {
    make_move(m);
    const bool legal = generate_targets() != king_capturable;
    take_back();
    return legal;
}

// The first root record that is legal; false when there is none.
bool first_legal_root_move(move_rec& found) {
    for (const move_rec* m = root_begin(); m < root_end(); ++m)
        if (leaves_king_safe(*m)) {
            found = *m;
            return true;
        }
    return false;
}

// The book's move for the position, when the book may be asked.
bool offer_book_move(move_bytes& m) {
    const search_limits& L = current_search.limits;
    return !L.ponder && !L.analysis && book_move_for_search(m, preload_budget(L));
}

void build_root_list() {
    generate_targets();
    expand_targets(root().list_start);
}

// The best record moves to the front; those before it move down one place.
void reorder_root_list() {
    move_rec* best = root_begin();
    for (move_rec* m = best + 1; m < root_end(); ++m)
        if (m->score > best->score) best = m;
    const move_rec top = *best;
    for (move_rec* m = best; m > root_begin(); --m) *m = *(m - 1);
    *root_begin() = top;
}

void keep_learning_record(int s) {
    const std::int16_t score = saturate_score16(s);
    root().result_score = score;
    root().result_depth = saturate_to<std::int8_t>(worker.iteration_depth);
    if (worker.ply > 0) {
        worker.ply_stack[worker.ply - 1].result_score = saturate_score16(-score);
        worker.ply_stack[worker.ply - 1].result_depth = saturate_to<std::int8_t>(worker.iteration_depth + 1);
    }
}

// The front end's thinking line for the iteration that ended with root
// search result s, its variation walked from the table.
void report_iteration(int s) {
    current_search.elapsed_ms = clock_ms() - current_search.search_start;
    if (!current_search.limits.prints || !settings.show_thinking || !settings.front_end_output) return;
    char line[512], first[move_text_size];
    move_to_text(root().pv[0], first);
    std::snprintf(line, sizeof line, "%s ", first);
    make_move(root().pv[0]);
    rep_insert();
    tt_walk_pv(line, sizeof line);
    unwind_to_root();
    settings.front_end_output->iteration(
        {worker.iteration_depth, s, root_begin()->score, current_search.elapsed_ms, search_nodes(), line});
}

// The aspiration window of iterative deepening: an iteration is searched
// inside a window around the last score, and again with the full window
// when its score falls outside; the next window is narrower above the
// score unless the score has just fallen.
struct aspiration_window {
    int alpha = -full_window, beta = full_window, prev = full_window;

    // The score of the root at iteration_depth.
    int search() {
        int s = root_search(alpha, beta, worker.iteration_depth);
        if (s <= alpha || s >= beta) s = root_search(-full_window, full_window, worker.iteration_depth);
        alpha = s - 50;
        beta = prev - s > 15 ? s + 50 : s + 30;
        prev = s;
        return s;
    }

    // A window around a score found elsewhere (another thread's).
    void center(int s) {
        alpha = s - 50;
        beta = s + 50;
        prev = s;
    }
};

bool mate_stops(int s) { return std::abs(s) > mate_threshold && std::abs(s) > current_search.mate_score_seen; }

struct search_outcome {
    int score = 0;
    bool searched = false;  // a root search returned: score is its result
    int depth = 0;          // of the last iteration that returned
};

// A helper that has finished the depth the main thread is about to search,
// or a deeper one, spares it that work: the main thread goes on from one
// ply deeper than the helper, with the helper's move first in its root
// list and its window around the helper's score; true when the helper has
// finished the last depth, which ends the search. With one thread no helper
// finishes anything and nothing changes.
bool follow_helpers_depth(aspiration_window& window, int limit) {
    // the first depths take no time: they are all searched and shown
    if (worker.iteration_depth < 5) return false;
    const iteration_result h = deepest_helper_iteration();
    if (h.depth < worker.iteration_depth) return false;
    if (h.depth >= limit) return true;
    move_rec* found = nullptr;
    for (move_rec* m = root_begin(); m < root_end(); ++m)
        if (m->from == h.move.from && m->to == h.move.to && m->type == h.move.type && m->flags == h.move.flags)
            found = m;
    if (!found) return false;
    const move_rec top = *found;
    for (move_rec* m = found; m > root_begin(); --m) *m = *(m - 1);
    *root_begin() = top;
    worker.iteration_depth = h.depth + 1;
    window.center(h.score);
    return false;
}

// Iterative deepening with aspiration windows; returns false when the
// search was aborted in analyze mode or while pondering, or stopped
// without a move (the interrupting
// line is left for the shell).
bool deepen(search_outcome& out) {
    search_run& run = current_search;
    const search_limits& L = run.limits;  // a ponderhit changes its clock
    aspiration_window window;
    const int limit = std::min(L.depth, max_search_depth);
    worker.iteration_depth = 1;
    try {
        for (;;) {
            const int s = window.search();
            out = {s, true, worker.iteration_depth};
            keep_learning_record(s);
            tt_insert_pv();
            reorder_root_list();
            report_iteration(s);
            if (mate_stops(s) && !L.analysis) {
                run.mate_score_seen = s;
                return true;
            }
            if (L.use_clock && !L.whole_time && 3 * run.elapsed_ms > 2 * L.move_time) return true;
            if (worker.iteration_depth >= 6 && worker.root_legal_moves == 1) return true;
            if (++worker.iteration_depth > limit) return true;
            if (follow_helpers_depth(window, limit)) return true;
        }
    } catch (const search_abort&) {
        unwind_to_root();
        tt_insert_pv();
        if (L.analysis || L.ponder || (run.input_stopped_search && run.input_stop_kind == search_input::stop))
            return false;
        if (worker.root_move_found) report_iteration(out.score);
        if (out.searched && mate_stops(out.score)) run.mate_score_seen = out.score;
        return true;
    }
}

// A front end that writes the chosen move when the think driver reports
// it (the console, xboard), rather than after think returns (UCI).
bool output_writes_move() { return !settings.front_end_output || settings.front_end_output->move; }

// The chosen move goes out: its text for the front end, the report.
think_result choose(const move_bytes& m, bool searched, int s) {
    think_result chosen;
    chosen.outcome = think_outcome::move;
    chosen.move = m;
    move_to_text(m, chosen.move_text);
    if (current_search.limits.prints && settings.front_end_output && settings.front_end_output->move)
        settings.front_end_output->move({chosen.move_text, searched, s, current_search.elapsed_ms, search_nodes(),
                                current_search.total_think_ms});
    return chosen;
}

think_result ended(think_outcome outcome) {
    think_result r;
    r.outcome = outcome;
    return r;
}

// The calling thread's search starts at its current position: its
// counters and nesting levels cleared, its root at the current ply.
void start_thread_search(bool defer_busy_moves) {
    worker.presearch_nesting = worker.null_nesting = 0;
    worker.root_ply = worker.ply;
    worker.cur_ply->list_start = worker.move_area;
    worker.node_count = worker.qnode_count = 0;
    worker.nodes_since_poll = 0;
    worker.root_move_found = false;
    worker.defer_busy_moves = defer_busy_moves;
    worker.engine_side = current_search.limits.engine_side;
}

void start_search() {
    current_search.search_start = clock_ms();
    current_search.search_deadline = current_search.search_start + current_search.limits.move_time;
    current_search.input_stopped_search = false;
    start_thread_search(settings.search_threads > 1);
}

// The move played comes from the deepest iteration any thread finished;
// among threads that finished the same depth, the best score's.
void play_deepest_iteration(search_outcome& out) {
    const iteration_result deepest = deepest_helper_iteration();
    if (deepest.depth == 0 || deepest.depth < out.depth ||
        (deepest.depth == out.depth && out.searched && deepest.score <= out.score))
        return;
    move_rec m;
    static_cast<move_bytes&>(m) = deepest.move;
    m.score = deepest.score;
    root().pv[0] = m;
    worker.root_move_found = true;
    out = {deepest.score, true, deepest.depth};
}

// Keeps the root moves the front end allows, in their order.
void keep_root_choices() {
    const search_limits& L = current_search.limits;
    if (L.root_choice_count == 0) return;
    move_rec* kept = root_begin();
    for (move_rec* m = root_begin(); m < root_end(); ++m)
        for (int i = 0; i < L.root_choice_count; ++i) {
            const move_bytes& c = L.root_choices[i];
            if (c.from == m->from && c.to == m->to &&
                ((c.flags & promo_mask) == 0 || (c.flags & promo_mask) == (m->flags & promo_mask))) {
                *kept++ = *m;
                break;
            }
        }
    worker.ply_stack[worker.root_ply + 1].list_start = kept;
}

}  // namespace

namespace {

// The depths a helper leaves out: helper i skips depth d when
// (d + phase) / size is odd, with its size and phase from these tables
// (by (i - 1) mod 20). Two helpers of size one take the even and the odd
// depths; larger sizes stay longer on a depth and then jump, so that at
// any moment the threads together cover two or three depths.
constexpr int skip_size[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int skip_phase[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

bool helper_skips(int index, int depth) {
    const int i = (index - 1) % 20;
    return ((depth + skip_phase[i]) / skip_size[i]) % 2 == 1;
}

}  // namespace

void helper_search(int index, int limit) {
    start_thread_search(true);
    build_root_list();
    keep_root_choices();
    if (root_begin() == root_end()) return;
    if (limit > max_search_depth) limit = max_search_depth;
    aspiration_window window;
    try {
        for (worker.iteration_depth = 1; worker.iteration_depth <= limit; ++worker.iteration_depth) {
            if (worker.iteration_depth < limit && helper_skips(index, worker.iteration_depth)) continue;
            const int s = window.search();
            if (worker.root_move_found) publish_iteration({worker.iteration_depth, root().pv[0], s});
            tt_insert_pv();
            reorder_root_list();
        }
    } catch (const search_abort&) {
        unwind_to_root();
    }
}

std::int64_t search_nodes() { return worker.node_count + worker.qnode_count + helper_nodes(); }

int mate_in_moves(int s) {
    if (s > mate_threshold) return (mate_value - s) / 2;
    if (s < -mate_threshold) return -((mate_value - 1 + s) / 2);
    return 0;
}

void restart_search_clock(bool use_clock, std::int64_t move_time) {
    current_search.limits.use_clock = use_clock;
    current_search.limits.move_time = move_time;
    current_search.search_start = clock_ms();
    current_search.search_deadline = current_search.search_start + move_time;
}

preload_limit preload_budget(const search_limits& L) {
    constexpr std::int64_t most_us = 200'000;
    preload_limit limit;
    limit.max_us = L.use_clock ? std::min(most_us, L.move_time * 1000 / 20) : most_us;
    limit.max_records = 500'000;
    return limit;
}

think_result think(const search_limits& limits) {
    park_helpers();  // none reads the limits while they change
    current_search.limits = limits;
    std::fflush(stdout);  // what came before the search is not held back by it
    start_search();
    move_bytes book_move;
    if (offer_book_move(book_move)) {
        if (settings.front_end_output) settings.front_end_output->book_move();
        current_search.elapsed_ms = 0;
        return choose(book_move, false, 0);
    }
    build_root_list();
    keep_root_choices();
    move_rec fallback;
    if (!first_legal_root_move(fallback)) return ended(think_outcome::none);
    search_outcome out;
    if (limits.depth >= 1) {
        start_helpers();
        const bool moved = deepen(out);
        stop_helpers();
        if (!moved) {
            park_helpers();
            return ended(think_outcome::line_waiting);
        }
        play_deepest_iteration(out);
    }
    // Analysis that ends by itself (at the depth limit, or with a single
    // legal reply) waits for the next line; it never plays a move.
    if (limits.ponder || limits.analysis) {
        park_helpers();
        return ended(think_outcome::none);
    }
    current_search.elapsed_ms = clock_ms() - current_search.search_start;
    current_search.total_think_ms += current_search.elapsed_ms;
    if (!worker.root_move_found) {
        root().pv[0] = fallback;
        out = {fallback.score, false};
    }
    const think_result moved = choose(root().pv[0], out.searched, out.score);
    // The move is out; the helpers may still be unwinding. A front end
    // that writes the move itself parks them once it has written it.
    if (output_writes_move()) {
        std::fflush(stdout);
        park_helpers();
    }
    return moved;
}

}  // namespace kivo
