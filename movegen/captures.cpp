/*
 * Lists the captures and promotions of the side to move in one pass over its piece bits. Each
 * piece adds its attacks to a running union and appends its records through an output pointer that
 * the two writers hand on. At the sentinel the union is stored and tested against the enemy king,
 * so the sentinel must come after the real pieces. The next ply's scores read that stored union.
 */
#include "movegen/captures.h"

#include "board/tables.h"
#include "movegen/generate.h"

namespace kivo {

namespace {

// Real pieces and the sentinel of white; castling pieces are left out.
constexpr bitboard white_capture_visit = 0x00FFFFFFull | (bitboard{1} << white_sentinel_index);
// Black's indices repeat white's layout from black_first_index on, so one shift moves the 24 piece
// bits and the sentinel together.
constexpr bitboard black_capture_visit = white_capture_visit << black_first_index;

// Promotion scores above the victim's value.
constexpr int queen_promotion_bonus = 800;
constexpr int knight_promotion_bonus = 190;

// Where the opponent attacked at its last generation, except the square
// its last move went to; a capture there costs the mover its value.
struct recapture_test {
    // This union dates from before the opponent's move. The landing square is exempt because the
    // moved piece may itself have been its attacker, and a piece does not defend the square it
    // stands on.
    bitboard attacked;
    int landed;
    bool costs(int to) const { return (attacked & bit[to]) && to != landed; }
};

// Blocker of one ray: first_bit on the upward rays (0 to 3), last_bit on
// the downward ones.
template <int d>
inline bitboard ray_blocker(int sq, bitboard all) {
    // Only the nearest piece matters: with hits on 19 and 35 an upward ray yields 19, a downward
    // one 35. An open ray leaves hits at 0, so the scans and bit[] must turn an empty set into no
    // square.
    const bitboard hits = ray[d][sq] & all;
    return bit[d < 4 ? first_bit(hits) : last_bit(hits)];
}

inline bitboard diagonal_blockers(int sq, bitboard all) {
    return ray_blocker<0>(sq, all) | ray_blocker<2>(sq, all) | ray_blocker<4>(sq, all) | ray_blocker<6>(sq, all);
}

inline bitboard orthogonal_blockers(int sq, bitboard all) {
    return ray_blocker<1>(sq, all) | ray_blocker<3>(sq, all) | ray_blocker<5>(sq, all) | ray_blocker<7>(sq, all);
}

inline move_rec* write_captures(move_rec* out, const piece_rec& p, bitboard targets, const recapture_test& r) {
    while (targets) {
        const int t = first_bit(targets);
        targets &= targets - 1;
        out->from = static_cast<std::uint8_t>(p.square);
        out->to = static_cast<std::uint8_t>(t);
        out->type = static_cast<std::uint8_t>(p.type);
        out->flags = 0;
        // A piece worth 500 taking one worth 100 scores 100 - 500 = -400 where costs() holds, and
        // 100 elsewhere.
        out->score = worker.piece_list[worker.board[t]].value - (r.costs(t) ? p.value : 0);
        ++out;
    }
    return out;
}

inline move_rec* write_promotions(move_rec* out, const piece_rec& p, bitboard targets, const recapture_test& r) {
    while (targets) {
        const int t = first_bit(targets);
        targets &= targets - 1;
        const int base = worker.piece_list[worker.board[t]].value - (r.costs(t) ? p.value : 0);
        move_rec m;
        m.from = static_cast<std::uint8_t>(p.square);
        m.to = static_cast<std::uint8_t>(t);
        m.type = static_cast<std::uint8_t>(p.type);
        // One record is filled once and stored twice, queen first; the type stays the pawn's and
        // flags names the new piece. A base of 300 gives 1100 and 490.
        m.flags = promo_queen;
        m.score = base + queen_promotion_bonus;
        *out++ = m;
        m.flags = promo_knight;
        m.score = base + knight_promotion_bonus;
        *out++ = m;
    }
    return out;
}

template <bool white>
int generate_side() {
    const bitboard own_occ = worker.sides[white].occ;
    const bitboard enemy = worker.sides[!white].occ;
    const bitboard all = own_occ | enemy;
    const bitboard* const pawn_attacks = white ? white_pawn_attacks : black_pawn_attacks;
    const bitboard* const pawn_advance = white ? white_pawn_advance : black_pawn_advance;
    ply_rec& P = *worker.cur_ply;
    const recapture_test r = worker.ply > 0
                                 ? recapture_test{(worker.cur_ply - 1)->attack_union, (worker.cur_ply - 1)->move.to}
                                 : recapture_test{0, no_square};
    move_rec* out = P.list_start;
    bitboard au = 0;
    bitboard visit = worker.piece_set[white] & (white ? white_capture_visit : black_capture_visit);
    while (visit) {
        const int i = first_bit(visit);
        visit &= visit - 1;
        const piece_rec& p = worker.piece_list[i];
        const int sq = p.square;
        bitboard a;
        switch (p.type) {
            case t_wp2: case t_wp3: case t_wp4: case t_wp6:
            case t_bp7: case t_bp6: case t_bp5: case t_bp3:
                au |= pawn_attacks[sq];
                out = write_captures(out, p, pawn_attacks[sq] & enemy, r);
                break;
            case t_wp5: case t_bp4:
                au |= pawn_attacks[sq];
                // ep_square is merged without a test, so its value for no en passant must add no
                // target.
                out = write_captures(out, p, pawn_attacks[sq] & (enemy | bit[P.ep_square]), r);
                break;
            case t_wp7: case t_bp2:
                au |= pawn_attacks[sq];
                out = write_promotions(out, p, (pawn_attacks[sq] & enemy) | (pawn_advance[sq] & ~all), r);
                break;
            case t_wn: case t_bn:
                au |= knight_attacks[sq];
                out = write_captures(out, p, knight_attacks[sq] & enemy, r);
                break;
            case t_wb: case t_bb:
                // Blockers of both colours enter the union, so own pieces count as defended.
                // Leaving out the empty squares does not hurt the king test, since a king in reach
                // is itself a blocker.
                a = diagonal_blockers(sq, all);
                au |= a;
                out = write_captures(out, p, a & enemy, r);
                break;
            case t_wr: case t_br:
                a = orthogonal_blockers(sq, all);
                au |= a;
                out = write_captures(out, p, a & enemy, r);
                break;
            case t_wq: case t_bq:
                a = diagonal_blockers(sq, all) | orthogonal_blockers(sq, all);
                au |= a;
                out = write_captures(out, p, a & enemy, r);
                break;
            case t_wk: case t_bk:
                au |= king_attacks[sq];
                out = write_captures(out, p, king_attacks[sq] & enemy, r);
                break;
            case t_w_sentinel: case t_b_sentinel:
                P.attack_union = au;
                // Returning here leaves the next ply's list_start unset, so the records written so
                // far have no end mark.
                if (au & worker.sides[!white].pieces[5]) return king_capturable;
                break;
            default: break;  // a pawn taken en passant has no moves
        }
    }
    P.attack_union = au;
    (worker.cur_ply + 1)->list_start = out;
    return 0;
}

}  // namespace

int generate_captures() { return worker.white_to_move ? generate_side<true>() : generate_side<false>(); }

}  // namespace kivo
