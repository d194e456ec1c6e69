/*
 * Generates moves in two stages. The first visits each piece of the side to move, stores its
 * target squares in the current ply and gathers the attack union, stopping at the sentinel if the
 * enemy king is attacked. The second turns those sets into scored records, so it must follow a
 * first stage that returned 0 on the same ply. Castling rights are pieces in the same set; the
 * first stage removes a lost one, which keeps the second from reading its stale targets.
 */
#include "movegen/generate.h"

#include "board/attacks.h"
#include "board/tables.h"

namespace kivo {

namespace {

constexpr int bishop_dirs[4] = {0, 2, 4, 6};
constexpr int rook_dirs[4] = {1, 3, 5, 7};

// Squares a slider reaches along one ray, up to and including the blocker.
inline bitboard ray_reach(int d, int sq, bitboard all) {
    // Rays 0 to 3 are cut at their lowest blocker, 4 to 7 at their highest. An open ray scans an
    // empty set, and the mask for that result must keep the whole ray.
    const bitboard r = ray[d][sq];
    if (d < 4) return r & upto_mask[first_bit(r & all)];
    return r & from_mask[last_bit(r & all)];
}

template <int N>
inline bitboard slider_reach(const int (&dirs)[N], int sq, bitboard all) {
    bitboard a = 0;
    for (int d : dirs) a |= ray_reach(d, sq, all);
    return a;
}

// Writes a right-loss code over the type byte of the move `back` plies
// below the current one, when that ply exists.
void mark_right_loss(int back, int code) {
    if (worker.ply < back) return;
    move_bytes& m = worker.ply_stack[worker.ply - back].move;
    // Each code has its own slot, counted from loss_white_king, which must be the lowest code. One
    // move can be marked twice: after a rook goes from a1 to a8 and captures there, black's
    // generation marks it for a8, then white's next one marks it for a1 and saves the a8 code as
    // its type.
    worker.loss_saved_type[code - loss_white_king] = m.type;
    m.type = static_cast<std::uint8_t>(code);
}

struct castling_right {
    int side, piece_index, king_home, corner, target, king_code, rook_code;
    int rook;  // index in castle_rooks
    // The two conditions differ on the long side: b1 or b8 must be empty for the rook to pass, but
    // may be attacked, because the king never crosses it.
    bitboard must_be_empty;
    int attacked[3];
};

// The switch in generate_side picks these entries by fixed index, so their order must stay short
// then long, white then black.
const castling_right castling_rights[4] = {
    {1, white_short_index, sq_e1, sq_h1, sq_g1, loss_white_king, loss_white_h1, castle_white_short,
     (1ull << sq_f1) | (1ull << sq_g1), {sq_e1, sq_f1, sq_g1}},
    {1, white_long_index, sq_e1, sq_a1, sq_c1, loss_white_king, loss_white_a1, castle_white_long,
     (1ull << sq_b1) | (1ull << sq_c1) | (1ull << sq_d1), {sq_e1, sq_d1, sq_c1}},
    {0, black_short_index, sq_e8, sq_h8, sq_g8, loss_black_king, loss_black_h8, castle_black_short,
     (1ull << sq_f8) | (1ull << sq_g8), {sq_e8, sq_f8, sq_g8}},
    {0, black_long_index, sq_e8, sq_a8, sq_c8, loss_black_king, loss_black_a8, castle_black_long,
     (1ull << sq_b8) | (1ull << sq_c8) | (1ull << sq_d8), {sq_e8, sq_d8, sq_c8}},
};

// A castling piece: withdraws its right when the king or rook has gone
// (marking the move that must give it back), else decides whether the
// castling move is possible now. Returns the bits to drop from the visit.
bitboard visit_castling(const castling_right& c, bitboard all) {
    const int king_index = c.side ? white_king_index : black_king_index;
    if (worker.board[c.king_home] != king_index) {
        // Only rights still held are saved, so one lost earlier is not recorded again with this
        // loss.
        const bitboard rights = worker.piece_set[c.side] &
            ((bitboard{1} << (c.side ? white_short_index : black_short_index)) |
             (bitboard{1} << (c.side ? white_long_index : black_long_index)));
        worker.piece_set[c.side] &= ~rights;
        worker.loss_saved_bits[c.side] = rights;
        mark_right_loss(2, c.king_code);
        // The caller's visit was copied before piece_set changed. Without dropping these bits the
        // other castling piece would come here too, find no rights left and overwrite
        // loss_saved_bits with 0.
        return rights;
    }
    if (worker.board[c.corner] != worker.castle_rooks[c.rook]) {
        worker.piece_set[c.side] &= ~(bitboard{1} << c.piece_index);
        // An empty corner means the rook left with this side's own last move, two plies down. Any
        // other piece there points to the opponent's last move, one ply down, typically a capture
        // of the rook.
        mark_right_loss(worker.board[c.corner] == empty_index ? 2 : 1, c.rook_code);
        return 0;
    }
    bitboard& target = worker.cur_ply->target_set[c.piece_index];
    // Clearing first keeps a target from an earlier generation at this ply from surviving the
    // early returns.
    target = 0;
    if (all & c.must_be_empty) return 0;
    for (int sq : c.attacked)
        if (is_attacked(!c.side, sq)) return 0;
    target = bit[c.target];
    return 0;
}

template <bool white>
int generate_side() {
    const side_boards& own = worker.sides[white];
    const side_boards& enemy = worker.sides[!white];
    const bitboard all = own.occ | enemy.occ;
    const bitboard empty = ~all;
    const bitboard* const pawn_attacks = white ? white_pawn_attacks : black_pawn_attacks;
    const bitboard* const pawn_advance = white ? white_pawn_advance : black_pawn_advance;
    ply_rec& P = *worker.cur_ply;
    bitboard au = 0;
    bitboard visit = worker.piece_set[white];
    while (visit) {
        const int i = first_bit(visit);
        visit &= visit - 1;
        const piece_rec& p = worker.piece_list[i];
        const int sq = p.square;
        bitboard a;
        switch (p.type) {
            case t_wp2: case t_bp7: {
                const bitboard adv = pawn_advance[sq];
                // The mask stops a double step at the first blocker and excludes it: from e2, a
                // piece on e3 leaves nothing, one on e4 leaves e3. Black's pawns move down, so
                // they use the highest blocker.
                const bitboard steps_ok = white ? adv & below_mask[first_bit(adv & all)]
                                                : adv & above_mask[last_bit(adv & all)];
                P.target_set[i] = steps_ok | (pawn_attacks[sq] & enemy.occ);
                au |= pawn_attacks[sq];
                break;
            }
            case t_wp3: case t_wp4: case t_wp6: case t_wp7:
            case t_bp6: case t_bp5: case t_bp3: case t_bp2:
                P.target_set[i] = (pawn_advance[sq] & empty) | (pawn_attacks[sq] & enemy.occ);
                au |= pawn_attacks[sq];
                break;
            case t_wp5: case t_bp4:
                P.target_set[i] = (pawn_advance[sq] & empty) |
                                  (pawn_attacks[sq] & (enemy.occ | bit[P.ep_square]));
                au |= pawn_attacks[sq];
                break;
            case t_wn: case t_bn:
                // Own pieces are removed from the targets only; they stay in the union, which
                // marks them as defended.
                P.target_set[i] = knight_attacks[sq] & ~own.occ;
                au |= knight_attacks[sq];
                break;
            case t_wb: case t_bb:
                a = slider_reach(bishop_dirs, sq, all);
                P.target_set[i] = a & ~own.occ;
                au |= a;
                break;
            case t_wr: case t_br:
                a = slider_reach(rook_dirs, sq, all);
                P.target_set[i] = a & ~own.occ;
                au |= a;
                break;
            case t_wq: case t_bq:
                a = slider_reach(bishop_dirs, sq, all) | slider_reach(rook_dirs, sq, all);
                P.target_set[i] = a & ~own.occ;
                au |= a;
                break;
            case t_wk: case t_bk:
                P.target_set[i] = king_attacks[sq] & ~own.occ;
                au |= king_attacks[sq];
                break;
            case t_w_sentinel: case t_b_sentinel:
                P.attack_union = au;
                if (au & enemy.pieces[5]) return king_capturable;
                break;
            case t_w_short: visit &= ~visit_castling(castling_rights[0], all); break;
            case t_w_long: visit &= ~visit_castling(castling_rights[1], all); break;
            case t_b_short: visit &= ~visit_castling(castling_rights[2], all); break;
            case t_b_long: visit &= ~visit_castling(castling_rights[3], all); break;
            default: break;  // a pawn taken en passant has no moves
        }
    }
    P.attack_union = au;
    return 0;
}

}  // namespace

int generate_targets() { return worker.white_to_move ? generate_side<true>() : generate_side<false>(); }

void expand_targets(move_rec* list) {
    const ply_rec& P = *worker.cur_ply;
    const bool has_below = worker.ply > 0;
    const bitboard opponent_attacks = has_below ? (worker.cur_ply - 1)->attack_union : 0;
    const int opponent_to = has_below ? (worker.cur_ply - 1)->move.to : no_square;
    const int sentinel = worker.white_to_move ? white_sentinel_index : black_sentinel_index;
    // The sentinel gets no target set and must be skipped. Castling pieces stay in, so castling
    // becomes a record like any other, told apart by its type.
    bitboard visit = worker.piece_set[worker.white_to_move] & ~(bitboard{1} << sentinel);
    move_rec* out = list;
    while (visit) {
        const int i = first_bit(visit);
        visit &= visit - 1;
        const piece_rec& p = worker.piece_list[i];
        const bool promotes = p.type == t_wp7 || p.type == t_bp2;
        bitboard targets = P.target_set[i];
        while (targets) {
            const int t = first_bit(targets);
            targets &= targets - 1;
            int score = p.pst[t] - p.pst[p.square] + worker.piece_list[worker.board[t]].value;
            // With a square gain of 20 and a victim worth 300 the score is 320; a mover worth 500
            // drops it to 70 on an attacked square. The opponent's landing square is exempt, as
            // its attacker may be the piece now on it.
            if ((opponent_attacks & bit[t]) && t != opponent_to) score -= p.value / 2;
            move_rec m;
            m.from = static_cast<std::uint8_t>(p.square);
            m.to = static_cast<std::uint8_t>(t);
            m.type = static_cast<std::uint8_t>(p.type);
            if (promotes) {
                m.flags = promo_queen;
                m.score = score + 950;
                *out++ = m;
                m.flags = promo_knight;
                m.score = score + 220;
            } else {
                m.score = score;
            }
            *out++ = m;
        }
    }
    (worker.cur_ply + 1)->list_start = out;
}

}  // namespace kivo
