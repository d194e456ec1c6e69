/*
 * Turns FEN text into the calling thread's position in two stages, so that refused input changes
 * nothing. read_fen parses into a local fen_setup, castling rights and en-passant squares that do
 * not fit the board are dropped, and is_game_position checks what remains. Only then does
 * apply_setup write the set-up variables and ply 0 and call derive_position, which reads them.
 */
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

// The middle ranks can be left blank, since read_fen presets the squares to empty and does not
// require a rank to reach eight files.
const char start_fen[] = "rnbqkbnr/pppppppp/////PPPPPPPP/RNBQKBNR w KQkq - 0 1";
int move_number_base = 2;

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
// counters are read when present and otherwise taken as 0.
bool read_fen(const char* s, fen_setup& f) {
    for (int& sq : f.squares) sq = empty_kind;
    int rank = 7, file = 0;
    for (; *s && *s != ' '; ++s) {
        if (*s == '/') {
            if (--rank < 0) return false;
            file = 0;
        } else if (*s >= '1' && *s <= '8') {
            file += *s - '0';
            if (file > 8) return false;
        } else {
            const int kind = kind_of_letter(*s);
            if (kind < 0 || file > 7) return false;
            f.squares[rank * 8 + file++] = kind;
        }
    }
    s = skip_spaces(s);
    if (*s != 'w' && *s != 'b') return false;
    f.white_to_move = *s++ == 'w';
    if (*s != ' ') return false;
    s = skip_spaces(s);
    if (*s == '-') {
        ++s;
    } else {
        for (; *s && *s != ' '; ++s) {
            const char* p = std::strchr("KQkq", *s);
            if (!p) return false;
            f.castling |= 1 << (p - "KQkq");
        }
    }
    if (*s != ' ') return false;
    s = skip_spaces(s);
    if (*s == '-') {
        ++s;
    } else {
        if (s[0] < 'a' || s[0] > 'h' || s[1] < '1' || s[1] > '8') return false;
        f.ep_square = (s[0] - 'a') + 8 * (s[1] - '1');
        s += 2;
    }
    if (*s != ' ' && *s != '\0') return false;
    s = skip_spaces(s);
    // Clamping after each digit keeps the product from overflowing however long the number is. The
    // move number that may follow is not read.
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s)
        f.fifty = std::min(max_fifty, f.fifty * 10 + (*s - '0'));
    return true;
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
// and the side that has just moved not in check.
bool is_game_position(const fen_setup& f) {
    bitboard pieces[2][6] = {};
    int kings[2] = {0, 0}, others[2] = {0, 0};
    for (int sq = 0; sq < 64; ++sq) {
        const int kind = f.squares[sq];
        if (kind == empty_kind) continue;
        const int side = kind < 6;
        if (kind % 6 == 0 && (sq < 8 || sq >= 56)) return false;
        (kind % 6 == 5 ? kings : others)[side] += 1;
        pieces[side][kind % 6] |= bit[sq];
    }
    // One king a side also guarantees that first_bit below finds a king. The limit of 23 matches
    // the list slots ahead of each king, 0..22 and 32..54.
    if (kings[0] != 1 || kings[1] != 1 || others[0] > 23 || others[1] > 23) return false;
    bitboard occ = 0;
    for (int k = 0; k < 6; ++k) occ |= pieces[0][k] | pieces[1][k];
    const int mover = f.white_to_move;
    // The local bitboards are used because worker still holds the previous position at this point.
    return !square_attacked(pieces[mover], occ, mover, first_bit(pieces[!mover][5]));
}

void apply_setup(const fen_setup& f) {
    worker.ply = 0;
    worker.cur_ply = worker.ply_stack;
    worker.cur_ply->list_start = worker.move_area;
    std::memcpy(setup_board, f.squares, sizeof setup_board);
    setup_castling = f.castling;
    worker.white_to_move = f.white_to_move;
    // Either way the prompt starts at move 1: (0 + 2) / 2 with white to move, (0 + 3) / 2 with
    // black. In the second case the next ply gives (1 + 3) / 2 = 2.
    move_number_base = f.white_to_move ? 2 : 3;
    worker.cur_ply->ep_square = f.ep_square;
    worker.cur_ply->fifty = f.fifty;
    // Has to come last, as it reads setup_board, setup_castling and, through cur_ply, the
    // en-passant square.
    derive_position();
}

}  // namespace

int parse_fen(const char* fen) {
    char text[256];
    // Text beyond 255 characters is cut off, and the next line ends it at the first line break.
    std::snprintf(text, sizeof text, "%s", fen);
    text[std::strcspn(text, "\r\n")] = '\0';
    fen_setup f;
    if (!read_fen(skip_spaces(text), f)) return 0;
    drop_impossible_rights(f);
    drop_impossible_ep(f);
    if (!is_game_position(f)) return 0;
    apply_setup(f);
    return 1;
}

}  // namespace kivo
