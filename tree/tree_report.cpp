#include "tree/tree_report.h"


#include <algorithm>
#include <cstdio>
#include <random>

#include "learn/book.h"
#include "notation/coordinates.h"
#include "notation/legal_moves.h"
#include "notation/san.h"
#include "platform/file.h"

namespace kivo {

namespace {

// The book's random numbers during a report: a seeded generator, or a
// fixed list (one value per call) with a default for the calls past it.
std::mt19937 report_rng;
std::vector<int> fixed_draws;
std::size_t fixed_at = 0;
int fixed_rest = 0;
bool use_fixed = false;
int report_draw() {
    if (!use_fixed) return static_cast<int>(report_rng() % 10);
    const std::size_t at = fixed_at++;
    return at < fixed_draws.size() ? fixed_draws[at] : fixed_rest;
}

// The book's choice over the list, read once into `moves`, with the draws
// given, as a record number (matched by its move), or 0 for none.
std::int32_t choose_with(const std::vector<learned_move>& moves) {
    fixed_at = 0;
    book_chooser chooser;
    for (const learned_move& m : moves) chooser.offer(m.rec);
    if (!chooser.chosen) return 0;
    for (const learned_move& m : moves)
        if (m.rec.move == chooser.choice) return m.record;
    return 0;
}

}  // namespace

learn_tree_stats learn_tree_statistics() {
    learn_tree_stats s;
    if (learn_file.fd >= 0) s.file_bytes = std::max<std::int64_t>(file_size(learn_file.fd), 0);
    refresh_learn_size();
    s.records = learn_file.records;
    learn_rec h;
    if (read_learn_rec(0, h)) {
        s.handed_out = header_handed_out(h);
        s.learning_on = header_learning_off(h) == 0;
        s.book_on = header_book_off(h) == 0;
        learn_rec f;
        for (std::int32_t n = header_first_free(h); n >= 2 && s.free_records < learn_file.records && read_learn_rec(n, f);
             n = f.sibling)
            ++s.free_records;
    }
    // Depth-first over the links. The stack holds, for each ply above the
    // record being counted, the next record of that ply's list; a record
    // already met (a damaged, looping tree) ends its list.
    std::vector<std::int32_t> at{1};
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(learn_file.records), 0);
    learn_rec r;
    std::int32_t n = 1;
    for (int steps = 0; steps < max_list_length && valid_node(n) && read_learn_rec(n, r); ++steps, n = r.sibling)
        s.games += node_games(r);
    while (!at.empty()) {
        const std::int32_t n = at.back();
        at.pop_back();
        const int p = static_cast<int>(at.size());
        if (!valid_node(n) || seen[n] || !read_learn_rec(n, r)) continue;
        seen[n] = 1;
        ++s.nodes;
        if (r.mark == 1) ++s.marked;
        if (p + 1 > s.depth) s.depth = p + 1;
        std::int64_t below = 0;
        learn_rec c;
        std::int32_t k = r.child;
        for (int steps = 0; steps < max_list_length && valid_node(k) && read_learn_rec(k, c); ++steps, k = c.sibling)
            below += node_games(c);
        // the node's move is ply p + 1 of the games that end with it
        const std::int64_t ended = node_games(r) - below;
        if (ended > 0) s.by_length[std::min(p / length_bin_plies, length_bins - 1)] += ended;
        at.push_back(r.sibling);
        if (r.child != 0 && p + 1 < max_learned_plies) at.push_back(r.child);
    }
    return s;
}

