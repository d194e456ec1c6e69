/*
 * Shows, for one position, the learned moves, the book's choice and what the preload puts into the
 * transposition table. command_bookview walks the book's cursor to the current position and lists
 * the records there, then runs the preload with watch installed, so that each reported outcome is
 * printed or counted as it happens. Last it probes the table one ply down. The current ply stands
 * in as the search root during the preload and the real root is put back afterwards.
 */
#include "shell/book_view.h"

#include <cstdio>
#include <string>

#include "board/make_move.h"
#include "board/tables.h"
#include "engine/state.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "notation/coordinates.h"
#include "notation/legal_moves.h"
#include "search/search.h"
#include "search/tt.h"

namespace kivo {

namespace {

// The preload's stores of the root list and the list below it are listed
// one by one; deeper ones are only counted.
constexpr int listed_plies = 2;
// Indexed by the numeric value of preload_outcome; the closing line prints the three counts as
// stored, kept out and refused, so the enumerators must keep that order.
int deeper_stores[3];

const char* outcome_text(preload_outcome o) {
    switch (o) {
        case preload_outcome::stored: return "stored";
        case preload_outcome::deeper_held: return "kept out: the table holds a deeper result";
        case preload_outcome::refused: return "refused by the table";
    }
    // Reached only by a value that none of the cases names.
    return "";
}

// The moves from the root to the current position of the preload's walk.
std::string path_from_root() {
    std::string path;
    // bookview sets root_ply to the ply it was called at, so an empty path means the position on
    // the board itself.
    for (int i = worker.root_ply; i < worker.ply; ++i) {
        if (!path.empty()) path += ' ';
        path += coordinate_text(game_move(i));
    }
    return path.empty() ? "the root" : "after " + path;
}

// Plies 0 and 1 get a line each, and from ply 2 on only the count grows. Path and key come from
// worker, so the line describes the position the worker stands at during the call.
void watch(int plies, std::int32_t record, const learn_rec& r, preload_outcome outcome) {
    if (plies >= listed_plies) {
        ++deeper_stores[static_cast<int>(outcome)];
        return;
    }
    std::printf("  %s, key %016llx: record %d %s score %d depth %d: %s\n", path_from_root().c_str(),
                static_cast<unsigned long long>(worker.pos_key), record, coordinate_text(r.move).c_str(), r.score,
                r.depth, outcome_text(outcome));
}

// Tests the bits in the table's own order: a byte of 5 (exact and upper) reads as exact.
const char* bound_text(int bound) {
    if (bound & exact) return "exact";
    if (bound & upper_bound) return "upper";
    if (bound & lower_bound) return "lower";
    return "none";
}

void print_book_list() {
    // The bar is compared with the top of a move's range below, and depends only on the side to
    // move.
    const int bar = worker.white_to_move ? 55 : 45;
    std::printf("Book list at record %d (%s to move, bar %d):\n", opening_book.cursor,
                worker.white_to_move ? "white" : "black", bar);
    std::printf("  move     record  white  black  draws  mark  score  depth   pct  lg  rule\n");
    learn_rec r;
    int top_log = 0;
    std::int32_t n = opening_book.cursor;
    // The step limit ends the walk even if the sibling links form a ring. The sibling step also
    // runs after a continue, so skipped records don't stop the list.
    for (int steps = 0; steps < max_list_length && valid_node(n) && read_learn_rec(n, r); ++steps, n = r.sibling) {
        const std::int64_t games = node_games(r);
        std::printf("  %-7s %7d %6d %6d %6d %5d %6d %6d", coordinate_text(r.move).c_str(), n, r.white_wins,
                    r.black_wins, r.draws, r.mark, r.score, r.depth);
        // A record without games would make the percentage divide by zero.
        if (games <= 0) {
            std::printf("     -   -  no games\n");
            continue;
        }
        const std::int64_t own = worker.white_to_move ? r.white_wins : r.black_wins;
        // Integer arithmetic throughout: 5 own wins and 3 draws in 10 games give 5 + 1 = 6, so 60
        // percent.
        const std::int64_t pct = (own + r.draws / 2) * 100 / games;
        const int lg = last_bit(static_cast<bitboard>(games));
        std::printf(" %5lld %3d  ", static_cast<long long>(pct), lg);
        // Compared with the largest log met so far in the list, so the order of the records
        // matters. With top_log 7, a log of 3 is skipped (6 < 7) and a log of 4 is still scored.
        if (lg + 3 < top_log) {
            std::printf("not scored (played far less than the most played)\n");
            continue;
        }
        if (lg > top_log) top_log = lg;
        // A percentage of 41 with a log of 5 gives 46..55. Against a bar of 55 that can't get
        // above it, so the line says so unless the record has mark 1.
        const std::int64_t low = pct + lg, high = pct + lg + 9;
        std::printf("%lld..%lld%s%s\n", static_cast<long long>(low), static_cast<long long>(high),
                    r.mark == 1 ? ", marked" : "", high <= bar && r.mark != 1 ? ", never above the bar" : "");
    }
}

void print_table_after_moves() {
    std::printf("Table after each legal move (score for the side that moved):\n");
    // The entry's score is for the side to move after the move, hence the minus sign. Moves whose
    // position has no entry print nothing, but take_back runs for them too.
    for (const move_rec& m : legal_move_list()) {
        make_move(m);
        tt_data e;
        if (tt_probe(e))
            std::printf("  %-7s %6d  depth %3d  %s%s\n", coordinate_text(m).c_str(), -tt_score(e), e.depth,
                        bound_text(e.bound), e.type == t_empty ? "" : ", with a move");
        take_back();
    }
}

}  // namespace

void command_bookview() {
    if (learn_file.fd < 0) {
        std::printf("No learn file\n");
        return;
    }
    if (!game_from_start()) {
        std::printf("Book: the game was not played from the starting position\n");
        return;
    }
    refresh_learn_size();
    walk_game_to_node();
    if (opening_book.cursor == 0) {
        std::printf("Book: the game has left the tree\n");
        return;
    }
    print_book_list();
    move_bytes choice;
    // A choice that isn't legal here counts as none. The preload below runs in either case.
    if (choose_book_move(opening_book.cursor, choice) && legal_move(playable(choice)))
        std::printf("Book choice: %s\n", coordinate_text(choice).c_str());
    else
        std::printf("Book choice: none, so the search preloads:\n");
    // Makes this position the root, from which path_from_root starts and to which table scores
    // relate.
    const int saved_root = worker.root_ply;
    worker.root_ply = worker.ply;
    deeper_stores[0] = deeper_stores[1] = deeper_stores[2] = 0;
    // Installed for this one preload and removed after it, so that later preloads don't print
    // through it.
    opening_book.preload_watch = watch;
    book_preload();
    opening_book.preload_watch = nullptr;
    worker.root_ply = saved_root;
    std::printf("Preload: %d records, %d scores offered, %d plies complete%s; deeper plies: %d stored, %d kept out, %d refused\n",
                opening_book.last_preload.records, opening_book.last_preload.stored, opening_book.last_preload.complete_plies, opening_book.last_preload.cut ? ", cut" : "",
                deeper_stores[0], deeper_stores[1], deeper_stores[2]);
    print_table_after_moves();
}

}  // namespace kivo
