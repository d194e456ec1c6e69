#include "board/fen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/attacks.h"
#include "board/derive.h"
#include "board/make_move.h"
#include "board/repetition.h"
#include "board/tables.h"

namespace kivo {

const char start_fen[] = "rnbqkbnr/pppppppp/////PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

// A position read from a FEN, held apart until it is found sound.
struct fen_setup {
    int squares[64];
    int castling = 0;
    int white_to_move = 1;
    int ep_square = no_square;
    int fifty = 0;
};

constexpr int max_fifty = 9999;

int kind_of_letter(char c) {
    const char* letters = "PNBRQKpnbrqk";
    const char* p = std::strchr(letters, c);
    // strchr also finds the terminator, so testing c keeps a zero character from becoming kind 12.
    return c && p ? static_cast<int>(p - letters) : -1;
}

const char* skip_spaces(const char* s) {
    while (*s == ' ') ++s;
    return s;
}

// Placement, side, castling and en passant must be well formed; the
// counters are read when present and otherwise taken as 0. Returns why a
// FEN is refused, naming its field, or nullptr when it is well formed.
const char* read_fen(const char* s, fen_setup& f) {
    for (int& sq : f.squares) sq = empty_kind;
    if (*s == '\0') return "no FEN";
    int rank = 7, file = 0;
    for (; *s && *s != ' '; ++s) {
        if (*s == '/') {
            if (--rank < 0) return "field 1, the pieces: more than 8 ranks";
            file = 0;
        } else if (*s >= '1' && *s <= '8') {
            file += *s - '0';
            if (file > 8) return "field 1, the pieces: a rank of more than 8 squares";
        } else {
            const int kind = kind_of_letter(*s);
            if (kind < 0) return "field 1, the pieces: a letter that is no piece (PNBRQK, pnbrqk) and no count of empty squares (1-8)";
            if (file > 7) return "field 1, the pieces: a rank of more than 8 squares";
            f.squares[rank * 8 + file++] = kind;
        }
    }
    s = skip_spaces(s);
    if (*s == '\0') return "field 2, the side to move: missing (w or b)";
    if (*s != 'w' && *s != 'b') return "field 2, the side to move: not w or b";
    f.white_to_move = *s++ == 'w';
    if (*s != ' ' && *s != '\0') return "field 2, the side to move: not w or b";
    s = skip_spaces(s);
    if (*s == '\0') return "field 3, castling: missing (- or K, Q, k, q)";
    if (*s == '-') {
        ++s;
    } else {
        for (; *s && *s != ' '; ++s) {
            const char* p = std::strchr("KQkq", *s);
            if (!p) return "field 3, castling: not - or the letters K, Q, k, q";
            f.castling |= 1 << (p - "KQkq");
        }
    }
    if (*s != ' ') return "field 4, en passant: missing (- or a square such as e3)";
    s = skip_spaces(s);
    if (*s == '-') {
        ++s;
    } else {
        if (s[0] < 'a' || s[0] > 'h' || s[1] < '1' || s[1] > '8') return "field 4, en passant: not - or a square such as e3";
        f.ep_square = (s[0] - 'a') + 8 * (s[1] - '1');
        s += 2;
    }
    if (*s != ' ' && *s != '\0') return "field 4, en passant: not - or a square such as e3";
    s = skip_spaces(s);
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s)
        f.fifty = std::min(max_fifty, f.fifty * 10 + (*s - '0'));
    return nullptr;
}

void drop_impossible_rights(fen_setup& f) {
    struct home { int flag, king_sq, king_kind, rook_sq, rook_kind; };
    const home homes[4] = {
        {1, sq_e1, white_king_kind, sq_h1, white_rook_kind},
        {2, sq_e1, white_king_kind, sq_a1, white_rook_kind},
        {4, sq_e8, black_king_kind, sq_h8, black_rook_kind},
        {8, sq_e8, black_king_kind, sq_a8, black_rook_kind},
    };
    // Both king and rook must be at home, because derivation looks at the rook alone when it
    // grants a right.
    for (const home& h : homes)
        if (f.squares[h.king_sq] != h.king_kind || f.squares[h.rook_sq] != h.rook_kind) f.castling &= ~h.flag;
}

