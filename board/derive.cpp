/*
 * Rebuilds the worker's position from board_setup and the current ply's en-passant square.
 * derive_position first resets everything that place_piece adds to, then walks the kinds in order
 * and gives each piece found the next piece-list index. place_piece enters it in the list, board,
 * bitboards, sums and keys, and claim_castling_rook attaches a granted right. The bit and key
 * tables must be filled beforehand, since bitboards and hash keys are built from them.
 */
#include "board/derive.h"

#include "board/repetition.h"
#include "board/tables.h"

namespace kivo {

board_setup_state board_setup;

namespace {

// The zeros stand at the two pawn kinds, whose type depends on the rank and comes from pawn_type.
constexpr int piece_type_of_kind[12] = {0, t_wn, t_wb, t_wr, t_wq, t_wk, 0, t_bn, t_bb, t_br, t_bq, t_bk};

// The code rises as the pawn advances: on e5 (square 36) a white pawn gets 3, t_wp5, and a black
// one 17, t_bp5.
int pawn_type(int kind, int sq) {
    if (kind == white_pawn_kind) return sq < 16 ? 0 : sq < 24 ? 1 : sq < 32 ? 2 : sq < 40 ? 3 : sq < 48 ? 4 : 5;
    return sq > 47 ? 15 : sq > 39 ? 16 : sq > 31 ? 17 : sq > 23 ? 18 : sq > 15 ? 19 : 20;
}

// A rook on a castling corner whose right the set-up grants carries it.
void claim_castling_rook(int kind, int sq, int index) {
    struct corner { int kind, sq, flag, piece_bit, key, rook; };
    const corner corners[4] = {
        {white_rook_kind, sq_h1, 1, white_short_index, 0, castle_white_short},
        {white_rook_kind, sq_a1, 2, white_long_index, 1, castle_white_long},
        {black_rook_kind, sq_h8, 4, black_short_index, 2, castle_black_short},
        {black_rook_kind, sq_a8, 8, black_long_index, 3, castle_black_long},
    };
    for (const corner& c : corners)
        if (c.kind == kind && c.sq == sq && (board_setup.castling & c.flag)) {
            worker.castle_rooks[c.rook] = index;
            // This is the castling pseudo-piece's bit, not the rook's own; without a granted right
            // the pseudo-piece has a record but stays out of the set.
            worker.piece_set[kind < 6] |= bitboard{1} << c.piece_bit;
            worker.pos_key ^= castle_keys[c.key];
        }
}

void place_piece(int kind, int sq, int index) {
    piece_rec& p = worker.piece_list[index];
    p.kind = kind;
    p.value = kind_value[kind];
    p.square = sq;
    p.pst = worker.pst[kind];
    p.keys = piece_keys[kind];
    const bool pawn = kind == white_pawn_kind || kind == black_pawn_kind;
    p.type = pawn ? pawn_type(kind, sq) : piece_type_of_kind[kind];
    worker.pos_key ^= piece_keys[kind][sq];
    if (pawn) worker.pawn_key ^= piece_keys[kind][sq];
    side_boards& s = worker.sides[kind < 6];
    s.pieces[kind % 6] |= bit[sq];
    s.count[kind % 6] += 1;
    claim_castling_rook(kind, sq, index);
    worker.board[sq] = index;
    worker.piece_set[kind < 6] |= bitboard{1} << index;
    s.occ |= bit[sq];
    s.material += p.value;
}

// A king_kind of -1 keeps the kind, pst and keys that the reset in derive_position left.
void set_pseudo_piece(int index, int type, int square, int king_kind) {
    piece_rec& p = worker.piece_list[index];
    p.type = type;
    p.square = square;
    if (king_kind >= 0) {
        p.kind = king_kind;
        p.pst = worker.pst[king_kind];
        p.keys = piece_keys[king_kind];
    }
}

}  // namespace

void derive_position() {
    rep_clear();
    board_setup.resign_threshold = default_resign_threshold;
    // Ply 0 is skipped because its en-passant square is input, hashed into pos_key below.
    for (int p = 1; p < ply_stack_size; ++p) worker.ply_stack[p].ep_square = no_square;
    for (side_boards& s : worker.sides) s = {};
    worker.piece_set[0] = worker.piece_set[1] = 0;
    worker.pawn_key = 0;
    const int ep = worker.cur_ply->ep_square;
    worker.pos_key = ep != no_square ? ep_keys[ep] : 0;
    for (std::int32_t& b : worker.board) b = empty_index;
    for (piece_rec& p : worker.piece_list) p = {t_empty, 0, 0, 0, worker.pst[0], piece_keys[0]};

    int index = 0;
    for (int kind = 0; kind < 12; ++kind) {
        for (int sq = 0; sq < 64; ++sq)
            if (board_setup.squares[sq] == kind) place_piece(kind, sq, index++);
        // Kings have fixed indices, so the counter jumps: 15 other white pieces take 0 to 14, the
        // king 23, and Black starts at 32. A 24th other piece would push the king off its index.
        if (kind == white_queen_kind && index < white_king_index) index = white_king_index;
        if (kind == white_king_kind && index < black_first_index) index = black_first_index;
        if (kind == black_queen_kind && index < black_king_index) index = black_king_index;
    }

    white_piece_set() |= bitboard{1} << white_sentinel_index;
    black_piece_set() |= bitboard{1} << black_sentinel_index;
    set_pseudo_piece(white_sentinel_index, t_w_sentinel, 0, -1);
    set_pseudo_piece(white_short_index, t_w_short, sq_e1, white_king_kind);
    set_pseudo_piece(white_long_index, t_w_long, sq_e1, white_king_kind);
    set_pseudo_piece(black_sentinel_index, t_b_sentinel, 0, -1);
    set_pseudo_piece(black_short_index, t_b_short, sq_e8, black_king_kind);
    set_pseudo_piece(black_long_index, t_b_long, sq_e8, black_king_kind);
    worker.piece_list[empty_index].type = t_empty;
    worker.piece_list[empty_index].value = 0;
}

}  // namespace kivo

