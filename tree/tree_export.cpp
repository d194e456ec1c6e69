#include "tree/tree_export.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "board/make_move.h"
#include "learn/book.h"
#include "learn/learning.h"
#include "notation/legal_moves.h"
#include "notation/san.h"

namespace kivo {

namespace {

// A node of a list, with its move as the generator plays it here.
struct listed_node {
    std::int32_t number;
    learn_rec rec;
    move_bytes move;
};

// The records of the list at `first` whose moves are legal in the current
// position, in list order. A move that is not legal here is left out with
// everything below it.
std::vector<listed_node> legal_list(std::int32_t first) {
    std::vector<listed_node> out;
    learn_rec r;
    std::int32_t n = first;
    for (int steps = 0; steps < max_list_length && valid_node(n) && read_learn_rec(n, r); ++steps, n = r.sibling) {
        const move_bytes m = playable_move(r.move);
        if (r.move.from < 64 && r.move.to < 64 && legal_move(m)) out.push_back({n, r, m});
    }
    return out;
}

using book_map = std::map<std::pair<std::uint64_t, std::uint16_t>, learned_totals>;

void collect(std::int32_t first, int max_ply, book_map& book) {
    const std::uint64_t key = polyglot_key();
    for (const listed_node& n : legal_list(first)) {
        add_learned(book[{key, polyglot_move(n.move)}], n.rec);
        if (n.rec.child != 0 && worker.ply + 1 < max_ply && worker.ply + 1 < max_learned_plies) {
            make_move(n.move);
            collect(n.rec.child, max_ply, book);
            take_back();
        }
    }
}

// PGN move text, wrapped before column 80.
class pgn_writer {
public:
    explicit pgn_writer(std::FILE* out) : out_(out) {}
    void token(const std::string& t) {
        if (column_ > 0 && column_ + 1 + t.size() > 79) {
            put("\n");
            column_ = 0;
        } else if (column_ > 0 && !after_open_) {
            put(" ");
            ++column_;
        }
        put(t);
        column_ += t.size();
        after_open_ = t == "(";
    }
    // The move at the current ply; its number is written before a white
    // move, and before a black one that opens a line or follows a variation.
    void move(const move_bytes& m, bool numbered) {
        const int number = worker.ply / 2 + 1;
        if (worker.white_to_move)
            token(std::to_string(number) + ". " + san_text(m));
        else if (numbered)
            token(std::to_string(number) + "... " + san_text(m));
        else
            token(san_text(m));
        ++moves_;
    }
    void close_paren() {
        put(")");
        ++column_;
        after_open_ = false;
    }
    void end_line() { put("\n"); }
    bool ok() const { return ok_; }
    std::int64_t moves() const { return moves_; }

private:
    void put(const std::string& s) { ok_ = ok_ && std::fputs(s.c_str(), out_) >= 0; }
    std::FILE* out_;
    std::size_t column_ = 0;
    bool after_open_ = false;
    bool ok_ = true;
    std::int64_t moves_ = 0;
};

void write_lines(pgn_writer& w, std::int32_t first, int max_ply, bool numbered) {
    if (worker.ply >= max_ply || worker.ply >= max_learned_plies) return;
    std::vector<listed_node> list = legal_list(first);
    if (list.empty()) return;
    // most played first, in list order among equals (the record numbers
    // of a list need not rise, so the order is kept by position)
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&list](std::size_t a, std::size_t b) {
        const std::int64_t ga = node_games(list[a].rec), gb = node_games(list[b].rec);
        return ga != gb ? ga > gb : a < b;
    });
    std::vector<listed_node> sorted;
    for (const std::size_t i : order) sorted.push_back(list[i]);
    list.swap(sorted);
    const listed_node& main = list.front();
    w.move(main.move, numbered);
    for (std::size_t i = 1; i < list.size(); ++i) {
        w.token("(");
        w.move(list[i].move, true);
        make_move(list[i].move);
        write_lines(w, list[i].rec.child, max_ply, false);
        take_back();
        w.close_paren();
    }
    make_move(main.move);
    write_lines(w, main.rec.child, max_ply, list.size() > 1);
    take_back();
}

}  // namespace

void add_learned(learned_totals& t, const learn_rec& r) {
    const std::int64_t own = worker.white_to_move ? r.white_wins : r.black_wins;
    const std::int64_t other = worker.white_to_move ? r.black_wins : r.white_wins;
    t.won += own;
    t.lost += other;
    t.drawn += r.draws;
    if (r.depth > 0 && (!t.searched || r.depth > t.depth)) {
        t.searched = true;
        t.depth = r.depth;
        t.score = r.score;
    }
}

double learned_weight(const learned_totals& t) {
    const double half_points = 2.0 * static_cast<double>(t.won) + static_cast<double>(t.drawn);
    if (half_points <= 0) return 0;
    const double factor = t.searched ? 2.0 / (1.0 + std::pow(10.0, -t.score / 400.0)) : 1.0;
    return half_points * factor;
}

std::vector<polyglot_entry> learned_book_entries(int max_ply, int min_games) {
    book_map book;
    if (max_ply > 0) collect(1, max_ply, book);
    std::vector<polyglot_entry> entries;
    // Each position's weights are scaled together: 8 steps a half point
    // while the heaviest fits in 16 bits, less when it would not.
    for (auto it = book.begin(); it != book.end();) {
        auto end = it;
        double heaviest = 0;
        for (; end != book.end() && end->first.first == it->first.first; ++end)
            if (end->second.games() >= min_games) heaviest = std::max(heaviest, learned_weight(end->second));
        const double scale = heaviest * 8 > 65535 ? 65535 / heaviest : 8;
        for (; it != end; ++it) {
            const double w = learned_weight(it->second);
            if (it->second.games() < min_games || w <= 0) continue;
            const long scaled = std::lround(w * scale);
            entries.push_back({it->first.first, it->first.second,
                               static_cast<std::uint16_t>(std::clamp(scaled, 1L, 65535L)), 0});
        }
    }
    sort_polyglot_entries(entries);
    return entries;
}

std::int64_t write_learned_pgn(std::FILE* out, int max_ply) {
    std::fputs("[Event \"Kivo learned tree\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"-\"]\n"
               "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n",
               out);
    pgn_writer w(out);
    write_lines(w, 1, max_ply, false);
    w.token("*");
    w.end_line();
    return w.ok() && std::fflush(out) == 0 ? w.moves() : -1;
}

}  // namespace kivo
