/*
 * Turns moves and the current position into text, and text back into moves, all on the shared
 * worker state. legal_move_list is the base: san_text searches it for rival pieces and for answers
 * to a check, and parse_move_text writes out the legal moves until one matches. san_text reads the
 * board before it makes the move and takes it back afterwards, so the position must be the one the
 * move is played from. position_fen has its castling rights rebuilt from the ply stack.
 */
#include "learn/move_text.h"

#include <cstdio>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "learn/book.h"
#include "movegen/generate.h"

namespace kivo {

namespace {

// Indexed by piece kind, white 0 to 5 and black 6 to 11. SAN passes the folded kind from kind_on
// and so gets capitals for both sides; the FEN passes the full kind.
constexpr char piece_letters[] = "PNBRQKpnbrqk";

bool is_promotion(const move_bytes& m) { return m.type == t_wp7 || m.type == t_bp2; }

char promotion_letter(const move_bytes& m) {
    switch (m.flags & promo_mask) {
        case promo_rook: return 'r';
        case promo_bishop: return 'b';
        case promo_knight: return 'n';
        default: return 'q';
    }
}

// Kind within the side (pawn 0 to king 5) of the piece on sq, or -1.
int kind_on(int sq) {
    if (worker.board[sq] == empty_index) return -1;
    return worker.piece_list[worker.board[sq]].kind % 6;
}

// Squares run from a1 = 0 along the ranks: 28 gives file 28 & 7 = 4, 'e', and rank 28 >> 3 = 3,
// '4'.
char file_char(int sq) { return static_cast<char>('a' + (sq & 7)); }
char rank_char(int sq) { return static_cast<char>('1' + (sq >> 3)); }

}  // namespace

// The result is a vector of its own, so a nested call that refills the move area, as san_text
// makes, does not disturb a caller's loop over it.
std::vector<move_rec> legal_move_list() {
    std::vector<move_rec> moves;
    if (generate_targets() == king_capturable) return moves;
    expand_targets(worker.move_area);
    const move_rec* const end = (worker.cur_ply + 1)->list_start;
    std::vector<move_rec> generated(static_cast<const move_rec*>(worker.move_area), end);
    for (const move_rec& m : generated)
        if (legal_move(m)) moves.push_back(m);
    // The generator lists one move per promotion it searches (queen and
    // knight); the rook and bishop promotions are legal too.
    const std::size_t n = moves.size();
    // Indexes up to the old size, since push_back may move the elements and the added promotions
    // need no visit.
    for (std::size_t i = 0; i < n; ++i) {
        if (!is_promotion(moves[i]) || (moves[i].flags & promo_mask) != promo_queen) continue;
        for (std::uint8_t piece : {promo_rook, promo_bishop}) {
            move_rec extra = moves[i];
            extra.flags = piece;
            bool listed = false;
            for (const move_rec& m : moves) listed |= m.from == extra.from && m.to == extra.to && m.flags == piece;
            if (!listed) moves.push_back(extra);
        }
    }
    return moves;
}

move_bytes playable_move(move_bytes m) {
    m = playable(m);
    if (is_promotion(m) && (m.flags & promo_mask) == 0) m.flags = promo_queen;
    return m;
}

std::string coordinate_text(const move_bytes& m) {
    char text[move_text_size];
    move_to_text(m, text);
    return text;
}

std::string san_text(const move_bytes& move) {
    const move_bytes m = playable_move(move);
    std::string s;
    if (m.type == t_w_short || m.type == t_b_short) {
        s = "O-O";
    } else if (m.type == t_w_long || m.type == t_b_long) {
        s = "O-O-O";
    } else {
        const int kind = kind_on(m.from);
        // An en-passant capture lands on an empty square, so a pawn that changes file counts as
        // capturing too.
        const bool capture = worker.board[m.to] != empty_index || (kind == 0 && (m.from & 7) != (m.to & 7));
        if (kind == 0) {
            if (capture) s += file_char(m.from);
        } else {
            s += piece_letters[kind];
            // Another piece of the same kind that can go to the same square
            // asks for the origin's file, else its rank, else both.
            bool rival = false, same_file = false, same_rank = false;
            for (const move_rec& o : legal_move_list()) {
                if (o.to != m.to || o.from == m.from || kind_on(o.from) != kind) continue;
                rival = true;
                same_file |= (o.from & 7) == (m.from & 7);
                same_rank |= (o.from >> 3) == (m.from >> 3);
            }
            // Knights on b1 and f3 share no file, giving Nbd2; on b1 and b3 they do, giving N1d2.
            // With rivals on both the file and the rank, file and rank are written.
            if (rival && (!same_file || same_rank)) s += file_char(m.from);
            if (rival && same_file) s += rank_char(m.from);
        }
        if (capture) s += 'x';
        s += file_char(m.to);
        s += rank_char(m.to);
        if (is_promotion(m)) {
            s += '=';
            s += static_cast<char>(promotion_letter(m) - 'a' + 'A');
        }
    }
    make_move(m);
    // After make_move the side to move is the opponent. An empty list means mate just because
    // check was tested first; stalemate gets no sign.
    if (in_check(worker.white_to_move)) s += legal_move_list().empty() ? '#' : '+';
    take_back();
    return s;
}

move_bytes parse_move_text(const std::string& text) {
    const std::vector<move_rec> moves = legal_move_list();
    for (const move_rec& m : moves)
        if (coordinate_text(m) == text) return m;
    // The full SAN is compared before its check signs are dropped, so both Nf3+ and Nf3 name a
    // checking move, but Nf3+ does not match a move without check.
    for (const move_rec& m : moves) {
        std::string san = san_text(m);
        if (san == text) return m;
        while (!san.empty() && (san.back() == '+' || san.back() == '#')) san.pop_back();
        if (san == text) return m;
    }
    return null_move;
}

int castling_rights_held() {
    int rights = right_white_short | right_white_long | right_black_short | right_black_long;
    for (int i = 0; i < worker.ply; ++i) {
        // The destination counts as well, so a rook captured on h8 costs Black the short right.
        // Rights are never added back, even if the rook returns home.
        for (const int sq : {worker.ply_stack[i].move.from, worker.ply_stack[i].move.to}) {
            if (sq == sq_e1) rights &= ~(right_white_short | right_white_long);
            if (sq == sq_h1) rights &= ~right_white_short;
            if (sq == sq_a1) rights &= ~right_white_long;
            if (sq == sq_e8) rights &= ~(right_black_short | right_black_long);
            if (sq == sq_h8) rights &= ~right_black_short;
            if (sq == sq_a8) rights &= ~right_black_long;
        }
    }
    return rights;
}

std::string position_fen() {
    std::string s;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int sq = rank * 8 + file;
            if (worker.board[sq] == empty_index) {
                ++empty;
                continue;
            }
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
        s += file_char(ep);
        s += rank_char(ep);
    } else {
        s += '-';
    }
    char counters[32];
    // Plies 0 and 1 are both move 1, ply 2 starts move 2.
    std::snprintf(counters, sizeof counters, " %d %d", worker.cur_ply->fifty, worker.ply / 2 + 1);
    return s + counters;
}

}  // namespace kivo
