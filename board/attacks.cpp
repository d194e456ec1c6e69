/*
 * Answers attack and move questions by starting from the target square and looking outward, with
 * tables for pawns, knights and kings and a nearest-piece lookup for sliders. square_attacked
 * works on any placement handed in; is_attacked feeds it the calling thread's position, and
 * in_check and the castling test build on that. validate_move compares a stored move with the
 * board, then passes it to the pawn, castling, step or slider test. Nothing here changes the
 * position.
 */
#include "board/attacks.h"

#include "board/tables.h"

namespace kivo {

namespace {

// Does a slider standing on one of the candidate squares see sq?
bool slider_hits(int sq, bitboard candidates, bitboard occ) {
    while (candidates) {
        const int p = first_bit(candidates);
        candidates &= candidates - 1;
        // Looking from sq toward p, the first piece met must be p itself; a nearer piece of either
        // colour hides it.
        if (nearest_on_line(line_between(sq, p), sq, occ) == p) return true;
    }
    return false;
}

bool path_clear(int from, int to, bitboard occ) {
    // The line runs from the destination back to the mover, so a piece on the destination, such as
    // one to be captured, is not taken for a blocker.
    const dir_entry& d = line_between(to, from);
    return d.ray && nearest_on_line(d, to, occ) == from;
}

int owner_of_type(int type) { return type < 15 ? 1 : 0; }

bool pawn_move_valid(const move_bytes& m, bool white, bitboard occ) {
    const int f = m.from, t = m.to;
    const side_boards& enemy = worker.sides[!white];
    if (white) {
        // Only advance squares below the first blocker are open: with a piece on e4 (28), a pawn
        // on e2 can still reach e3 (20).
        const int b = first_bit(white_pawn_advance[f] & occ);
        if (white_pawn_advance[f] & below_mask[b] & bit[t]) return true;
        if (!(white_pawn_attacks[f] & bit[t])) return false;
    } else {
        const int b = last_bit(black_pawn_advance[f] & occ);
        if (black_pawn_advance[f] & above_mask[b] & bit[t]) return true;
        if (!(black_pawn_attacks[f] & bit[t])) return false;
    }
    // A diagonal step needs an enemy piece or the current en-passant square. no_square (64) cannot
    // match, as validate_move has limited both squares to 0..63.
    const bool target = (enemy.occ & bit[t]) || t == worker.cur_ply->ep_square;
    return target && !(enemy.pieces[5] & bit[t]);
}

struct castling_rule {
    int piece_index, king_home, corner, rook_kind;
    bitboard must_be_empty;
    int attacked[3];
};

const castling_rule castling_rules[4] = {
    {white_short_index, sq_e1, sq_h1, 3, (1ull << sq_f1) | (1ull << sq_g1), {sq_e1, sq_f1, sq_g1}},
    {white_long_index, sq_e1, sq_a1, 3, (1ull << sq_b1) | (1ull << sq_c1) | (1ull << sq_d1), {sq_e1, sq_d1, sq_c1}},
    {black_short_index, sq_e8, sq_h8, 3, (1ull << sq_f8) | (1ull << sq_g8), {sq_e8, sq_f8, sq_g8}},
    {black_long_index, sq_e8, sq_a8, 3, (1ull << sq_b8) | (1ull << sq_c8) | (1ull << sq_d8), {sq_e8, sq_d8, sq_c8}},
};

// The record must name the king's own step: make move castles by the
// type alone, and take back restores the two squares the record names.
bool castling_valid(const castling_rule& c, const move_bytes& m, bool white, bitboard occ) {
    if (m.from != c.king_home || m.to != c.attacked[2]) return false;
    if (worker.white_to_move != white) return false;
    if (!(worker.piece_set[white] & (bitboard{1} << c.piece_index))) return false;
    const side_boards& own = worker.sides[white];
    if (!(own.pieces[5] & bit[c.king_home]) || !(own.pieces[c.rook_kind] & bit[c.corner])) return false;
    // On the long side b1 or b8 must be empty but may be attacked, since the king does not cross
    // it.
    if (occ & c.must_be_empty) return false;
    for (int sq : c.attacked)
        if (is_attacked(!white, sq)) return false;
    return true;
}

}  // namespace

int square_attacked(const bitboard a[6], bitboard occ, int white_side, int sq) {
    // Pawn attacks are looked up in reverse: white pawns that hit e4 (28) stand on d3 (19) and f3
    // (21), the squares a black pawn on e4 attacks.
    const bitboard pawn_sources = white_side ? black_pawn_attacks[sq] : white_pawn_attacks[sq];
    if (pawn_sources & a[0]) return 1;
    if (knight_attacks[sq] & a[1]) return 1;
    if (king_attacks[sq] & a[5]) return 1;
    if (slider_hits(sq, (a[2] | a[4]) & bishop_attacks[sq], occ)) return 1;
    if (slider_hits(sq, (a[3] | a[4]) & rook_attacks[sq], occ)) return 1;
    return 0;
}

int is_attacked(int white_side, int sq) {
    return square_attacked(worker.sides[white_side != 0].pieces, white_occ() | black_occ(), white_side, sq);
}

int in_check(int white_side) {
    if (white_side) return is_attacked(0, first_bit(white_kings()));
    return is_attacked(1, first_bit(black_kings()));
}

int validate_move(const move_bytes& m) {
    const int y = m.type;
    const bitboard occ = white_occ() | black_occ();
    switch (y) {
        case t_w_short: return castling_valid(castling_rules[0], m, true, occ);
        case t_w_long: return castling_valid(castling_rules[1], m, true, occ);
        case t_b_short: return castling_valid(castling_rules[2], m, false, occ);
        case t_b_long: return castling_valid(castling_rules[3], m, false, occ);
        default: break;
    }
    if (y >= t_empty || y == t_w_sentinel || y == t_b_sentinel) return 0;
    if (m.from > 63 || m.to > 63) return 0;
    // An empty from square gives t_empty here and fails, so a move stored for another position is
    // refused once its piece is gone.
    if (worker.piece_list[worker.board[m.from]].type != y) return 0;
    const bool white = owner_of_type(y) == 1;
    if (worker.white_to_move != white) return 0;
    if (y <= t_wp_ep || (y >= t_bp7 && y <= t_bp_ep)) return pawn_move_valid(m, white, occ);
    const side_boards& own = worker.sides[white];
    const side_boards& enemy = worker.sides[!white];
    if ((own.occ | enemy.pieces[5]) & bit[m.to]) return 0;
    switch (y) {
        case t_wn: case t_bn: return (knight_attacks[m.from] & bit[m.to]) != 0;
        case t_wk: case t_bk: return (king_attacks[m.from] & bit[m.to]) != 0;
        default: return path_clear(m.from, m.to, occ);
    }
}

}  // namespace kivo
