#include "eval/root_tables.h"

#include <algorithm>
#include <bit>

#include "board/position.h"
#include "board/tables.h"
#include "eval/personality.h"

namespace kivo {

namespace {

namespace sq {
enum : int {
    a1, b1, c1, d1, e1, f1, g1, h1,
    a2, b2, c2, d2, e2, f2, g2, h2,
    a3, b3, c3, d3, e3, f3, g3, h3,
    a4, b4, c4, d4, e4, f4, g4, h4,
    a5, b5, c5, d5, e5, f5, g5, h5,
    a6, b6, c6, d6, e6, f6, g6, h6,
    a7, b7, c7, d7, e7, f7, g7, h7,
    a8, b8, c8, d8, e8, f8, g8, h8,
};
}  // namespace sq

inline int* wp() { return worker.pst[white_pawn_kind]; }
inline int* wn() { return worker.pst[white_knight_kind]; }
inline int* wb() { return worker.pst[white_bishop_kind]; }
inline int* wr() { return worker.pst[white_rook_kind]; }
inline int* wq() { return worker.pst[white_queen_kind]; }
inline int* wk() { return worker.pst[white_king_kind]; }
inline int* bp() { return worker.pst[black_pawn_kind]; }
inline int* bn() { return worker.pst[black_knight_kind]; }
inline int* bb() { return worker.pst[black_bishop_kind]; }
inline int* br() { return worker.pst[black_rook_kind]; }
inline int* bq() { return worker.pst[black_queen_kind]; }
inline int* bk() { return worker.pst[black_king_kind]; }

constexpr int diagonal_rays[4] = {0, 2, 4, 6};    // up-left, up-right, down-right, down-left
constexpr int orthogonal_rays[4] = {1, 3, 5, 7};  // up, right, down, left
constexpr int up_ray = 1, down_ray = 5;
constexpr bitboard centre = (bitboard{1} << sq::d4) | (bitboard{1} << sq::e4) |
                            (bitboard{1} << sq::d5) | (bitboard{1} << sq::e5);

inline bool has(bitboard b, int s) { return (b & bit[s]) != 0; }
inline int count(bitboard b) { return std::popcount(b); }

// What the search has learned about a kind arriving on a square: half the
// mean gain, rounded down. A gain below twice the count gives 0 without a
// division (most squares of a new game gain nothing, and the 768 divisions
// were a fifth of the tables' cost).
inline int learned(int kind, int s) {
    const std::uint32_t gain = worker.square_gain[kind][s], count = worker.square_count[kind][s];
    return gain < 2 * count ? 0 : static_cast<int>(gain / count / 2);
}

// The empty squares a slider reaches from s along the given rays, and the
// squares of the pieces that stop it.
struct reach_sets {
    bitboard reach;
    bitboard blockers;
};

reach_sets slider_reach(int s, const int (&rays)[4], bitboard occ) {
    reach_sets r{0, 0};
    for (int d : rays) {
        const bitboard line = ray[d][s];
        const int blocker = d < 4 ? first_bit(line & occ) : last_bit(line & occ);
        r.reach |= line & (d < 4 ? below_mask[blocker] : above_mask[blocker]);
        r.blockers |= bit[blocker];
    }
    return r;
}

// Reach in one step, squares reached in the second step from those, and
// the pieces met on the way, as counted by the mobility terms.
struct mobility {
    int one;
    int two;
    int white_hits;  // black pieces met
    int black_hits;  // white pieces met
};

mobility slider_mobility(int i, const reach_sets (&sets)[64]) {
    const bitboard first = sets[i].reach;
    bitboard second = 0, met = sets[i].blockers;
    for (bitboard b = first; b; b &= b - 1) {
        const int s = first_bit(b);
        second |= sets[s].reach;
        met |= sets[s].blockers;
    }
    return {count(first), count(second), count(met & black_occ()), count(met & white_occ())};
}

mobility knight_mobility(int i, bitboard empty) {
    const bitboard first = knight_attacks[i] & empty;
    bitboard second = 0, touched = knight_attacks[i];
    for (bitboard b = first; b; b &= b - 1) {
        const int s = first_bit(b);
        second |= knight_attacks[s] & empty;
        touched |= knight_attacks[s];
    }
    return {count(first), count(second), count(touched & black_occ()), count(touched & white_occ())};
}

// Per-square facts every kind's value uses.
struct square_info {
    int i, r, f, rf, ff;
};

square_info info_of(int i) {
    const int r = i >> 3, f = i & 7;
    return {i, r, f, std::min(r, 7 - r), std::min(f, 7 - f)};
}

void pawn_values(const square_info& q) {
    const int i = q.i, r = q.r;
    int white = r == 0 || r == 7 ? 0 : r == 1 ? 12 : r * r + q.ff * q.ff;
    int black = r == 0 || r == 7 ? 0 : r == 6 ? 12 : (7 - r) * (7 - r) + q.ff * q.ff;
    if (!(black_pawns() & white_passed_mask[i])) white += 20 * r;
    if (!(white_pawns() & black_passed_mask[i])) black += 140 - 20 * r;
    // Only the pawns of the side the engine plays (black unless it plays
    // white) are drawn to squares attacking an enemy pawn.
    if (worker.engine_side == played_side::white) {
        if (white_pawn_attacks[i] & black_pawns()) white += 20;
    } else if (black_pawn_attacks[i] & white_pawns()) {
        black += 20;
    }
    wp()[i] = white + (r * worker.ply) / 32 + learned(white_pawn_kind, i);
    bp()[i] = black + ((7 - r) * worker.ply) / 32 + learned(black_pawn_kind, i);
}

void knight_values(const square_info& q, bitboard empty) {
    const int i = q.i;
    const mobility m = knight_mobility(i, empty);
    const int common = m.two + 2 * m.one + 4 * q.rf * q.ff - (q.ff == 0 ? 20 : 0);
    wn()[i] = common + 8 * m.white_hits + 2 * q.r + learned(white_knight_kind, i);
    bn()[i] = common + 8 * m.black_hits + 14 - 2 * q.r + learned(black_knight_kind, i);
}

// Bishops, rooks and queens. The queen value is a quarter of the rook and
// bishop bases of the square together.
void slider_values(const square_info& q, const reach_sets (&diagonal)[64], const reach_sets (&orthogonal)[64]) {
    const int i = q.i, r = q.r;
    const mobility d = slider_mobility(i, diagonal);
    const int common = 2 * d.two + 4 * d.one - (q.rf == 0 ? 10 : 0) + ((diagonal[i].reach & centre) ? 10 : 0);
    const int white_bishop = common + 8 * d.white_hits + 2 * r;
    const int black_bishop = common + 8 * d.black_hits + 14 - 2 * r;
    wb()[i] = white_bishop + learned(white_bishop_kind, i);
    bb()[i] = black_bishop + learned(black_bishop_kind, i);

    const mobility o = slider_mobility(i, orthogonal);
    const bitboard file = file_mask_inner[q.f];
    int white_rook = o.two + 2 * o.one + 4 * o.white_hits;
    if (r <= 1) white_rook += 2 * q.ff;
    if (!(file & white_pawns())) white_rook += 40 - 2 * r;
    if (!(file & black_pawns())) white_rook += 20 - 2 * r;
    int black_rook = o.two + 2 * o.one + 4 * o.black_hits;
    if (r >= 6) black_rook += 2 * q.ff;
    if (!(file & black_pawns())) black_rook += 26 + 2 * r;
    if (!(file & white_pawns())) black_rook += 6 + 2 * r;
    wr()[i] = white_rook / 2 + learned(white_rook_kind, i);
    br()[i] = black_rook / 2 + learned(black_rook_kind, i);

    wq()[i] = (white_rook + white_bishop) / 4 + learned(white_queen_kind, i);
    bq()[i] = (black_rook + black_bishop) / 4 + learned(black_queen_kind, i);
}

// Kings keep to the edges while the enemy has much material and are drawn
// to the centre once it falls below 4200 (its king included).
void king_values(const square_info& q) {
    const int i = q.i, edge = q.rf + q.ff;
    wk()[i] = edge * ((4200 - black_material()) >> 6) + learned(white_king_kind, i);
    bk()[i] = edge * ((4200 - white_material()) >> 6) + learned(black_king_kind, i);
}

// A square no enemy pawn can ever attack, with an enemy pawn ahead on the
// file; better still with no own pawn in between.
void outpost_values(const square_info& q) {
    const int i = q.i, r = q.r;
    if (!(black_pawns() & white_front_attack_span[i]) && (black_pawns() & white_front_span[i])) {
        const int p = first_bit(ray[up_ray][i] & black_pawns());
        if (!(ray[up_ray][i] & below_mask[p] & white_pawns())) {
            wq()[i] += 8, wr()[i] += 6, wb()[i] += 8 + 2 * r, wn()[i] += 12 + 2 * r, wk()[i] += 20 + 4 * r;
        } else {
            wq()[i] += 4, wr()[i] -= 4, wb()[i] += 8 + r, wn()[i] += 12 + r, wk()[i] += 10 + r;
        }
    }
    if (!(white_pawns() & black_front_attack_span[i]) && (white_pawns() & black_front_span[i])) {
        const int p = last_bit(ray[down_ray][i] & white_pawns());
        if (!(ray[down_ray][i] & above_mask[p] & black_pawns())) {
            bq()[i] += 8, br()[i] += 6, bb()[i] += 22 - 2 * r, bn()[i] += 26 - 2 * r, bk()[i] += 48 - 4 * r;
        } else {
            bq()[i] += 4, br()[i] -= 4, bb()[i] += 15 - r, bn()[i] += 19 - r, bk()[i] += 17 - r;
        }
    }
}

// Rooks on the seventh rank and behind it on the eighth, for each side.
void seventh_rank_values(const square_info& q) {
    const int i = q.i;
    if (q.r == 6) wr()[i] += 40;
    if (q.r == 7) wr()[i] += 30;
    if (q.r == 1) br()[i] += 40;
    if (q.r == 0) br()[i] += 30;
}

void square_values() {
    const bitboard occ = white_occ() | black_occ();
    reach_sets diagonal[64], orthogonal[64];
    for (int s = 0; s < 64; ++s) {
        diagonal[s] = slider_reach(s, diagonal_rays, occ);
        orthogonal[s] = slider_reach(s, orthogonal_rays, occ);
    }
    for (int i = 0; i < 64; ++i) {
        const square_info q = info_of(i);
        pawn_values(q);
        knight_values(q, ~occ);
        slider_values(q, diagonal, orthogonal);
        king_values(q);
        outpost_values(q);
        seventh_rank_values(q);
    }
}

// Pieces in front of their own centre pawns block them.
void blocked_centre_pawns() {
    const struct { bitboard pawns; int pawn_sq, blocked_sq; int *bishop, *knight, *rook, *queen; } cases[4] = {
        {white_pawns(), sq::d2, sq::d3, wb(), wn(), wr(), wq()},
        {white_pawns(), sq::e2, sq::e3, wb(), wn(), wr(), wq()},
        {black_pawns(), sq::d7, sq::d6, bb(), bn(), br(), bq()},
        {black_pawns(), sq::e7, sq::e6, bb(), bn(), br(), bq()},
    };
    for (const auto& c : cases) {
        if (!has(c.pawns, c.pawn_sq)) continue;
        c.bishop[c.blocked_sq] -= blocked_pawn_penalty_bishop;
        c.knight[c.blocked_sq] -= blocked_pawn_penalty_knight;
        c.rook[c.blocked_sq] -= blocked_pawn_penalty_rook;
        c.queen[c.blocked_sq] -= blocked_pawn_penalty_queen;
    }
}

// The pawns in front of a king on its home rank keep their places while
// the enemy still has most of its material.
void set_shelter(int* pawn, int s1, int s2, int s3, int t1, int t2, int t3) {
    pawn[s1] = pawn[s2] = pawn[s3] = pawns_at_home_2_7_sq_bonus;
    pawn[t1] = pawn[t2] = pawn[t3] = pawns_at_home_3_6_sq_bonus;
}

void pawn_shelter() {
    constexpr bitboard e1_h1 = 0xf0, a1_e1 = 0x1f;
    constexpr bitboard e8_h8 = e1_h1 << 56, a8_e8 = a1_e1 << 56;
    if (black_material() > 4600) {
        if (white_kings() & e1_h1) set_shelter(wp(), sq::f2, sq::g2, sq::h2, sq::f3, sq::g3, sq::h3);
        if (white_kings() & a1_e1) set_shelter(wp(), sq::a2, sq::b2, sq::c2, sq::a3, sq::b3, sq::c3);
    }
    if (white_material() > 4600) {
        if (black_kings() & e8_h8) set_shelter(bp(), sq::f7, sq::g7, sq::h7, sq::f6, sq::g6, sq::h6);
        if (black_kings() & a8_e8) set_shelter(bp(), sq::a7, sq::b7, sq::c7, sq::a6, sq::b6, sq::c6);
    }
}

// A bishop still at home wants the squares in front of it kept free, and
// with the knight's pawn at home a fianchetto frees it.
struct bishop_home {
    bitboard bishops, pawns;
    int home, near_sq, far_sq;          // the 2-7 and 3-6 squares it needs free
    int knight_pawn, knight_penalty;    // the pawn of the fianchetto, the knight term
    int centre_sq, centre_alt;          // pawns that make the fianchetto worth it
    int fianchetto_pawn, fianchetto_bishop;
    int *pawn, *knight, *bishop, *rook, *queen;
};

void undeveloped_bishop(const bishop_home& h) {
    if (!has(h.bishops, h.home)) return;
    h.queen[h.near_sq] -= blocked_bishop_queen_2_7_sq;
    h.queen[h.far_sq] -= blocked_bishop_queen_3_6_sq;
    h.rook[h.near_sq] -= blocked_bishop_rook_2_7_sq;
    h.rook[h.far_sq] -= blocked_bishop_rook_3_6_sq;
    if (!has(h.pawns, h.knight_pawn)) return;
    h.knight[h.near_sq] -= h.knight_penalty;
    if (!has(h.pawns, h.centre_sq) && !has(h.pawns, h.centre_alt)) return;
    h.pawn[h.fianchetto_pawn] += 20;
    h.bishop[h.fianchetto_bishop] += 20;
    h.pawn[h.centre_sq] -= 10;
}

void undeveloped_bishops() {
    undeveloped_bishop({white_bishops(), white_pawns(), sq::f1, sq::e2, sq::d3, sq::g2, 20, sq::e2, sq::d3,
                        sq::g3, sq::g2, wp(), wn(), wb(), wr(), wq()});
    undeveloped_bishop({white_bishops(), white_pawns(), sq::c1, sq::d2, sq::e3, sq::b2, 10, sq::d2, sq::e3,
                        sq::b3, sq::b2, wp(), wn(), wb(), wr(), wq()});
    undeveloped_bishop({black_bishops(), black_pawns(), sq::f8, sq::e7, sq::d6, sq::g7, 20, sq::e7, sq::d6,
                        sq::g6, sq::g7, bp(), bn(), bb(), br(), bq()});
    undeveloped_bishop({black_bishops(), black_pawns(), sq::c8, sq::d7, sq::e6, sq::b7, 10, sq::d7, sq::e6,
                        sq::b6, sq::b7, bp(), bn(), bb(), br(), bq()});
}

// While the short castling right stands, the king's steps to the side and
// the long-castling squares cost the penalty.
void castling_penalty() {
    const int p = penalty_for_not_castling;
    if (white_piece_set() & (bitboard{1} << white_short_index)) {
        wk()[sq::f1] = wk()[sq::d1] = wk()[sq::e1] - p;
        wk()[sq::g1] -= p, wk()[sq::b1] -= p, wk()[sq::c1] -= p;
    }
    if (black_piece_set() & (bitboard{1} << black_short_index)) {
        bk()[sq::f8] = bk()[sq::d8] = bk()[sq::e8] - p;
        bk()[sq::g8] -= p, bk()[sq::b8] -= p, bk()[sq::c8] -= p;
    }
}

// Centre pawns at home should move; against an enemy centre pawn the
// square facing it is worth taking.
void centre_pawns() {
    if (has(white_pawns(), sq::d2) || has(white_pawns(), sq::e2)) {
        wp()[sq::e2] -= not_moving_centre_pawns_2_7_sq, wp()[sq::d2] -= not_moving_centre_pawns_2_7_sq;
        wp()[sq::e3] -= not_moving_centre_pawns_3_6_sq, wp()[sq::d3] -= not_moving_centre_pawns_3_6_sq;
        if (has(black_pawns(), sq::e5)) wp()[sq::e4] += centre_pawn_bonus;
        if (has(black_pawns(), sq::d5)) wp()[sq::d4] += centre_pawn_bonus;
    }
    if (has(black_pawns(), sq::d7) || has(black_pawns(), sq::e7)) {
        bp()[sq::e7] -= not_moving_centre_pawns_2_7_sq, bp()[sq::d7] -= not_moving_centre_pawns_2_7_sq;
        bp()[sq::e6] -= not_moving_centre_pawns_3_6_sq, bp()[sq::d6] -= not_moving_centre_pawns_3_6_sq;
        if (has(white_pawns(), sq::e4)) bp()[sq::e5] += centre_pawn_bonus;
        if (has(white_pawns(), sq::d4)) bp()[sq::d5] += centre_pawn_bonus;
    }
}

// Early in the game the minor pieces leave their home squares.
void development() {
    if (worker.ply >= 20) return;
    const int n = encourage_knight_bonus, b = encourage_bishop_bonus;
    wn()[sq::g1] -= n, wn()[sq::b1] -= n, bn()[sq::g8] -= n, bn()[sq::b8] -= n;
    wb()[sq::f1] -= b, wb()[sq::c1] -= b, bb()[sq::f8] -= b, bb()[sq::c8] -= b;
}

// The c-pawn's plans by the centre pawns, for white. The first case whose
// pawns stand applies.
void white_c_pawn() {
    constexpr bitboard a1_d1 = 0x0f;
    if (!has(white_pawns(), sq::c2) || (white_kings() & a1_d1)) return;
    const int c = c2_c7_pawn_bonus;
    const bitboard w = white_pawns(), b = black_pawns();
    if (has(w, sq::e2) || has(w, sq::e3)) {
        wn()[sq::c3] += 20 - c, wn()[sq::d2] += c - 30;
        wp()[sq::d2] += 20 - c, wp()[sq::d3] += 20 - c;
        wp()[sq::c2] += 30 - c, wp()[sq::c3] += c - 30, wp()[sq::c4] += c;
    } else if (has(w, sq::d4) && (has(b, sq::d5) || has(b, sq::d6) || has(b, sq::d7))) {
        wn()[sq::c3] += 20 - c;
        if (has(w, sq::b2) || has(w, sq::b3)) {
            wp()[sq::b3] += c - 20, wp()[sq::c3] += c - 30, wp()[sq::c4] += c;
        } else {
            wp()[sq::c2] += 30 - c, wp()[sq::c3] += c;
        }
    } else if (has(w, sq::e4) && (has(b, sq::c5) || has(b, sq::e5))) {
        if (!has(w, sq::d2) && !has(w, sq::d3)) return;
        wp()[sq::c3] += c - 10, wp()[sq::d4] += c - 20;
        wn()[sq::c3] += 20 - c, wn()[sq::d2] += c - 20;
    }
}

// The same for black, with black's own numbers.
void black_c_pawn() {
    constexpr bitboard a8_d8 = bitboard{0x0f} << 56;
    if (!has(black_pawns(), sq::c7) || (black_kings() & a8_d8)) return;
    const int c = c2_c7_pawn_bonus;
    const bitboard w = white_pawns(), b = black_pawns();
    if (has(b, sq::e7) || has(b, sq::e6)) {
        bn()[sq::c6] += 20 - c, bn()[sq::d7] += c - 20;
        bp()[sq::d7] += 20 - c, bp()[sq::d6] += 20 - c;
        bp()[sq::c7] += 34 - c, bp()[sq::c6] += c - 34, bp()[sq::c5] += c;
    } else if (has(b, sq::d5) && (has(w, sq::d2) || has(w, sq::d3) || has(w, sq::d4))) {
        bn()[sq::c6] += 20 - c, bn()[sq::d7] += c - 30;
        if (has(b, sq::b6) || has(b, sq::b7)) {
            bp()[sq::b6] += c - 20, bp()[sq::c6] += c - 30, bp()[sq::c5] += c;
        } else {
            bp()[sq::c7] += 30 - c, bp()[sq::c6] += c - 20;
        }
    } else if (has(b, sq::e5) && (has(w, sq::c4) || has(w, sq::e4))) {
        if (!has(b, sq::d6) && !has(b, sq::d7)) return;
        bp()[sq::c6] += c - 20, bp()[sq::d5] += c - 20;
        bn()[sq::c6] += 20 - c, bn()[sq::d7] += c - 20;
    }
}

// One step further than the fourth (fifth) rank is worth less for the
// c-, d- and e-pawns.
void advanced_centre_pawns() {
    const int d = discourage_pawn_penalty;
    wp()[sq::c5] = wp()[sq::c4] - d, wp()[sq::d5] = wp()[sq::d4] - d + 4, wp()[sq::e5] = wp()[sq::e4] - d + 4;
    bp()[sq::c4] = bp()[sq::c5] - d, bp()[sq::d4] = bp()[sq::d5] - d + 4, bp()[sq::e4] = bp()[sq::e5] - d + 4;
}

void king_corners() {
    const int k = discourage_king_moves;
    wk()[sq::a1] = wk()[sq::b1] - k, wk()[sq::h1] = wk()[sq::g1] - k;
    bk()[sq::a8] = bk()[sq::b8] - k, bk()[sq::h8] = bk()[sq::g8] - k;
}

}  // namespace

void build_root_tables() {
    square_values();
    blocked_centre_pawns();
    pawn_shelter();
    undeveloped_bishops();
    castling_penalty();
    centre_pawns();
    development();
    white_c_pawn();
    black_c_pawn();
    advanced_centre_pawns();
    king_corners();
}

void recompute_sums() {
    for (side_boards& s : worker.sides) {
        s.material = s.pst_sum = 0;
        for (bitboard b = s.occ; b; b &= b - 1) {
            const int square = first_bit(b);
            const piece_rec& p = worker.piece_list[worker.board[square]];
            s.material += p.value;
            s.pst_sum += p.pst[square];
        }
    }
}

}  // namespace kivo
