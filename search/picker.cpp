/*
 * Hands out a node's moves in stages: table moves, promotions, captures, killers and countermove,
 * then the rest. The stages before the last clear the target_set bits of what they hand out, so a
 * move does not come up twice. The move is left at list_cur and the stage is kept in the node
 * between calls to next_move. Nothing here advances list_cur, so the caller has to step past a
 * used record before it asks for the next one of the same stage.
 */
#include "search/picker.h"

#include <utility>

#include "board/make_move.h"
#include "board/repetition.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "search/search.h"
#include "search/tt.h"

namespace kivo {

namespace {

inline ply_rec& node() { return *worker.cur_ply; }
// A node's list ends where the next ply's begins, so a stage must set this before anything is
// searched below the node.
inline move_rec*& list_end() { return (worker.cur_ply + 1)->list_start; }

// White's types lie below t_bp7 and Black's from there up to t_empty, so t_empty belongs to
// neither side.
inline bool own_type(int type) { return worker.white_to_move ? type < t_bp7 : (type >= t_bp7 && type < t_empty); }

// Removes to from the target set of the side's piece on from, if it is there.
inline bool take_target(int from, int to) {
    const int i = worker.board[from];
    if (i == empty_index || !own_type(worker.piece_list[i].type)) return false;
    bitboard& targets = node().target_set[i];
    if (!(targets & bit[to])) return false;
    // With the bit gone, later stages neither generate this move nor accept it from another
    // source.
    targets &= not_bit[to];
    return true;
}

// Hands out a stored four-byte move as the one record of its stage.
inline int hand_out(const move_bytes& m) {
    move_rec& r = *node().list_cur;
    static_cast<move_bytes&>(r) = m;
    list_end() = node().list_cur + 1;
    return 1;
}

inline bool is_castling(int type) {
    return type == t_w_short || type == t_w_long || type == t_b_short || type == t_b_long;
}

// The default stands for t_b_long alone, because try_entry asks is_castling first.
int castling_index(int type) {
    switch (type) {
        case t_w_short: return white_short_index;
        case t_w_long: return white_long_index;
        case t_b_short: return black_short_index;
        default: return black_long_index;
    }
}

// entry_invalid lets the search for a table move go on to the next entry; entry_promotion ends it,
// because promotions() generates that move itself.
enum entry_result { entry_given, entry_invalid, entry_promotion };

entry_result try_entry(const tt_data& e) {
    if (e.type == t_empty) return entry_invalid;
    if (e.type == t_wp7 || e.type == t_bp2) return entry_promotion;
    const move_bytes m{e.from, e.to, e.type, e.bound};
    if (is_castling(e.type)) {
        const int c = castling_index(e.type);
        // Castling has a piece index and target set of its own; both must still offer the move in
        // this position.
        if (!(worker.piece_set[worker.white_to_move] & (bitboard{1} << c)) || !(node().target_set[c] & bit[e.to]))
            return entry_invalid;
        node().target_set[c] = 0;
        hand_out(m);
        // The entry's from square was not checked for castling, so the one in the piece list
        // replaces it.
        node().list_cur->from = static_cast<std::uint8_t>(worker.piece_list[c].square);
        return entry_given;
    }
    // The range test comes first because from and to index the board and the bit tables.
    if (e.from > 63 || e.to > 63 || !take_target(e.from, e.to)) return entry_invalid;
    hand_out(m);
    node().list_cur->type = static_cast<std::uint8_t>(worker.piece_list[worker.board[e.from]].type);
    return entry_given;
}

// The entry after the referenced one, when it holds the same position.
tt_entry* following_entry(tt_entry* p) {
    // The table's last slot has no successor to read.
    if (p + 1 >= trans_table.entries + trans_table.size) return nullptr;
    tt_entry* q = p + 1;
    const tt_data next = tt_read(*q);
    return next.key_check == tt_read(*p).key_check && next.type != t_empty ? q : nullptr;
}

// Moves the best remaining record of the stage to list_cur; true when
// list_cur is the stage's last record.
bool select_step() {
    move_rec* const cur = node().list_cur;
    move_rec* const end = list_end();
    // A single record needs no scan. Otherwise this is one step of a selection sort: scores 30,
    // 90, 50 become 90, 30, 50, and the tail is ordered only if more moves are asked for.
    if (cur + 1 == end) return true;
    move_rec* best = cur;
    for (move_rec* p = cur + 1; p < end; ++p)
        if (p->score > best->score) best = p;
    std::swap(*cur, *best);
    return false;
}

// Charges value for moving to a square in the parent's attack_union. The square the last move went
// to is exempt, so recaptures are not charged.
inline int opponent_penalty(int to, int value) {
    const ply_rec& parent = *(worker.cur_ply - 1);
    return (parent.attack_union & bit[to]) && to != parent.move.to ? value : 0;
}

int promotions() {
    node().stage = stage_promotions;
    const bitboard pawns = worker.white_to_move ? white_pawns() & 0x00FF000000000000ull : black_pawns() & 0xFF00ull;
    move_rec* out = node().list_cur;
    for (bitboard b = pawns; b; b &= b - 1) {
        const int sq = first_bit(b);
        const int i = worker.board[sq];
        bitboard targets = node().target_set[i];
        // The whole set is cleared, since each target is written here as a queen and a knight
        // promotion: two targets give four records.
        node().target_set[i] = 0;
        for (; targets; targets &= targets - 1) {
            move_rec m;
            m.from = static_cast<std::uint8_t>(sq);
            m.to = static_cast<std::uint8_t>(first_bit(targets));
            m.type = static_cast<std::uint8_t>(worker.piece_list[i].type);
            m.flags = promo_queen;
            *out++ = m;
            m.flags = promo_knight;
            *out++ = m;
        }
    }
    if (out == node().list_cur) return 0;
    list_end() = out;
    if (out == node().list_cur + 1) node().stage = stage_promotions_done;
    return 1;
}

int captures() {
    node().stage = stage_captures;
    const bitboard enemy = worker.sides[!worker.white_to_move].occ;
    move_rec* out = node().list_cur;
    for (bitboard own = worker.sides[worker.white_to_move].occ; own; own &= own - 1) {
        const int sq = first_bit(own);
        const int i = worker.board[sq];
        const piece_rec& p = worker.piece_list[i];
        bitboard& targets = node().target_set[i];
        for (bitboard t = targets & enemy; t; t &= t - 1) {
            const int to = first_bit(t);
            const int score = worker.piece_list[worker.board[to]].value - opponent_penalty(to, p.value);
            // A capture that loses too much keeps its target bit and comes up in remaining(). With
            // values 900 taking 100 on an attacked square the score is -800 and it waits; 330
            // taking 300 scores -30 and is listed now.
            if (score < -60) continue;
            move_rec m;
            m.from = static_cast<std::uint8_t>(sq);
            m.to = static_cast<std::uint8_t>(to);
            m.type = static_cast<std::uint8_t>(p.type);
            m.score = score;
            *out++ = m;
            targets &= not_bit[to];
        }
    }
    if (out == node().list_cur) return 0;
    list_end() = out;
    if (select_step()) node().stage = stage_captures_done;
    return 1;
}

// A killer or countermove is handed out when its piece still stands on
// its square with the same type and can still go to its destination.
int stored_move(const move_bytes& k) {
    if (k.from > 63 || k.to > 63) return 0;
    const int i = worker.board[k.from];
    if (worker.piece_list[i].type != k.type || !own_type(k.type)) return 0;
    // When killer2 or the countermove repeats a move already handed out, its target bit is gone
    // and it is refused here.
    if (!take_target(k.from, k.to)) return 0;
    return hand_out(k);
}

// Looks up the reply stored for the last move, by the kind of the piece now on its destination and
// by its from and to squares.
const move_bytes& countermove_for_node() {
    const move_bytes& last = (worker.cur_ply - 1)->move;
    return worker.countermove[worker.piece_list[worker.board[last.to]].kind][last.from][last.to];
}

void score_quiet(move_rec& m, const piece_rec& p, int depth) {
    // Deeper nodes pay for a static evaluation after the move, negated because the other side is
    // then to move. Shallower ones use the piece-square gain plus the value of what stands on the
    // destination, which counts for captures put off earlier.
    if (depth > 6) {
        make_move(m);
        m.score = -evaluate_static();
        take_back();
    } else {
        m.score = p.pst[m.to] - p.pst[m.from] + worker.piece_list[worker.board[m.to]].value;
    }
    m.score -= opponent_penalty(m.to, p.value / 2);
}

// Replaces the static scores by those of a reduced search, taking moves in order of static score.
// The list is not sorted by the new scores afterwards; select_step does that as moves are asked
// for.
void presearch(int alpha, int beta, int depth, int extension_budget) {
    move_rec* const end = list_end();
    for (move_rec* p = node().list_cur; p < end; ++p) {
        move_rec* best = p;
        for (move_rec* q = p + 1; q < end; ++q)
            if (q->score > best->score) best = q;
        std::swap(*p, *best);
        make_move(*p);
        if (rep_insert() > 0) {
            p->score = 0;
        } else {
            ++worker.presearch_nesting;
            // At depth 10 and iteration_depth 12 this searches to depth 10 - 3 - 3 = 4. The window
            // is 100 wider on both sides: alpha 20 and beta 50 become -150 and 80 for the
            // opponent.
            p->score = -search(-beta - 100, -alpha + 100, depth - 3 - worker.iteration_depth / 4, extension_budget);
            --worker.presearch_nesting;
        }
        // rep_insert has entered the position in both branches, so both need the removal, before
        // the move is taken back.
        rep_remove();
        take_back();
    }
}

int remaining(int alpha, int beta, int depth, int extension_budget) {
    node().stage = stage_quiet;
    const int sentinel = worker.white_to_move ? white_sentinel_index : black_sentinel_index;
    move_rec* out = node().list_cur;
    for (bitboard set = worker.piece_set[worker.white_to_move] & ~(bitboard{1} << sentinel); set; set &= set - 1) {
        const int i = first_bit(set);
        const piece_rec& p = worker.piece_list[i];
        for (bitboard t = node().target_set[i]; t; t &= t - 1) {
            move_rec& m = *out++;
            m.from = static_cast<std::uint8_t>(p.square);
            m.to = static_cast<std::uint8_t>(first_bit(t));
            m.type = static_cast<std::uint8_t>(p.type);
            m.flags = 0;
            score_quiet(m, p, depth);
        }
    }
    if (out == node().list_cur) return 0;
    // Set before presearch, which reads its loop end from it.
    list_end() = out;
    if (depth > 3) presearch(alpha, beta, depth, extension_budget);
    if (select_step()) node().stage = stage_done;
    return 1;
}

// Tries the entries after the referenced one while they hold the same
// position; true when one was handed out.
bool following_entries() {
    // Set before the loop, so whatever it finds, the next step is promotions; at most one
    // following entry is handed out.
    node().stage = stage_hash_next;
    tt_entry* p = node().tt_entry_ref;
    while (tt_entry* q = following_entry(p)) {
        node().tt_entry_ref = q;
        const entry_result r = try_entry(tt_read(*q));
        if (r == entry_given) return true;
        if (r == entry_promotion) return false;
        p = q;
    }
    return false;
}

}  // namespace

int next_move(int alpha, int beta, int depth, int extension_budget) {
    ply_rec& P = node();
    // A stage names the step reached last, so each case runs what comes after it; continue enters
    // the switch again with the new stage.
    for (;;) switch (P.stage) {
        case stage_start: {
            P.stage = stage_hash;
            const tt_entry* e = P.tt_entry_ref;
            if (!e) {
                P.stage = stage_hash_next;
                continue;
            }
            const entry_result r = try_entry(tt_read(*e));
            if (r == entry_given) return 1;
            if (r == entry_promotion) {
                P.stage = stage_hash_next;
                continue;
            }
            if (following_entries()) return 1;
            continue;
        }
        case stage_hash:
            if (following_entries()) return 1;
            continue;
        case stage_hash_next:
            if (promotions()) return 1;
            P.stage = stage_promotions_done;
            continue;
        case stage_promotions:
            if (P.list_cur + 1 == list_end()) P.stage = stage_promotions_done;
            return 1;
        case stage_promotions_done:
            if (captures()) return 1;
            P.stage = stage_captures_done;
            continue;
        case stage_captures:
            // The stage moves on together with its last record, so the next call starts the
            // following step.
            if (select_step()) P.stage = stage_captures_done;
            return 1;
        case stage_captures_done:
            P.stage = stage_killer1;
            // A refused killer falls through to the next candidate within the same call.
            if (stored_move(P.killer1)) return 1;
            [[fallthrough]];
        case stage_killer1:
            P.stage = stage_killer2;
            if (stored_move(P.killer2)) return 1;
            [[fallthrough]];
        case stage_killer2:
            P.stage = stage_countermove;
            if (stored_move(countermove_for_node())) return 1;
            [[fallthrough]];
        case stage_countermove:
            return remaining(alpha, beta, depth, extension_budget);
        case stage_quiet:
            if (select_step()) P.stage = stage_done;
            return 1;
        // After the last record the call changes nothing and still returns 1; 0 comes only from
        // remaining() when it finds no move. The end of the list therefore shows in the stage, not
        // in the result.
        default:
            return 1;
    }
}

}  // namespace kivo
