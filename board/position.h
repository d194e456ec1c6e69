// The position: squares, bitboards, type codes, the board and piece list
// with its per-side piece sets, the per-side bitboards, counts and score
// sums, the two hash keys, the ply stack and the move area. Everything here
// is changed in place by make_move, take_back and the generator's castling
// withdrawals, and by derive_position at set-up. Each search thread has its
// own position, in its search_worker (board/worker.h; the main thread's is
// the game's); the random keys it is hashed with are start-up tables
// (board/tables.h). The accessors below name parts of the calling thread's.
#pragma once

#include <cstdint>

#include "board/worker.h"


namespace kivo {

constexpr int no_square = 64;

// Squares named where the rules need fixed ones.
enum : int {
    sq_a1 = 0, sq_b1, sq_c1, sq_d1, sq_e1, sq_f1, sq_g1, sq_h1,
    sq_a8 = 56, sq_b8, sq_c8, sq_d8, sq_e8, sq_f8, sq_g8, sq_h8,
};

// Piece kinds, the index of every per-kind table.
enum : int {
    white_pawn_kind, white_knight_kind, white_bishop_kind, white_rook_kind,
    white_queen_kind, white_king_kind,
    black_pawn_kind, black_knight_kind, black_bishop_kind, black_rook_kind,
    black_queen_kind, black_king_kind,
};
constexpr int empty_kind = 30;  // set-up board entry of an empty square

// Type codes of pieces and moves.
enum : int {
    t_wp2 = 0, t_wp3, t_wp4, t_wp5, t_wp6, t_wp7, t_wp_ep,
    t_wn = 7, t_wb, t_wr, t_wq, t_wk, t_w_sentinel, t_w_short, t_w_long,
    t_bp7 = 15, t_bp6, t_bp5, t_bp4, t_bp3, t_bp2, t_bp_ep,
    t_bn = 22, t_bb, t_br, t_bq, t_bk, t_b_sentinel, t_b_short, t_b_long,
    t_empty = 30,  // type of the empty entry and of the null move
    // right-loss codes written over the type byte of a move already made
    loss_white_king = 31, loss_white_h1, loss_white_a1,
    loss_black_king, loss_black_h8, loss_black_a8,
};

// Piece-list indices with a fixed meaning.
enum : int {
    white_king_index = 23, white_sentinel_index = 25,
    white_short_index = 26, white_long_index = 27,
    empty_index = 31,
    black_first_index = 32, black_king_index = 55, black_sentinel_index = 57,
    black_short_index = 58, black_long_index = 59,
};

// Promotion choice in the flags of a promoting move.
constexpr std::uint8_t promo_mask = 0x78;
constexpr std::uint8_t promo_queen = 0x08;
constexpr std::uint8_t promo_rook = 0x10;
constexpr std::uint8_t promo_bishop = 0x20;
constexpr std::uint8_t promo_knight = 0x40;

// A pawn's move to the last rank, whose flags hold the promotion choice.
constexpr bool is_promotion(const move_bytes& m) { return m.type == t_wp7 || m.type == t_bp2; }

extern const int kind_value[12];

// The move that passes the turn: no squares, the empty type.
inline constexpr move_bytes null_move{0, 0, t_empty, 0};

inline bitboard& white_occ() { return worker.sides[1].occ; }
inline bitboard& white_pawns() { return worker.sides[1].pieces[0]; }
inline bitboard& white_knights() { return worker.sides[1].pieces[1]; }
inline bitboard& white_bishops() { return worker.sides[1].pieces[2]; }
inline bitboard& white_rooks() { return worker.sides[1].pieces[3]; }
inline bitboard& white_queens() { return worker.sides[1].pieces[4]; }
inline bitboard& white_kings() { return worker.sides[1].pieces[5]; }
inline std::int32_t& white_pawn_count() { return worker.sides[1].count[0]; }
inline std::int32_t& white_knight_count() { return worker.sides[1].count[1]; }
inline std::int32_t& white_bishop_count() { return worker.sides[1].count[2]; }
inline std::int32_t& white_rook_count() { return worker.sides[1].count[3]; }
inline std::int32_t& white_queen_count() { return worker.sides[1].count[4]; }
inline std::int32_t& white_king_count() { return worker.sides[1].count[5]; }
inline std::int32_t& white_material() { return worker.sides[1].material; }
inline std::int32_t& white_pst_sum() { return worker.sides[1].pst_sum; }
inline bitboard& black_occ() { return worker.sides[0].occ; }
inline bitboard& black_pawns() { return worker.sides[0].pieces[0]; }
inline bitboard& black_knights() { return worker.sides[0].pieces[1]; }
inline bitboard& black_bishops() { return worker.sides[0].pieces[2]; }
inline bitboard& black_rooks() { return worker.sides[0].pieces[3]; }
inline bitboard& black_queens() { return worker.sides[0].pieces[4]; }
inline bitboard& black_kings() { return worker.sides[0].pieces[5]; }
inline std::int32_t& black_pawn_count() { return worker.sides[0].count[0]; }
inline std::int32_t& black_knight_count() { return worker.sides[0].count[1]; }
inline std::int32_t& black_bishop_count() { return worker.sides[0].count[2]; }
inline std::int32_t& black_rook_count() { return worker.sides[0].count[3]; }
inline std::int32_t& black_queen_count() { return worker.sides[0].count[4]; }
inline std::int32_t& black_king_count() { return worker.sides[0].count[5]; }
inline std::int32_t& black_material() { return worker.sides[0].material; }
inline std::int32_t& black_pst_sum() { return worker.sides[0].pst_sum; }
inline bitboard& white_piece_set() { return worker.piece_set[1]; }
inline bitboard& black_piece_set() { return worker.piece_set[0]; }

// Castling bookkeeping: the rooks that carry the rights and the global
// registers that take back uses to undo a lazy right withdrawal.
// The piece-list indices of the four castling rooks, by castling: white
// short, white long, black short, black long.
enum : int { castle_white_short, castle_white_long, castle_black_short, castle_black_long };
inline std::int32_t& white_short_rook() { return worker.castle_rooks[castle_white_short]; }
inline std::int32_t& white_long_rook() { return worker.castle_rooks[castle_white_long]; }
inline std::int32_t& black_short_rook() { return worker.castle_rooks[castle_black_short]; }
inline std::int32_t& black_long_rook() { return worker.castle_rooks[castle_black_long]; }

// Makes the calling thread's position a copy of another thread's (which
// must not change meanwhile): the board, pieces, keys and castling state,
// the ply records from the first to the current one, and the repetition
// table; the records above the current one hold no en-passant square, as
// in any position. Pointers into the other thread's move area and
// piece-square tables are moved to the caller's own.
void copy_position(const search_worker& from);

}  // namespace kivo
