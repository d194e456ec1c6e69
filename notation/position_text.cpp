/*
 * Writes the current position as a FEN from the board, the side to move and the current ply's
 * state. Castling rights are rebuilt by running the moves on the ply stack through
 * castling_rights_after, so the stack must reach back to the standard start.
 */
#include "notation/position_text.h"

#include <cstdio>

#include "board/position.h"

namespace kivo {

int castling_rights_after(int rights, int sq) {
    switch (sq) {
        case sq_e1: return rights & ~(right_white_short | right_white_long);
        case sq_h1: return rights & ~right_white_short;
        case sq_a1: return rights & ~right_white_long;
        case sq_e8: return rights & ~(right_black_short | right_black_long);
        case sq_h8: return rights & ~right_black_short;
        case sq_a8: return rights & ~right_black_long;
        default: return rights;
    }
}

int castling_rights_held() {
    int rights = all_castling_rights;
    // Both squares count: a rook capturing from h1 to h8 turns 15 into 14 and then 10, ending the
    // short right of both sides. Rights are only cleared, so a rook that returns home regains
    // nothing.
    for (int i = 0; i < worker.ply; ++i)
        rights = castling_rights_after(castling_rights_after(rights, worker.ply_stack[i].move.from), worker.ply_stack[i].move.to);
    return rights;
}

std::string position_fen() {
    static constexpr char piece_letters[] = "PNBRQKpnbrqk";
    std::string s;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int sq = rank * 8 + file;
            if (worker.board[sq] == empty_index) {
                ++empty;
                continue;
            }
            // A pending run of empty squares is written before the piece: a lone pawn on e4 gives
            // 4P3.
            if (empty) s += static_cast<char>('0' + empty);
            empty = 0;
            s += piece_letters[worker.piece_list[worker.board[sq]].kind];
        }
        if (empty) s += static_cast<char>('0' + empty);
        if (rank) s += '/';
    }
    s += worker.white_to_move ? " w " : " b ";
    const int rights = castling_rights_held();
    if (rights & right_white_short) s += 'K';
    if (rights & right_white_long) s += 'Q';
    if (rights & right_black_short) s += 'k';
    if (rights & right_black_long) s += 'q';
    if (!rights) s += '-';
    s += ' ';
    const int ep = worker.cur_ply->ep_square;
    if (ep != no_square) {
        s += static_cast<char>('a' + (ep & 7));
        s += static_cast<char>('1' + (ep >> 3));
    } else {
        s += '-';
    }
    char counters[32];
    // Two plies share one move number: plies 0 and 1 give 1, ply 2 gives 2.
    std::snprintf(counters, sizeof counters, " %d %d", worker.cur_ply->fifty, worker.ply / 2 + 1);
    return s + counters;
}

}  // namespace kivo