// The en-passant square must lie behind a pawn of the side that just moved,
// which has just stepped over it from its starting square.
void drop_impossible_ep(fen_setup& f) {
    const int e = f.ep_square;
    if (e == no_square) return;
    // With white to move, e6 (44) is kept only if a black pawn is on e5 (36) and both e6 and e7
    // (52) are empty. Whether a pawn can capture there is not tested.
    const bool ok = f.white_to_move
        ? (e >> 3) == 5 && f.squares[e - 8] == black_pawn_kind && f.squares[e] == empty_kind && f.squares[e + 8] == empty_kind
        : (e >> 3) == 2 && f.squares[e + 8] == white_pawn_kind && f.squares[e] == empty_kind && f.squares[e - 8] == empty_kind;
    if (!ok) f.ep_square = no_square;
}

// One king and at most 23 other pieces a side, no pawn on rank 1 or 8,
// and the side that has just moved not in check. Returns why a position is
// none of a game, or nullptr.
const char* game_position_fault(const fen_setup& f) {
    bitboard pieces[2][6] = {};
    int kings[2] = {0, 0}, others[2] = {0, 0};
    for (int sq = 0; sq < 64; ++sq) {
        const int kind = f.squares[sq];
        if (kind == empty_kind) continue;
        const int side = kind < 6;
        if (kind % 6 == 0 && (sq < 8 || sq >= 56)) return "field 1, the pieces: a pawn on rank 1 or 8";
        (kind % 6 == 5 ? kings : others)[side] += 1;
        pieces[side][kind % 6] |= bit[sq];
    }
    if (kings[1] != 1) return kings[1] ? "field 1, the pieces: more than one white king" : "field 1, the pieces: no white king";
    if (kings[0] != 1) return kings[0] ? "field 1, the pieces: more than one black king" : "field 1, the pieces: no black king";
    if (others[0] > 23 || others[1] > 23) return "field 1, the pieces: more than 24 pieces of one side";
    bitboard occ = 0;
    for (int k = 0; k < 6; ++k) occ |= pieces[0][k] | pieces[1][k];
    const int mover = f.white_to_move;
    if (square_attacked(pieces[mover], occ, mover, first_bit(pieces[!mover][5])))
        return "field 2, the side to move: the other side's king is in check";
    return nullptr;
}

void apply_setup(const fen_setup& f) {
    worker.ply = 0;
    worker.cur_ply = worker.ply_stack;
    worker.cur_ply->list_start = worker.move_area;
    std::memcpy(board_setup.squares, f.squares, sizeof board_setup.squares);
    board_setup.castling = f.castling;
    worker.white_to_move = f.white_to_move;
    board_setup.move_number_base = f.white_to_move ? 2 : 3;
    worker.cur_ply->ep_square = f.ep_square;
    worker.cur_ply->fifty = f.fifty;
    derive_position();
}


// The set-up of a FEN as parse_fen reads it, or why it is refused.
const char* read_setup(const char* fen, fen_setup& f) {
    char text[256];
    std::snprintf(text, sizeof text, "%s", fen);
    text[std::strcspn(text, "\r\n")] = '\0';
    if (const char* fault = read_fen(skip_spaces(text), f)) return fault;
    drop_impossible_rights(f);
    drop_impossible_ep(f);
    return game_position_fault(f);
}

}  // namespace

int parse_fen(const char* fen) {
    fen_setup f;
    if (read_setup(fen, f)) return 0;
    apply_setup(f);
    return 1;
}

const char* fen_refusal(const char* fen) {
    fen_setup f;
    return read_setup(fen, f);
}

}  // namespace kivo
