#include "notation/san.h"

#include <cstring>

#include "board/attacks.h"
#include "board/make_move.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "notation/legal_moves.h"

namespace kivo {

namespace {

constexpr char piece_letters[] = "PNBRQK";

// Kind within the side (pawn 0 to king 5) of the piece on sq, or -1.
int kind_on(int sq) {
    if (worker.board[sq] == empty_index) return -1;
    return worker.piece_list[worker.board[sq]].kind % 6;
}

char file_char(int sq) { return static_cast<char>('a' + (sq & 7)); }
char rank_char(int sq) { return static_cast<char>('1' + (sq >> 3)); }

// What a SAN text names, read without the position: the moving piece's
// kind within its side, the destination, the origin's file and rank when
// given (-1 when not), and the promotion flags named (-1 when none).
struct san_fields {
    int kind = 0;
    int dest = 0;
    int origin_file = -1, origin_rank = -1;
    int promotion = -1;
};

std::uint8_t promotion_flags(char letter) {
    switch (letter) {
        case 'R': case 'r': return promo_rook;
        case 'B': case 'b': return promo_bishop;
        case 'N': case 'n': return promo_knight;
        default: return 0;  // queen
    }
}

bool is_file(char c) { return c >= 'a' && c <= 'h'; }
bool is_rank(char c) { return c >= '1' && c <= '8'; }

// False when the text is no SAN.
bool read_fields(const char* t, san_fields& f) {
    // kinds of the piece letters B, K, N, P, Q, R
    static const int kind_of_letter[26] = {
        -1, 2, -1, -1, -1, -1, -1, -1, -1, -1, 5, -1, -1, 1, -1, 0, 4, 3, -1, -1, -1, -1, -1, -1, -1, -1};
    if (std::strncmp(t, "O-O-O", 5) == 0 || std::strncmp(t, "0-0-0", 5) == 0) {
        f.kind = white_king_kind;
        f.dest = worker.white_to_move ? sq_c1 : sq_c8;
        return true;
    }
    if (std::strncmp(t, "O-O", 3) == 0 || std::strncmp(t, "0-0", 3) == 0) {
        f.kind = white_king_kind;
        f.dest = worker.white_to_move ? sq_g1 : sq_g8;
        return true;
    }
    const char* p = t;
    if (*p >= 'B' && *p <= 'Y') {
        f.kind = kind_of_letter[*p++ - 'A'];
        if (f.kind < 0) return false;
    } else if (!is_file(*p)) {
        return false;
    }
    // The origin: a rank, a file (before the x or the destination's file),
    // or, for a piece, a square before the x or the destination.
    if (is_rank(*p)) {
        f.origin_rank = *p++ - '1';
    } else if (f.kind != white_pawn_kind && is_file(p[0]) && is_rank(p[1]) &&
               (p[2] == 'x' || (is_file(p[2]) && is_rank(p[3])))) {
        f.origin_file = p[0] - 'a';
        f.origin_rank = p[1] - '1';
        p += 2;
    } else if (is_file(p[0]) && p[1] >= 'a' && p[1] <= 'x') {
        f.origin_file = *p++ - 'a';
    }
    if (*p == 'x') ++p;
    f.dest = square_of_text(p);
    if (f.dest < 0) return false;
    p += 2;
    // The promotion piece, with or without '='; check signs may follow.
    if (*p == '=') ++p;
    if (*p != '\0' && std::strchr("QRBNqrbn", *p))
        f.promotion = promotion_flags(*p);
    else if (p[-1] == '=')
        return false;
    return true;
}

// True when the generated or legal move m of the side to move is one the
// fields name, its promotion piece aside.
bool names(const san_fields& f, const move_bytes& m) {
    if (m.to != f.dest || worker.piece_list[worker.board[m.from]].kind != f.kind + (worker.white_to_move ? 0 : 6))
        return false;
    if ((f.origin_file >= 0 && (m.from & 7) != f.origin_file) || (f.origin_rank >= 0 && (m.from >> 3) != f.origin_rank))
        return false;
    return is_promotion(m) || f.promotion < 0;  // no piece named for a move that does not promote
}

}  // namespace

std::string san_text(const move_bytes& move) {
    const move_bytes m = playable_move(move);
    std::string s;
    if (m.type == t_w_short || m.type == t_b_short) {
        s = "O-O";
    } else if (m.type == t_w_long || m.type == t_b_long) {
        s = "O-O-O";
    } else {
        const int kind = kind_on(m.from);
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
            if (rival && (!same_file || same_rank)) s += file_char(m.from);
            if (rival && same_file) s += rank_char(m.from);
        }
        if (capture) s += 'x';
        s += file_char(m.to);
        s += rank_char(m.to);
        if (is_promotion(m)) {
            s += '=';
            s += static_cast<char>(promotion_letter(m.flags) - 'a' + 'A');
        }
    }
    make_move(m);
    if (in_check(worker.white_to_move)) s += legal_move_list().empty() ? '#' : '+';
    take_back();
    return s;
}

san_result read_san(const char* text, move_bytes& found) {
    san_fields f;
    if (!read_fields(text, f)) return san_result::unreadable;
    generate_targets();
    expand_targets(worker.cur_ply->list_start);
    // A legal match wins over one that would leave the king in check, which
    // a SAN text leaves undisambiguated.
    bool matched = false;
    for (const move_rec* m = worker.cur_ply->list_start; m < (worker.cur_ply + 1)->list_start; ++m) {
        if (!names(f, *m)) continue;
        move_bytes candidate{m->from, m->to, m->type, 0};
        if (is_promotion(candidate) && f.promotion > 0) candidate.flags = static_cast<std::uint8_t>(f.promotion);
        if (legal_move(candidate)) {
            found = candidate;
            return san_result::move;
        }
        if (!matched) found = candidate;
        matched = true;
    }
    return matched ? san_result::move : san_result::no_such_move;
}

move_bytes parse_move_text(const std::string& text) {
    if (const move_bytes m = coordinate_move(text); m != null_move) return m;
    san_fields f;
    if (!read_fields(text.c_str(), f)) return null_move;
    // The text must be the move's SAN as san_text writes it, with or
    // without its check sign.
    for (const move_rec& m : legal_move_list()) {
        if (!names(f, m)) continue;
        std::string san = san_text(m);
        if (san == text) return m;
        while (!san.empty() && (san.back() == '+' || san.back() == '#')) san.pop_back();
        if (san == text) return m;
    }
    return null_move;
}

}  // namespace kivo
