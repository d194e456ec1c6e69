#include "learn/pgn_merge.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/make_move.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "notation/coordinates.h"
#include "notation/san.h"

namespace kivo {

namespace {

// ---- reading the file

// What the reader hands on: a tag pair, a symbol of the move text outside
// comments and variations, or the end of the file.
enum class pgn_item { tag, symbol, end };

bool is_symbol_char(int c) {
    return std::isalnum(c) || c == '_' || c == '+' || c == '#' || c == '=' || c == ':' || c == '-' || c == '/';
}

// Reads a PGN file item by item. Comments ({...} and ; to the end of the
// line), escape lines (a % in the first column), variations at any depth,
// numeric annotations ($N), suffix annotations (! and ?, also attached to
// a move) and the dots of move numbers are passed over. A tag pair starts
// a game's header, so it also ends a variation left open.
class pgn_reader {
public:
    explicit pgn_reader(std::FILE* f) : f_(f) {}

    // The symbol's text, or the tag's name; both cut at max_token_length.
    char text[max_token_length + 1] = {};
    // The tag's value, without its quotes and escapes.
    char value[max_token_length + 1] = {};

    pgn_item next() {
        for (;;) {
            int c = get();
            if (c == EOF) return pgn_item::end;
            const bool first_column = line_start_;
            line_start_ = c == '\n';
            if (c == '\n' || std::isspace(c) || c == '.' || c == '!' || c == '?') continue;
            if ((c == '%' && first_column) || c == ';') {
                skip_line();
            } else if (c == '{') {
                while (c != EOF && c != '}') c = get_tracking_lines();
            } else if (c == '(') {
                ++variation_depth_;
            } else if (c == ')') {
                if (variation_depth_ > 0) --variation_depth_;
            } else if (c == '[') {
                variation_depth_ = 0;
                read_tag();
                return pgn_item::tag;
            } else if (c == '$') {
                while (std::isdigit(peek())) get();
            } else if (c == '*') {
                if (variation_depth_ == 0) {
                    std::strcpy(text, "*");
                    return pgn_item::symbol;
                }
            } else if (is_symbol_char(c)) {
                read_symbol(c);
                if (variation_depth_ == 0) return pgn_item::symbol;
            }
            // Anything else (quotes, angle brackets, stray bytes) is passed over.
        }
    }

private:
    std::FILE* f_;
    bool line_start_ = true;
    int variation_depth_ = 0;

