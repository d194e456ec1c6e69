#include "learn/pgn_merge.h"

#include <cstdio>
#include <cstring>

#include "board/make_move.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "movegen/generate.h"

namespace kivo {

namespace {

// One white-space token of the file: a run of characters other than space,
// dot and line end (a carriage return counts as a line end). Whether the
// whole run, also past the kept characters, holds a bracket is noted.
struct pgn_token {
    char text[max_token_length + 1];
    bool opens;
    bool closes;
};

bool is_separator(int c) { return c == ' ' || c == '.' || c == '\n' || c == '\r'; }

bool next_token(std::FILE* f, pgn_token& t) {
    int c;
    do c = std::fgetc(f);
    while (c != EOF && is_separator(c));
    if (c == EOF) return false;
    int n = 0;
    t.opens = t.closes = false;
    for (; c != EOF && !is_separator(c); c = std::fgetc(f)) {
        t.opens |= c == '[';
        t.closes |= c == ']';
        if (n < max_token_length) t.text[n++] = static_cast<char>(c);
    }
    t.text[n] = '\0';
    return true;
}

void list_moves() {
    generate_targets();
    expand_targets(cur_ply->list_start);
}

void take_back_to_start() {
    while (ply > 0) take_back();
}

int result_of(const char* value) {
    if (std::strcmp(value, "\"1-0\"]") == 0) return 1;
    if (std::strcmp(value, "\"0-1\"]") == 0) return 2;
    if (std::strcmp(value, "\"1/2-1/2\"]") == 0) return 3;
    return 0;
}

// Reader state of one file.
struct merge_state {
    int result_code = 0;
    bool learnable = true;
    int tag_depth = 0;
    int game_count = 0;
};

// The "[Result" tag ends the game before it, if that one had a result, and
// its value gives the result of the game that follows.
void start_game(merge_state& s, std::FILE* f, pgn_token& t) {
    if (s.result_code != 0) {
        ++s.game_count;
        std::printf("Game = %d", s.game_count);
        std::printf("  Ply = %d\n", ply);
        if (s.learnable)
            learn_pgn_result(s.result_code);
        else
            std::printf("Not learning\n");
        take_back_to_start();
        list_moves();
        s.result_code = 0;
    }
    if (!next_token(f, t)) {
        t.text[0] = '\0';
        t.closes = false;
        return;
    }
    const int code = result_of(t.text);
    if (code != 0) s.result_code = code;
    s.learnable = true;
}

void play_token(merge_state& s, const char* token) {
    if (s.tag_depth != 0 || !s.learnable || s.result_code == 0 || ply >= merge_plies) return;
    const move_bytes m = parse_san(token);
    if (m.type == t_empty) return;
    if (!legal_move(m)) {
        s.learnable = false;
        return;
    }
    clear_search_result(*cur_ply);
    make_move(m);
    list_moves();
}

}  // namespace

move_bytes parse_san(const char* t) {
    static const int kind_of_letter[26] = {
        -1, 2, -1, -1, -1, -1, -1, -1, -1, -1, 5, -1, -1, 1, -1, 0, 4, 3, -1, -1, -1, -1, -1, -1, -1, -1};
    const int own = white_to_move ? 0 : 6;
    int kind = white_pawn_kind, dest, origin_file = -1, origin_rank = -1;
    if (std::strncmp(t, "O-O-O", 5) == 0) {
        kind = white_king_kind;
        dest = white_to_move ? sq_c1 : sq_c8;
    } else if (std::strncmp(t, "O-O", 3) == 0) {
        kind = white_king_kind;
        dest = white_to_move ? sq_g1 : sq_g8;
    } else {
        const char* p = t;
        if (*p >= 'B' && *p <= 'Y') {
            kind = kind_of_letter[*p++ - 'A'];
            if (kind < 0) return null_move;
        } else if (*p < 'a' || *p > 'h') {
            return null_move;
        }
        if (*p >= '1' && *p <= '8') {
            origin_rank = *p++ - '1';
        } else if (*p >= 'a' && *p <= 'h' && p[1] >= 'a' && p[1] <= 'x') {
            origin_file = *p++ - 'a';
        }
        if (*p == 'x') ++p;
        if (p[0] < 'a' || p[0] > 'h' || p[1] < '1' || p[1] > '8') return null_move;
        dest = (p[0] - 'a') + 8 * (p[1] - '1');
    }
    // A legal match wins over one that would leave the king in check, which
    // a SAN text leaves undisambiguated.
    move_bytes first_match = null_move;
    for (const move_rec* m = cur_ply->list_start; m < (cur_ply + 1)->list_start; ++m) {
        if (m->to != dest || piece_list[board[m->from]].kind != kind + own) continue;
        if ((origin_file >= 0 && (m->from & 7) != origin_file) || (origin_rank >= 0 && (m->from >> 3) != origin_rank))
            continue;
        const move_bytes found{m->from, m->to, m->type, 0};
        if (legal_move(found)) return found;
        if (first_match.type == t_empty) first_match = found;
    }
    return first_match;
}

bool merge_pgn(const char* file_name) {
    if (ply != 0 || !game_from_start()) {
        std::printf("Error (merge only at the start of a game): merge\n");
        return false;
    }
    std::FILE* f = std::fopen(file_name, "r");
    if (!f) return true;
    list_moves();
    merge_state s;
    pgn_token t;
    while (next_token(f, t)) {
        if (t.opens) ++s.tag_depth;
        if (std::strcmp(t.text, "[Result") == 0)
            start_game(s, f, t);
        else
            play_token(s, t.text);
        if (t.closes) --s.tag_depth;
    }
    if (s.learnable && s.result_code != 0) learn_pgn_result(s.result_code);
    std::fclose(f);
    take_back_to_start();
    list_moves();
    return true;
}

void command_merge(const char* args) {
    char name[max_token_length + 1];
    int length = 0;
    if (std::sscanf(args, " %79s%n", name, &length) != 1) {
        std::printf("Error (no file name): merge\n");
        return;
    }
    const char after = args[length];
    if (after != '\0' && after != ' ' && after != '\t' && after != '\n' && after != '\r') {
        std::printf("Error (file name too long): merge\n");
        return;
    }
    if (merge_pgn(name)) book_enabled = saved_book_enabled;
}

}  // namespace kivo
