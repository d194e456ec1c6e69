/*
 * Plays a move by updating the calling thread's position in place. make_move saves both keys and
 * the move on the current ply, picks a helper by type code, and only afterwards flips the side and
 * advances cur_ply. The helpers therefore record the move and its victim on cur_ply and put the
 * new fifty count and en-passant square on next. Each capturing helper reads the victim before
 * overwriting its board entry, then lets remove_victim take it out of the other side's sums.
 */
#include "board/make_move.h"

#include "board/move_rules.h"
#include "board/tables.h"

namespace kivo {

namespace {

void remove_victim(int v, int sq, ply_rec* next) {
    const piece_rec& p = worker.piece_list[v];
    // A king is not removable: it stays in the sums, and captured keeps the empty_index that
    // make_move stored.
    if (!removable_type(p.type)) return;
    side_boards& s = worker.sides[v < black_first_index];
    const int k = p.kind % 6;
    s.count[k] -= 1;
    s.pieces[k] ^= bit[sq];
    s.occ ^= bit[sq];
    worker.piece_set[v < black_first_index] &= ~(bitboard{1} << v);
    s.material -= p.value;
    worker.pos_key ^= p.keys[sq];
    if (k == 0) worker.pawn_key ^= p.keys[sq];
    s.pst_sum -= p.pst[sq];
    // The list entry itself keeps its kind, square and value, so the index is enough to find the
    // piece again.
    worker.cur_ply->captured = v;
    next->fifty = 0;
}

template <bool white>
void make_pawn_move(int from, int to, int type, ply_rec* next) {
    side_boards& s = worker.sides[white];
    const int idx = worker.board[from];
    piece_rec& p = worker.piece_list[idx];
    const bool double_step = white ? (type == t_wp2 && to > 23) : (type == t_bp7 && to < 40);
    // Pawn types count ranks: e2e4 turns type 0 into 2 (t_wp4), e2e3 into 1. A capture from rank 2
    // lands no higher than 23, so it is not mistaken for a double step.
    p.type = type + 1 + double_step;
    p.square = to;
    const bitboard change = bit[from] | bit[to];
    s.occ ^= change;
    s.pieces[0] ^= change;
    const std::uint64_t k = p.keys[from] ^ p.keys[to];
    worker.pos_key ^= k;
    worker.pawn_key ^= k;
    s.pst_sum += p.pst[to] - p.pst[from];
    next->fifty = 0;
    int victim = worker.board[to], capture_sq = to;
    if (double_step) {
        const int skipped = white ? to - 8 : to + 8;
        // Only a double step writes this field; other moves rely on the plies above the current
        // one already holding no_square.
        next->ep_square = skipped;
        worker.pos_key ^= ep_keys[skipped];
    } else if (type == (white ? t_wp5 : t_bp4) && to == worker.cur_ply->ep_square) {
        // The victim stands behind the target: a white pawn taking on d6 (43) removes the pawn on
        // d5 (35). That square is emptied separately, since the code below overwrites only from
        // and to. The changed types on the victim and the recorded move mark the capture as en
        // passant.
        capture_sq = white ? to - 8 : to + 8;
        victim = worker.board[capture_sq];
        worker.piece_list[victim].type = white ? t_bp_ep : t_wp_ep;
        worker.board[capture_sq] = empty_index;
        worker.cur_ply->move.type = white ? t_wp_ep : t_bp_ep;
    }
    worker.board[from] = empty_index;
    worker.board[to] = idx;
    if (victim != empty_index) remove_victim(victim, capture_sq, next);
}

template <bool white>
void make_promotion(int from, int to, std::uint8_t flags, ply_rec* next) {
    side_boards& s = worker.sides[white];
    const int idx = worker.board[from];
    piece_rec& p = worker.piece_list[idx];
    p.square = to;
    s.occ ^= bit[from] | bit[to];
    s.pieces[0] ^= bit[from];
    s.count[0] -= 1;
    // The pawn's key and table value must come out while p still points at the pawn tables, which
    // are replaced further down.
    worker.pos_key ^= p.keys[from];
    worker.pawn_key ^= p.keys[from];
    s.pst_sum -= p.pst[from];
    next->fifty = 0;
    worker.cur_ply->move.flags = flags;
    const int choice = flags & promo_mask;
    const int k = choice == promo_rook ? 3 : choice == promo_bishop ? 2 : choice == promo_knight ? 1 : 4;
    const int kind = white ? k : k + 6;
    s.pieces[k] |= bit[to];
    // The pawn's 100 leaves with it, so a new queen adds 1050 - 100 = 950.
    s.material += kind_value[kind] - 100;
    // Piece types follow the order of the kinds: a white queen, k = 4, gets 7 + 4 - 1 = 10, which
    // is t_wq.
    p.type = (white ? t_wn : t_bn) + k - 1;
    p.kind = kind;
    p.value = kind_value[kind];
    p.pst = worker.pst[kind];
    p.keys = piece_keys[kind];
    s.count[k] += 1;
    worker.pos_key ^= p.keys[to];
    s.pst_sum += p.pst[to];
    const int victim = worker.board[to];
    worker.board[from] = empty_index;
    worker.board[to] = idx;
    if (victim != empty_index) remove_victim(victim, to, next);
}

template <bool white>
void make_piece_move(int from, int to, ply_rec* next) {
    side_boards& s = worker.sides[white];
    const int idx = worker.board[from];
    piece_rec& p = worker.piece_list[idx];
    p.square = to;
    const bitboard change = bit[from] | bit[to];
    s.occ ^= change;
    s.pieces[p.kind % 6] ^= change;
    worker.pos_key ^= p.keys[from] ^ p.keys[to];
    s.pst_sum += p.pst[to] - p.pst[from];
    // Must precede remove_victim, which sets the count back to 0 on a capture.
    next->fifty = worker.cur_ply->fifty + 1;
    const int victim = worker.board[to];
    worker.board[from] = empty_index;
    worker.board[to] = idx;
    if (victim != empty_index) remove_victim(victim, to, next);
}

void make_castling(const castling_move& c, ply_rec* next) {
    side_boards& s = worker.sides[c.side];
    const int r = worker.castle_rooks[c.rook];
    piece_rec& king = worker.piece_list[c.king_index];
    piece_rec& rook = worker.piece_list[r];
    worker.board[c.king_from] = worker.board[c.rook_from] = empty_index;
    worker.board[c.king_to] = c.king_index;
    worker.board[c.rook_to] = r;
    king.square = c.king_to;
    rook.square = c.rook_to;
    s.occ ^= bit[c.king_from] | bit[c.king_to] | bit[c.rook_from] | bit[c.rook_to];
    s.pieces[3] ^= bit[c.rook_from] | bit[c.rook_to];
    s.pieces[5] = bit[c.king_to];
    // Records which of the two rights were still held, before the next line clears both.
    worker.loss_saved_bits[c.side] = worker.piece_set[c.side] & c.rights;
    worker.piece_set[c.side] &= ~c.rights;
    worker.pos_key ^= castle_keys[c.key];
    // The bonus, 40 for short and 0 for long castling, becomes part of pst_sum, so undoing the
    // move has to subtract it as well.
    s.pst_sum += king.pst[c.king_to] - king.pst[c.king_from] + rook.pst[c.rook_to] - rook.pst[c.rook_from] + c.bonus;
    next->fifty = 0;
}

}  // namespace

void make_move(const move_bytes& m) {
    ply_rec* const next = worker.cur_ply + 1;
    worker.cur_ply->saved_pos_key = worker.pos_key;
    worker.cur_ply->saved_pawn_key = worker.pawn_key;
    worker.cur_ply->move = {m.from, m.to, m.type, 0};
    worker.cur_ply->captured = empty_index;
    switch (m.type) {
        // En-passant captures arrive as t_wp5 or t_bp4; make_pawn_move writes their own codes into
        // the recorded move afterwards.
        case t_wp2: case t_wp3: case t_wp4: case t_wp5: case t_wp6:
            make_pawn_move<true>(m.from, m.to, m.type, next); break;
        case t_bp7: case t_bp6: case t_bp5: case t_bp4: case t_bp3:
            make_pawn_move<false>(m.from, m.to, m.type, next); break;
        case t_wp7: make_promotion<true>(m.from, m.to, m.flags, next); break;
        case t_bp2: make_promotion<false>(m.from, m.to, m.flags, next); break;
        case t_wn: case t_wb: case t_wr: case t_wq: case t_wk:
            make_piece_move<true>(m.from, m.to, next); break;
        case t_bn: case t_bb: case t_br: case t_bq: case t_bk:
            make_piece_move<false>(m.from, m.to, next); break;
        case t_w_short: make_castling(castlings[0], next); break;
        case t_w_long: make_castling(castlings[1], next); break;
        case t_b_short: make_castling(castlings[2], next); break;
        case t_b_long: make_castling(castlings[3], next); break;
        default: next->list_start = worker.cur_ply->list_start; break;  // the null move
    }
    ++worker.ply;
    // Both keys change with the side, so the same pawns give a different pawn_key after a null
    // move.
    worker.pos_key ^= side_key;
    worker.pawn_key ^= side_key;
    worker.white_to_move ^= 1;
    worker.cur_ply = next;
}

}  // namespace kivo