    // A carriage return counts as a line end.
    int get() {
        const int c = std::fgetc(f_);
        return c == '\r' ? '\n' : c;
    }
    int get_tracking_lines() {
        const int c = get();
        line_start_ = c == '\n';
        return c;
    }
    int peek() {
        const int c = std::fgetc(f_);
        if (c != EOF) std::ungetc(c, f_);
        return c == '\r' ? '\n' : c;
    }
    void skip_line() {
        int c;
        do c = get();
        while (c != EOF && c != '\n');
        line_start_ = true;
    }
    void read_symbol(int c) {
        int n = 0;
        text[n++] = static_cast<char>(c);
        while (is_symbol_char(peek())) {
            c = get();
            if (n < max_token_length) text[n++] = static_cast<char>(c);
        }
        text[n] = '\0';
    }
    // [Name "value"]: the name, then the quoted value with its backslash
    // escapes, then everything up to the closing bracket (or the line end
    // of a damaged tag).
    void read_tag() {
        int c = get();
        while (c == ' ' || c == '\t') c = get();
        int n = 0;
        while (c != EOF && c != '\n' && c != ']' && c != '"' && !std::isspace(c)) {
            if (n < max_token_length) text[n++] = static_cast<char>(c);
            c = get();
        }
        text[n] = '\0';
        while (c == ' ' || c == '\t') c = get();
        n = 0;
        if (c == '"') {
            for (c = get(); c != EOF && c != '\n' && c != '"'; c = get()) {
                if (c == '\\') c = get();
                if (c == EOF || c == '\n') break;
                if (n < max_token_length) value[n++] = static_cast<char>(c);
            }
            if (c == '"') c = get();
        }
        value[n] = '\0';
        while (c != EOF && c != '\n' && c != ']') c = get();
        line_start_ = c == '\n';
    }
};

// ---- moves

void take_back_to_start() {
    while (worker.ply > 0) take_back();
}

// ---- games

// Reader state of one file. A game is its tag pairs and its move text;
// either may be missing. A tag pair after the move text (or a second
// "[Event" or "[Result" in one header) starts the next game, and so does
// move text after the termination marker, so that every game of the file
// is counted where it stands, tags or none.
struct merge_state {
    int result_code = 0;
    bool result_tag = false;   // the game's "[Result" tag was read (it gives the result)
    bool event_tag = false;
    bool learnable = true;
    bool in_game = false;      // something of the current game was read
    bool in_moves = false;     // its move text has begun
    bool moves_ended = false;  // the game's termination marker was read
    char why[128] = {};        // why the current game is skipped
    merge_summary counts;      // its first_why is set at the end, to first_why
    char first_why[128] = {};
    merge_report* report = nullptr;
};

void refuse_game(merge_state& s, const char* what, const char* token) {
    s.learnable = false;
    std::snprintf(s.why, sizeof s.why, "%s %s at ply %d", what, token, worker.ply + 1);
}

// The first ply of the game on the ply stack whose promotion the tree
// cannot hold: the tree keeps one node per origin and destination in a
// list, so a promotion to another piece than the one already recorded
// there has no node of its own. -1 when every ply fits.
int first_unheld_promotion(char* held, char* played) {
    std::int32_t list = 1, last;
    learn_rec r;
    for (int i = 0; i < worker.ply; ++i) {
        const move_bytes m = game_move(i);
        const std::int32_t n = find_sibling(list, m, last);
        if (n == 0 || !read_learn_rec(n, r)) return -1;  // from here on every node is new
        if (is_promotion(m) && promotion_letter(r.move.flags) != promotion_letter(m.flags)) {
            move_to_text(r.move, held);
            move_to_text(m, played);
            return i;
        }
        list = r.child;
        if (list == 0) return -1;
    }
    return -1;
}

void skip_game(merge_state& s, const char* why) {
    s.report->skipped();
    ++s.counts.skipped;
    if (s.counts.first_skipped == 0) {
        s.counts.first_skipped = s.counts.games;
        std::snprintf(s.first_why, sizeof s.first_why, "%s", why);
    }
}

// Reports and learns the game just read.
void finish_game(merge_state& s) {
    ++s.counts.games;
    s.report->game(s.counts.games, worker.ply);
    if (s.result_code == 0) {
        skip_game(s, "no result");
    } else if (!s.learnable) {
        skip_game(s, s.why);
    } else {
        char held[8], played[8];
        const int cut = first_unheld_promotion(held, played);
        if (cut >= 0) {
            while (worker.ply > cut) take_back();
            s.report->learned_up_to(cut, held, played);
        }
        if (worker.ply == 0) {
            skip_game(s, cut >= 0 ? "a promotion the tree cannot hold at ply 1" : "no moves");
        } else {
            learn_pgn_result(s.result_code);
            ++s.counts.learned;
        }
    }
    take_back_to_start();
}

// The next game begins.
void start_game(merge_state& s) {
    if (s.in_game) finish_game(s);
    s.in_game = true;
    s.in_moves = false;
    s.moves_ended = false;
    s.result_code = 0;
    s.result_tag = false;
    s.event_tag = false;
    s.learnable = true;
    s.why[0] = '\0';
}

void read_tag(merge_state& s, const char* name, const char* value) {
    const bool result = std::strcmp(name, "Result") == 0;
    const bool event = std::strcmp(name, "Event") == 0;
    if (!s.in_game || s.in_moves || s.moves_ended || (result && s.result_tag) || (event && s.event_tag))
        start_game(s);
    if (result) {
        s.result_code = result_of(value);
        s.result_tag = true;
    }
    if (event) s.event_tag = true;
}

bool all_digits(const char* t) {
    for (; *t; ++t)
        if (!std::isdigit(static_cast<unsigned char>(*t))) return false;
    return true;
}

void play_symbol(merge_state& s, const char* token) {
    const bool marker = result_of(token) != 0 || std::strcmp(token, "*") == 0;
    if (s.moves_ended && marker) return;  // a repeated marker starts nothing
    if (!s.in_game || s.moves_ended) start_game(s);
    s.in_moves = true;
    if (marker) {
        s.moves_ended = true;
        if (!s.result_tag) s.result_code = result_of(token);
        return;
    }
    // Move numbers, and annotation glyphs such as +/- or =.
    if (all_digits(token) || ((token[0] == '+' || token[0] == '=' || token[0] == '-') && std::strcmp(token, "--") != 0))
        return;
    // the moves of a game whose tag says it has no result are not replayed
    if (!s.learnable || (s.result_tag && s.result_code == 0) || worker.ply >= merge_plies) return;
    move_bytes m;
    const san_result found = read_san(token, m);
    if (found == san_result::unreadable) return refuse_game(s, "unreadable move", token);
    if (found == san_result::no_such_move || !legal_move(m)) return refuse_game(s, "illegal move", token);
    clear_search_result(*worker.cur_ply);
    make_move(m);
}

}  // namespace

merge_report& silent_merge_report() {
    static merge_report silent;
    return silent;
}

merge_status merge_pgn(const char* file_name, merge_report& report) {
    if (worker.ply != 0 || !game_from_start()) {
        report.refused();
        return merge_status::refused;
    }
    std::FILE* f = std::fopen(file_name, "r");
    if (!f) return merge_status::cannot_open;
    merge_state s;
    s.report = &report;
    pgn_reader in(f);
    for (pgn_item item; (item = in.next()) != pgn_item::end;) {
        if (item == pgn_item::tag) {
            read_tag(s, in.text, in.value);
        } else {
            play_symbol(s, in.text);
        }
    }
    if (s.in_game) finish_game(s);
    std::fclose(f);
    take_back_to_start();
    s.counts.first_why = s.first_why;
    report.merged(file_name, s.counts);
    return merge_status::merged;
}

}  // namespace kivo
