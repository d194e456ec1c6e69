/*
 * Undoes the last move from its ply record and the state of the pieces. take_back returns to the
 * ply the move was made from and copies the mover to its origin, where the helpers look it up
 * through board[from]. It then peels castling-right codes off the move type, dispatches on the
 * genuine type and puts a victim back last. Bitboards and sums are reversed step by step, while
 * both hash keys are copied from the record.
 */
#include "board/make_move.h"

#include "board/move_rules.h"
#include "board/tables.h"

namespace kivo {

namespace {

// The piece record's own square is not written here, so it must still hold the victim's square
// from before the capture.
void restore_victim(int v, int sq) {
    piece_rec& p = worker.piece_list[v];
    const bool white = v < black_first_index;
    side_boards& s = worker.sides[white];
    const int k = p.kind % 6;
    worker.board[sq] = v;
    s.count[k] += 1;
    s.pieces[k] |= bit[sq];
    s.occ |= bit[sq];
    worker.piece_set[white] |= bitboard{1} << v;
    s.material += p.value;
    s.pst_sum += p.pst[sq];
}

void undo_capture(const ply_rec& P) {
    // captured must index the piece list even when nothing was taken: the type found there
    // decides, and one that is not removable just empties the destination.
    const int v = P.captured;
    const int t = worker.piece_list[v].type;
    if (t == t_wp_ep) {
        // A pawn taken en passant does not stand on the destination: when a black pawn captured
        // onto 20, the white one returns to 28. Its type carried the en passant mark and has to be
        // reset too.
        worker.piece_list[v].type = t_wp4;
        worker.board[P.move.to] = empty_index;
        restore_victim(v, P.move.to + 8);
    } else if (t == t_bp_ep) {
        worker.piece_list[v].type = t_bp5;
        worker.board[P.move.to] = empty_index;
        restore_victim(v, P.move.to - 8);
    } else if (removable_type(t)) {
        restore_victim(v, P.move.to);
    } else {
        worker.board[P.move.to] = empty_index;
    }
}

// Removes the right-loss codes stacked on the move and gives the withdrawn
// castling pieces back; returns the move's genuine type.
int undo_right_losses(ply_rec& P) {
    // Codes can be stacked: if loss_black_h8 saved loss_white_h1 and that saved t_wr, the loop
    // restores both bits and returns t_wr. The codes must stay consecutive, as they index the
    // saved types.
    for (;;) {
        const int t = P.move.type;
        switch (t) {
            case loss_white_king: white_piece_set() |= worker.loss_saved_bits[1]; break;
            case loss_white_h1: white_piece_set() |= bitboard{1} << white_short_index; break;
            case loss_white_a1: white_piece_set() |= bitboard{1} << white_long_index; break;
            case loss_black_king: black_piece_set() |= worker.loss_saved_bits[0]; break;
            case loss_black_h8: black_piece_set() |= bitboard{1} << black_short_index; break;
            case loss_black_a8: black_piece_set() |= bitboard{1} << black_long_index; break;
            default: return t;
        }
        P.move.type = worker.loss_saved_type[t - loss_white_king];
    }
}

template <bool white>
void undo_pawn_move(const ply_rec& P, int type) {
    side_boards& s = worker.sides[white];
    const int from = P.move.from, to = P.move.to;
    piece_rec& p = worker.piece_list[worker.board[from]];
    const bitboard change = bit[from] | bit[to];
    s.pieces[0] ^= change;
    s.occ ^= change;
    p.square = from;
    p.type = type;
    s.pst_sum += p.pst[from] - p.pst[to];
    // A single step from the second rank lands on 16 to 23, so to > 23 means a double step. Its en
    // passant square is cleared in the ply just left, now ply + 1 because take_back has already
    // lowered ply.
    if (white ? (type == t_wp2 && to > 23) : (type == t_bp7 && to < 40))
        worker.ply_stack[worker.ply + 1].ep_square = no_square;
}

template <bool white>
void undo_promotion(const ply_rec& P) {
    side_boards& s = worker.sides[white];
    const int from = P.move.from, to = P.move.to;
    piece_rec& p = worker.piece_list[worker.board[from]];
    const int k = p.kind % 6;
    const int pawn_kind = white ? white_pawn_kind : black_pawn_kind;
    // The promoted piece's share must come out while p still holds its kind, value and pst; only
    // then do the fields become a pawn's again.
    s.pieces[k] ^= bit[to];
    s.count[k] -= 1;
    s.material -= p.value - 100;
    s.pst_sum -= p.pst[to];
    s.pieces[0] |= bit[from];
    s.occ ^= bit[to] | bit[from];
    s.count[0] += 1;
    p.square = from;
    p.type = white ? t_wp7 : t_bp2;
    p.kind = pawn_kind;
    p.value = 100;
    p.pst = worker.pst[pawn_kind];
    p.keys = piece_keys[pawn_kind];
    s.pst_sum += p.pst[from];
}

template <bool white>
void undo_piece_move(const ply_rec& P) {
    side_boards& s = worker.sides[white];
    const int from = P.move.from, to = P.move.to;
    piece_rec& p = worker.piece_list[worker.board[from]];
    const bitboard change = bit[from] | bit[to];
    s.pieces[p.kind % 6] ^= change;
    s.occ ^= change;
    p.square = from;
    s.pst_sum += p.pst[from] - p.pst[to];
}

void undo_castling(const castling_move& c) {
    side_boards& s = worker.sides[c.side];
    const int r = worker.castle_rooks[c.rook];
    piece_rec& king = worker.piece_list[c.king_index];
    piece_rec& rook = worker.piece_list[r];
    worker.board[c.king_from] = c.king_index;
    worker.board[c.rook_from] = r;
    worker.board[c.king_to] = worker.board[c.rook_to] = empty_index;
    king.square = c.king_from;
    rook.square = c.rook_from;
    s.pieces[3] ^= bit[c.rook_from] | bit[c.rook_to];
    // The XOR works because the four squares are distinct: both origins turn on and both targets
    // off.
    s.occ ^= bit[c.king_from] | bit[c.king_to] | bit[c.rook_from] | bit[c.rook_to];
    s.pieces[5] = bit[c.king_from];
    worker.piece_set[c.side] |= worker.loss_saved_bits[c.side];
    s.pst_sum -= king.pst[c.king_to] - king.pst[c.king_from] + rook.pst[c.rook_to] - rook.pst[c.rook_from] + c.bonus;
}

}  // namespace

void take_back() {
    worker.white_to_move ^= 1;
    --worker.ply;
    --worker.cur_ply;
    ply_rec& P = *worker.cur_ply;
    // Must precede undo_capture, which overwrites the destination. With from and to both 0, as in
    // null_move, it changes nothing.
    worker.board[P.move.from] = worker.board[P.move.to];
    const int type = undo_right_losses(P);
    switch (type) {
        case t_wp2: case t_wp3: case t_wp4: case t_wp5: case t_wp6:
            undo_pawn_move<true>(P, type); break;
        case t_bp7: case t_bp6: case t_bp5: case t_bp4: case t_bp3:
            undo_pawn_move<false>(P, type); break;
        case t_wp_ep: undo_pawn_move<true>(P, t_wp5); break;
        case t_bp_ep: undo_pawn_move<false>(P, t_bp4); break;
        case t_wp7: undo_promotion<true>(P); break;
        case t_bp2: undo_promotion<false>(P); break;
        case t_wn: case t_wb: case t_wr: case t_wq: case t_wk:
            undo_piece_move<true>(P); break;
        case t_bn: case t_bb: case t_br: case t_bq: case t_bk:
            undo_piece_move<false>(P); break;
        case t_w_short: undo_castling(castlings[0]); break;
        case t_w_long: undo_castling(castlings[1]); break;
        case t_b_short: undo_castling(castlings[2]); break;
        case t_b_long: undo_castling(castlings[3]); break;
        default: break;  // the null move
    }
    // Castling empties its own target squares and a null move captures nothing, so neither goes
    // through undo_capture.
    if (type != t_empty && type != t_w_short && type != t_w_long && type != t_b_short && type != t_b_long)
        undo_capture(P);
    worker.pos_key = P.saved_pos_key;
    worker.pawn_key = P.saved_pawn_key;
}

}  // namespace kivo
