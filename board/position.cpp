#include "board/position.h"

namespace kivo {

const int kind_value[12] = {100, 320, 340, 550, 1050, 2000, 100, 320, 340, 550, 1050, 2000};

constinit thread_local int pst[12][64];
std::uint64_t piece_keys[12][64];
std::uint64_t ep_keys[64];
std::uint64_t castle_keys[4];
std::uint64_t side_key;

move_rec null_move;
constinit thread_local side_boards sides[2];
constinit thread_local std::int32_t board[64];
constinit thread_local piece_rec piece_list[64];
constinit thread_local bitboard piece_set[2];
constinit thread_local std::uint64_t pos_key;
constinit thread_local std::uint64_t pawn_key;

constinit thread_local std::int32_t castle_rooks[4];
constinit thread_local std::uint8_t loss_saved_type[6];
constinit thread_local bitboard loss_saved_bits[2];

constinit thread_local std::int32_t white_to_move;
constinit thread_local std::int32_t ply;
constinit thread_local ply_rec ply_stack[ply_stack_size];
constinit thread_local ply_rec* cur_ply = nullptr;
constinit thread_local move_rec move_area[move_area_size];

std::int32_t setup_board[64];
std::int32_t setup_castling;

}  // namespace kivo
