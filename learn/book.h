// The learn tree as opening book: following the game down the tree,
// choosing a book move by the results recorded for it, and, when there is
// none, loading the learned scores below the position into the
// transposition table before the search starts.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "board/position.h"
#include "engine/book_source.h"
#include "learn/learn_file.h"
#include "notation/legal_moves.h"

namespace kivo {

// True when the game was played from the standard starting position, the
// root of the tree. A game set up from another position has no place in it.
bool game_from_start();

// The move made at ply i, with any castling-right mark the generator wrote
// over its type resolved to the move's own type.
move_bytes game_move(int i);

// First record of the list from `start` whose origin and destination are
// those of m, or 0; then `last` is the list's last usable record.
std::int32_t find_sibling(std::int32_t start, const move_bytes& m, std::int32_t& last);

// Sets opening_book.cursor for the current position.
void walk_game_to_node();

// Chooses from the list at `first`: a marked move if there is one,
// otherwise the best-scoring move above the bar of the side to move.
bool choose_book_move(std::int32_t first, move_bytes& choice);

// The rule of choose_book_move, offered the records of one list in list
// order, for a caller that holds the list already (the learn tool's
// report of the book's shares draws it many times).
class book_chooser {
public:
    book_chooser();
    void offer(const learn_rec& r);
    bool chosen = false;
    move_bytes choice;

private:
    int bar_;
    bool marked_seen_ = false;
    int top_log_ = 0;
};

// What the last preload did: records read, scores stored, plies below the
// position that it covered completely, its time, and whether it ended by
// a limit before the tree below the position was done.
struct preload_report {
    std::int32_t records = 0;
    std::int32_t stored = 0;
    int complete_plies = 0;
    std::int64_t us = 0;
    bool cut = false;
};

// What became of one learned score the preload offered the table: stored,
// kept out because the table holds a deeper result for the position, or
// refused by the table's replacement rule.
enum class preload_outcome { stored, deeper_held, refused };

// Called for every learned score the preload offers, with the plies below
// the root, the record and the outcome; null (the default) for none. The
// console's book view watches the preload through it.
using preload_watch_fn = void (*)(int plies, std::int32_t record, const learn_rec& r, preload_outcome outcome);

// The pseudo-random numbers of the book choice.
using book_draw_fn = int (*)();

// The book's state in the game: one value, `opening_book`.
struct book_state {
    // First record of the list of moves recorded for the current position,
    // or 0 when the game has left the tree.
    std::int32_t cursor = 0;
    // std::rand by default; the tests put a fixed sequence here.
    book_draw_fn draw = std::rand;
    // What the last preload did.
    preload_report last_preload;
    // The watch of the preload's scores (the console's book view), or null.
    preload_watch_fn preload_watch = nullptr;
};
extern book_state opening_book;

// The preload alone, as book_probe runs it when the book has no move:
// false when the game is not in the tree.
bool book_preload(const preload_limit& limit = preload_limit{});

// The book call at the root (the think driver's, through
// book_move_for_search): true with a legal book move,
// or false after the learned scores below the position have been stored
// in the transposition table, the nearest plies first, within the limit.
// Leaves the position as it found it.
bool book_probe(move_bytes& choice, const preload_limit& limit = preload_limit{});

}  // namespace kivo
