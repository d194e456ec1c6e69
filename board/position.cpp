#include "board/position.h"

#include <cstring>

#include "board/repetition.h"

namespace kivo {

const int kind_value[12] = {100, 320, 340, 550, 1050, 2000, 100, 320, 340, 550, 1050, 2000};

KIVO_PER_THREAD int pst[12][64];
std::uint64_t piece_keys[12][64];
std::uint64_t ep_keys[64];
std::uint64_t castle_keys[4];
std::uint64_t side_key;

move_rec null_move;
KIVO_PER_THREAD side_boards sides[2]{};
KIVO_PER_THREAD std::int32_t board[64];
KIVO_PER_THREAD piece_rec piece_list[64]{};
KIVO_PER_THREAD bitboard piece_set[2];
KIVO_PER_THREAD std::uint64_t pos_key;
KIVO_PER_THREAD std::uint64_t pawn_key;

KIVO_PER_THREAD std::int32_t castle_rooks[4];
KIVO_PER_THREAD std::uint8_t loss_saved_type[6];
KIVO_PER_THREAD bitboard loss_saved_bits[2];

KIVO_PER_THREAD std::int32_t white_to_move;
KIVO_PER_THREAD std::int32_t ply;
KIVO_PER_THREAD ply_rec ply_stack[ply_stack_size]{};
KIVO_PER_THREAD ply_rec* cur_ply = nullptr;
KIVO_PER_THREAD move_rec move_area[move_area_size]{};

std::int32_t setup_board[64];
std::int32_t setup_castling;

position_view own_position() {
    return {pst, sides, board, piece_list, piece_set, &pos_key, &pawn_key, castle_rooks, loss_saved_type,
            loss_saved_bits, &white_to_move, &ply, ply_stack, cur_ply, move_area, rep_table};
}

namespace {

template <typename T, std::size_t N>
void copy_array(T (&to)[N], const T* from) {
    std::memcpy(to, from, sizeof to);
}

// A pointer into another thread's array, moved to the same place in ours.
template <typename T>
T* moved(T* p, const T* their_base, std::size_t n, T* our_base) {
    if (p >= their_base && p < their_base + n) return our_base + (p - their_base);
    return p;
}

}  // namespace

void copy_position(const position_view& from) {
    std::memcpy(pst, from.pst, sizeof pst);
    copy_array(sides, from.sides);
    copy_array(board, from.board);
    copy_array(piece_list, from.piece_list);
    copy_array(piece_set, from.piece_set);
    pos_key = *from.pos_key;
    pawn_key = *from.pawn_key;
    copy_array(castle_rooks, from.castle_rooks);
    copy_array(loss_saved_type, from.loss_saved_type);
    copy_array(loss_saved_bits, from.loss_saved_bits);
    white_to_move = *from.white_to_move;
    ply = *from.ply;
    copy_array(rep_table, from.rep_table);
    for (piece_rec& p : piece_list) p.pst = moved(p.pst, &from.pst[0][0], 12 * 64, &pst[0][0]);
    const std::ptrdiff_t current = from.cur_ply - from.ply_stack;
    for (std::ptrdiff_t i = 0; i <= current; ++i) {
        ply_rec& r = ply_stack[i];
        r = from.ply_stack[i];
        r.list_start = moved(r.list_start, from.move_area, move_area_size, move_area);
        r.list_cur = moved(r.list_cur, from.move_area, move_area_size, move_area);
    }
    // Above the current ply an en-passant square is written only by a
    // double step and cleared again when it is taken back, so a position
    // keeps none there; what this thread's earlier copies (of deeper game
    // plies) or its first use left there is cleared, as a set-up does.
    for (std::ptrdiff_t i = current + 1; i < ply_stack_size; ++i) ply_stack[i].ep_square = no_square;
    cur_ply = ply_stack + current;
}

}  // namespace kivo
