#include "board/position.h"

#include <cstring>

#include "board/repetition.h"

namespace kivo {

const int kind_value[12] = {100, 320, 340, 550, 1050, 2000, 100, 320, 340, 550, 1050, 2000};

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

void copy_position(const search_worker& from) {
    std::memcpy(worker.pst, from.pst, sizeof worker.pst);
    copy_array(worker.sides, from.sides);
    copy_array(worker.board, from.board);
    copy_array(worker.piece_list, from.piece_list);
    copy_array(worker.piece_set, from.piece_set);
    worker.pos_key = from.pos_key;
    worker.pawn_key = from.pawn_key;
    copy_array(worker.castle_rooks, from.castle_rooks);
    copy_array(worker.loss_saved_type, from.loss_saved_type);
    copy_array(worker.loss_saved_bits, from.loss_saved_bits);
    worker.white_to_move = from.white_to_move;
    worker.ply = from.ply;
    copy_array(worker.rep_table, from.rep_table);
    for (piece_rec& p : worker.piece_list) p.pst = moved(p.pst, &from.pst[0][0], 12 * 64, &worker.pst[0][0]);
    const std::ptrdiff_t current = from.cur_ply - from.ply_stack;
    for (std::ptrdiff_t i = 0; i <= current; ++i) {
        ply_rec& r = worker.ply_stack[i];
        r = from.ply_stack[i];
        r.list_start = moved(r.list_start, from.move_area, move_area_size, worker.move_area);
        r.list_cur = moved(r.list_cur, from.move_area, move_area_size, worker.move_area);
    }
    // Above the current ply an en-passant square is written only by a
    // double step and cleared again when it is taken back, so a position
    // keeps none there; what this thread's earlier copies (of deeper game
    // plies) or its first use left there is cleared, as a set-up does.
    for (std::ptrdiff_t i = current + 1; i < ply_stack_size; ++i) worker.ply_stack[i].ep_square = no_square;
    worker.cur_ply = worker.ply_stack + current;
}

}  // namespace kivo
