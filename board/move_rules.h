// Rules that make_move and take_back share: which victims a capture takes
// off the board, and the fixed squares, rook and key of each castling.
#pragma once

#include "board/position.h"

namespace kivo {

// Victim types that a capture takes off the board: pawns (also one taken en
// passant), knights, bishops, rooks and queens of either side.
constexpr bool removable_type(int t) { return t <= 10 || (t >= 15 && t <= 25); }

// Castling: fixed squares for king and rook, the rook that carries the
// right, and only the used right's key in pos_key.
struct castling_move {
    int side, king_index, king_from, king_to, rook_from, rook_to, key, bonus;
    int rook;  // index in castle_rooks
    bitboard rights;
};

// White short, white long, black short, black long.
inline constexpr castling_move castlings[4] = {
    {1, white_king_index, sq_e1, sq_g1, sq_h1, sq_f1, 0, 40, castle_white_short,
     (bitboard{1} << white_short_index) | (bitboard{1} << white_long_index)},
    {1, white_king_index, sq_e1, sq_c1, sq_a1, sq_d1, 1, 0, castle_white_long,
     (bitboard{1} << white_short_index) | (bitboard{1} << white_long_index)},
    {0, black_king_index, sq_e8, sq_g8, sq_h8, sq_f8, 2, 40, castle_black_short,
     (bitboard{1} << black_short_index) | (bitboard{1} << black_long_index)},
    {0, black_king_index, sq_e8, sq_c8, sq_a8, sq_d8, 3, 0, castle_black_long,
     (bitboard{1} << black_short_index) | (bitboard{1} << black_long_index)},
};

}  // namespace kivo
