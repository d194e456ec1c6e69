/*
 * Runs the recursive alpha-beta search below the root and keeps the move statistics that steer it.
 * A node first tries to finish early through quiescence, the transposition table or a null move;
 * otherwise it takes moves from next_move, and makes, searches and takes back each in turn.
 * Results feed the history and square counts, which later decide reductions and the evaluation's
 * square bonus. These live in the calling thread's worker, whose cur_ply shifts with make_move and
 * take_back, so the two must pair. The busy_keys array is shared between threads, to put off moves
 * into positions already being searched.
 */
#include "search/search.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/repetition.h"
#include "eval/evaluate.h"
#include "eval/personality.h"
#include "eval/root_tables.h"
#include "movegen/generate.h"
#include "search/picker.h"
#include "search/poll.h"
#include "search/quiesce.h"
#include "search/tt.h"

namespace kivo {

// Whole arrays at once: every new game clears them.
void clear_search_statistics() {
    ++worker.statistics_clears;
    // Counts start at 100, not 0, because they are divisors in the square bonus.
    std::fill(&worker.square_count[0][0], &worker.square_count[0][0] + 12 * 64, 100u);
    std::memset(worker.square_gain, 0, sizeof worker.square_gain);
    std::memset(worker.history_tries, 0, sizeof worker.history_tries);
    std::memset(worker.history_good, 0, sizeof worker.history_good);
    // A countermove keeps its squares; only its type and flags are cleared,
    // eight bytes (two moves) at a time rather than a byte at a time.
    static_assert(sizeof(move_bytes) == 4 && offsetof(move_bytes, type) == 2 && offsetof(move_bytes, flags) == 3);
    // Either constant keeps the first two bytes of each four-byte move as they lie in memory and
    // zeroes type and flags, which is why it depends on byte order.
    constexpr std::uint64_t squares =
        std::endian::native == std::endian::little ? 0x0000ffff0000ffffULL : 0xffff0000ffff0000ULL;
    static_assert(sizeof worker.countermove % 8 == 0);
    unsigned char* const bytes = reinterpret_cast<unsigned char*>(worker.countermove);
    for (std::size_t i = 0; i < sizeof worker.countermove; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        w &= squares;
        std::memcpy(bytes + i, &w, 8);
    }
}

void follow_statistics(const search_worker& from) {
    if (worker.statistics_copied && from.statistics_clears == worker.copied_clears) return;
    copy_statistics(from);
    worker.copied_clears = from.statistics_clears;
    worker.statistics_copied = true;
}

void copy_statistics(const search_worker& from) {
    std::memcpy(worker.history_tries, from.history_tries, sizeof worker.history_tries);
    std::memcpy(worker.history_good, from.history_good, sizeof worker.history_good);
    std::memcpy(worker.square_count, from.square_count, sizeof worker.square_count);
    std::memcpy(worker.square_gain, from.square_gain, sizeof worker.square_gain);
    std::memcpy(worker.countermove, from.countermove, sizeof worker.countermove);
}

void copy_pv(ply_rec& node, const move_rec& m) {
    const ply_rec& child = *(&node + 1);
    int n = child.pv_length;
    if (n > pv_size - 1) n = pv_size - 1;
    node.pv[0] = m;
    for (int i = 0; i < n; ++i) node.pv[i + 1] = child.pv[i];
    node.pv_length = n + 1;
}

namespace {

constexpr int static_margin = 160;
constexpr int ply_limit_margin = 12;
constexpr int null_move_material = 5200;
constexpr int mate_threat_extension = 200;
constexpr int leftmost_line_extension = 34;

// The null move: true when passing still holds beta (the node returns
// beta); otherwise notes the failure and a mate threat.
bool null_move_cutoff(int beta, int depth, int& extension_budget, bool& null_failed) {
    make_move(null_move);
    worker.cur_ply->rep_slot = no_rep_slot;
    ++worker.null_nesting;
    // The window is one point wide, since only whether v reaches beta matters. While null_nesting
    // is raised, the nodes below take just the normal ply off each move and earn no leftmost-line
    // extension.
    const int v = -search(-beta, 1 - beta, depth - null_move_depth_reduction - (depth > 5 ? 1 : 0), 0);
    --worker.null_nesting;
    take_back();
    if (v >= beta) {
        tt_store(lower_bound, v, null_move, depth);
        return true;
    }
    null_failed = true;
    // A score below -32000 means that passing gets mated. From a budget of 0 the 200 added buys
    // two plies: search spends 100 at this node and hands the other 100 to the children.
    if (v < -mate_threshold) extension_budget += mate_threat_extension;
    return false;
}

void update_statistics(int kind, int from, int to, int score, bool quiet, int static_eval) {
    std::uint32_t& tries = worker.history_tries[kind][from][to];
    // Halving both numbers keeps their ratio while old results lose weight: 201 tries with 4000
    // good become 100 and 2000, then 101 tries.
    if (tries > 200) {
        tries >>= 1;
        worker.history_good[kind][from][to] >>= 1;
    }
    tries += 1;
    std::uint32_t& count = worker.square_count[kind][to];
    if (count > 20000) {
        count >>= 1;
        worker.square_gain[kind][to] >>= 1;
    }
    count += 1;
    if (score > static_eval && quiet) worker.square_gain[kind][to] += 8;
}

void record_cutoff(const move_rec& m) {
    ply_rec& P = *worker.cur_ply;
    const ply_rec& parent = *(worker.cur_ply - 1);
    // Must run after take_back, so that cur_ply is the cutoff node again. A move with killer1's
    // squares is not shifted in, or both killers would hold the same move.
    if ((m.from != P.killer1.from || m.to != P.killer1.to) && P.captured == empty_index &&
        parent.captured == empty_index) {
        P.killer2 = P.killer1;
        P.killer1 = m;
    }
    const move_bytes& last = parent.move;
    worker.countermove[worker.piece_list[worker.board[last.to]].kind][last.from][last.to] = m;
}

// The positions the search threads are in the middle of, at depth
// busy_depth or more: a slot by key holds the key of a node one thread
// searches (the first to claim the slot owns it until it returns). A
// thread at a node of depth defer_depth or more leaves a move into such a
// position for last, so that the threads spread over different subtrees
// rather than search the same one at once.
constexpr int busy_depth = 3;
constexpr int defer_depth = 4;
constexpr std::size_t busy_slots = 1 << 14;
std::atomic<std::uint64_t> busy_keys[busy_slots];

// The mark of the node being searched, taken back when the node returns
// (also when a stop unwinds it).
class busy_mark {
public:
    busy_mark() = default;
    busy_mark(const busy_mark&) = delete;
    busy_mark& operator=(const busy_mark&) = delete;
    void claim(std::uint64_t key) {
        std::atomic<std::uint64_t>& s = busy_keys[key & (busy_slots - 1)];
        std::uint64_t none = 0;
        // A slot already holding a key, even another position's, is left alone; slot_ then stays
        // null and the destructor frees nothing it does not own.
        if (s.compare_exchange_strong(none, key, std::memory_order_relaxed)) slot_ = &s;
    }
    ~busy_mark() {
        if (slot_) slot_->store(0, std::memory_order_relaxed);
    }

private:
    std::atomic<std::uint64_t>* slot_ = nullptr;
};

bool busy(std::uint64_t key) {
    // The whole key is compared, as positions that share the low 14 bits share a slot.
    return busy_keys[key & (busy_slots - 1)].load(std::memory_order_relaxed) == key;
}

// A move left for last, with the reduction it was given when it came up.
struct deferred_move {
    move_rec move;
    int reduction;
};
constexpr int max_deferred = 32;

// Room for the moves a node defers, left uninitialised: the search makes
// one at every node, and only a node of several threads fills it.
union deferred_list {
    deferred_list() {}
    deferred_move at[max_deferred];
};

int reduction(const move_rec& m, int kind, int depth, bool in_check, bool null_failed, int alpha, int& quiet_seen) {
    if (depth <= 3 || worker.cur_ply->stage != stage_quiet) return 1;
    ++quiet_seen;
    if (in_check || worker.null_nesting || worker.presearch_nesting || m.score >= alpha) return 1;
    int r = null_failed ? 3 : 1;
    // history_good gains 100 per raise of alpha, so good / tries is roughly a success percentage.
    // With 11 raises in 100 tries, 1100 / 100 = 11 is below 12, and r becomes 3, or 5 after a
    // failed null move.
    const std::uint32_t tries = worker.history_tries[kind][m.from][m.to];
    if (quiet_seen > 1 && worker.board[m.to] == empty_index && tries > 99 &&
        worker.history_good[kind][m.from][m.to] / tries < 12)
        r += 2;
    return r;
}

}  // namespace

int search(int alpha, int beta, int depth, int extension_budget) {
    ply_rec& P = *worker.cur_ply;
    const int sp = search_ply();
    P.pv_length = 0;
    if (sp == 1) {
        build_root_tables();
        recompute_sums();
    }
    P.static_eval = evaluate_static();
    const bool check = in_check(worker.white_to_move);
    if (!check) {
        if (depth == 1) {
            if (P.static_eval >= beta) {
                ++worker.node_count;
                return beta;
            }
            if (alpha > P.static_eval + static_margin) return quiesce(alpha, beta);
        } else if (depth == 2) {
            if (P.static_eval >= beta) depth = 1;
        } else if (depth <= 0) {
            return quiesce(alpha, beta);
        }
    } else {
        ++depth;
        // Tested with the ply just added: in iteration 12 at ply 2, depth 3 becomes 4, 2 + 4 is
        // within 6, and it becomes 5.
        if (sp + depth <= worker.iteration_depth / 2) ++depth;
        if (depth <= 0) return quiesce(alpha, beta);
    }
    if (sp > worker.iteration_depth + ply_limit_margin) return quiesce(alpha, beta);
    ++worker.node_count;
    if (++worker.nodes_since_poll >= poll_interval) poll_input();

    tt_data found;
    P.tt_entry_ref = tt_probe(found);
    int score;
    if (tt_cutoff(P.tt_entry_ref ? &found : nullptr, depth, alpha, beta, score)) return score;
    // The move into this node left its king to be taken. At ply 4 this returns 32763, which the
    // parent at ply 3 sees as -32763, equal to its illegal_move_score() of 3 - 32766.
    if (generate_targets() == king_capturable) return mate_value - sp;
    busy_mark mark;
    if (worker.defer_busy_moves && depth >= busy_depth) mark.claim(worker.pos_key);

    bool null_failed = false;
    // With little material left, passing can be better than every real move (zugzwang), so a null
    // move would prove little there.
    if (!check && depth > 1 && P.static_eval >= beta && white_material() + black_material() > null_move_material &&
        null_move_cutoff(beta, depth, extension_budget, null_failed))
        return beta;
    // At ply 2 the grandparent is the root, hence the sp > 1 test before the look back. Three such
    // nodes in a row from an empty budget make 34, 68, 102: one ply is spent and 2 carry on.
    if (!worker.null_nesting && !worker.presearch_nesting && sp > 1 && (worker.cur_ply - 1)->moves_searched == 1 &&
        (worker.cur_ply - 2)->moves_searched == 1)
        extension_budget += leftmost_line_extension;
    if (extension_budget >= 100) {
        extension_budget -= 100;
        ++depth;
    }

    P.moves_searched = 0;
    P.list_cur = P.list_start;
    P.stage = stage_start;
    int quiet_seen = 0, legal = 0;
    bool have_best = false;
    move_bytes best;
    // Moves another thread is searching, left for after the others.
    deferred_list deferred;
    int deferred_count = 0, deferred_next = 0;
    const bool may_defer = worker.defer_busy_moves && depth >= defer_depth;
    bool picking = true;
    for (;;) {
        move_rec* mp;
        int r;
        if (picking) {
            if (!next_move(alpha, beta, depth, extension_budget)) {
                if (deferred_count == 0) break;
                picking = false;
                continue;
            }
            mp = P.list_cur;
        } else {
            if (deferred_next == deferred_count) break;
            mp = &deferred.at[deferred_next].move;
        }
        move_rec& m = *mp;
        const int kind = worker.piece_list[worker.board[m.from]].kind;
        const bool quiet = worker.board[m.to] == empty_index;
        if (sp == 1) {
            const int g = static_cast<int>(worker.square_gain[kind][m.to] / worker.square_count[kind][m.to]);
            (worker.engine_side == played_side::white ? worker.move_bonus_black : worker.move_bonus_white) = g / 8;
        }
        if (picking)
            r = reduction(m, kind, depth, check, null_failed, alpha, quiet_seen);
        else
            r = deferred.at[deferred_next++].reduction;
        ++P.moves_searched;
        make_move(m);
        // The move has to be made before its key can be looked up. The first move is never put
        // off, and once 32 are waiting further ones are searched at once.
        if (picking && may_defer && P.moves_searched > 1 && deferred_count < max_deferred && busy(worker.pos_key)) {
            take_back();
            --P.moves_searched;
            // Copied with its reduction, because reduction() depends on the stage and quiet count
            // of this moment; asking again later could count the move twice.
            deferred.at[deferred_count++] = {m, r};
            ++P.list_cur;
            if (P.stage == stage_done) picking = false;
            continue;
        }
        if (rep_insert() > 0 || worker.cur_ply->fifty >= 100) {
            m.score = in_check(!worker.white_to_move) ? illegal_move_score() : draw_score();
        } else {
            m.score = -search(-beta, -alpha, depth - r, extension_budget);
            // A reduced search that beats alpha is only a hint: at depth 6 with r 3, the depth-3
            // result is replaced by one at depth 5.
            if (r > 1 && m.score > alpha) m.score = -search(-beta, -alpha, depth - 1, extension_budget);
        }
        rep_remove();
        take_back();
        update_statistics(kind, m.from, m.to, m.score, quiet, P.static_eval);
        if (m.score > alpha) {
            worker.history_good[kind][m.from][m.to] += 100;
            alpha = m.score;
            // A quiet cutoff above the static evaluation earns 28 in all: 8 from
            // update_statistics, 12 here and 8 below.
            if (alpha > P.static_eval && quiet) worker.square_gain[kind][m.to] += 12;
            if (alpha >= beta) {
                if (alpha > P.static_eval && quiet) worker.square_gain[kind][m.to] += 8;
                tt_store(lower_bound, alpha, m, depth);
                record_cutoff(m);
                return m.score;
            }
            copy_pv(P, m);
            best = m;
            have_best = true;
        }
        if (m.score != illegal_move_score()) ++legal;
        if (picking) {
            ++P.list_cur;
            if (P.stage == stage_done) picking = false;
        }
    }
    // No legal move and no check is stalemate, an exact 0 whatever the window.
    if (legal == 0 && !check) {
        tt_store(exact, 0, null_move, depth);
        return 0;
    }
    if (have_best) {
        tt_store(exact, alpha, best, depth);
        return alpha;
    }
    // Nothing raised alpha, so it is a ceiling rather than a score, and there is no best move to
    // store.
    tt_store(upper_bound, alpha, null_move, depth);
    return alpha;
}

}  // namespace kivo