std::vector<learned_move> learned_moves_here(bool& found, double& none_share, int trials) {
    std::vector<learned_move> moves;
    none_share = 0;
    walk_game_to_node();
    found = opening_book.cursor != 0;
    if (!found) return moves;
    learn_rec r;
    std::int32_t n = opening_book.cursor;
    for (int steps = 0; steps < max_list_length && valid_node(n) && read_learn_rec(n, r); ++steps, n = r.sibling) {
        // a list that comes back to one of its records is damaged: it ends there
        bool again = false;
        for (const learned_move& seen : moves) again |= seen.record == n;
        if (again) break;
        learned_move m;
        m.record = n;
        m.rec = r;
        const move_bytes play = playable_move(r.move);
        m.coordinates = coordinate_text(play);
        if (r.move.from < 64 && r.move.to < 64 && legal_move(play)) m.san = san_text(play);
        m.won = worker.white_to_move ? r.white_wins : r.black_wins;
        m.lost = worker.white_to_move ? r.black_wins : r.white_wins;
        m.drawn = r.draws;
        moves.push_back(m);
    }
    const book_draw_fn saved = opening_book.draw;
    opening_book.draw = report_draw;
    // Which moves any draw can choose: a higher number for one scored move
    // and the lowest for all others gives that move its best chance, so
    // trying each call in turn finds every move the book can choose.
    use_fixed = true;
    fixed_rest = 0;
    fixed_draws.clear();
    const std::int32_t least = choose_with(moves);
    const std::size_t calls = fixed_at;
    std::vector<std::int32_t> possible{least};
    for (std::size_t i = 0; i < calls; ++i) {
        fixed_draws.assign(calls, 0);
        fixed_draws[i] = 9;
        possible.push_back(choose_with(moves));
    }
    use_fixed = false;
    report_rng.seed(20240515);
    std::int64_t none = 0;
    std::vector<std::int64_t> hits(moves.size(), 0);
    for (int t = 0; t < trials; ++t) {
        const std::int32_t chosen = choose_with(moves);
        if (chosen == 0) ++none;
        for (std::size_t i = 0; i < moves.size(); ++i) hits[i] += moves[i].record == chosen;
    }
    if (trials > 0) {
        none_share = static_cast<double>(none) / trials;
        for (std::size_t i = 0; i < moves.size(); ++i) moves[i].book_share = static_cast<double>(hits[i]) / trials;
    }
    opening_book.draw = saved;
    for (learned_move& m : moves)
        for (const std::int32_t p : possible) m.book_possible |= p == m.record;
    return moves;
}

std::string book_share_text(const learned_move& m) {
    char book[16];
    if (m.san.empty())
        std::snprintf(book, sizeof book, "illegal");
    else if (!m.book_possible)
        std::snprintf(book, sizeof book, "never");
    else if (m.book_share >= 0.9995)
        std::snprintf(book, sizeof book, "always");
    else if (m.book_share < 0.001)
        std::snprintf(book, sizeof book, "<0.1%%");
    else
        std::snprintf(book, sizeof book, "%.1f%%", 100 * m.book_share);
    return book;
}

std::string learned_moves_legend(bool white) {
    const std::string side = white ? "White" : "Black";
    return "score: learned centipawns for " + side +
           ", the side to move (above 0 is good for " + side +
           "); depth: search plies behind it (0: game results only)\n"
           "won, drawn, lost: games through the move, counted for " + side +
           "; mark 1: a preferred book move, played before any unmarked one\n"
           "book: how often the book plays the move here (never: no draw of its random numbers picks it)\n";
}

std::string book_share_sentence(double none_share, bool book_off) {
    std::string s;
    if (none_share <= 0) {
        s = "The book always plays one of these moves here.";
    } else if (none_share >= 1) {
        s = "The book plays none of these moves here: the search decides.";
    } else {
        char share[32];
        if (none_share < 0.001)
            std::snprintf(share, sizeof share, "less than 0.1%%");
        else if (none_share > 0.999)
            std::snprintf(share, sizeof share, "more than 99.9%%");
        else
            std::snprintf(share, sizeof share, "%.1f%%", 100 * none_share);
        s = std::string("Here the book finds no move to play in ") + share + " of its choices (the search decides).";
    }
    if (book_off) s += "\nThe book is switched off in this file, so the search decides every move while it stays off.";
    return s + "\n";
}

}  // namespace kivo
