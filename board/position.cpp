#include "board/position.h"

namespace kivo {

const int kind_value[12] = {100, 320, 340, 550, 1050, 2000, 100, 320, 340, 550, 1050, 2000};

int pst[12][64];
std::uint64_t piece_keys[12][64];
std::uint64_t ep_keys[64];
std::uint64_t castle_keys[4];
std::uint64_t side_key;

move_rec null_move;
side_boards sides[2];
std::int32_t board[64];
piece_rec piece_list[64];
bitboard piece_set[2];
std::uint64_t pos_key;
std::uint64_t pawn_key;

std::int32_t white_short_rook, white_long_rook, black_short_rook, black_long_rook;
std::uint8_t loss_saved_type[6];
bitboard loss_saved_bits[2];

std::int32_t white_to_move;
std::int32_t ply;
ply_rec ply_stack[ply_stack_size];
ply_rec* cur_ply = ply_stack;
move_rec move_area[move_area_size];

std::int32_t setup_board[64];
std::int32_t setup_castling;

}  // namespace kivo
