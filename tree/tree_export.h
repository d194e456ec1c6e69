// The learn tree for other programs: its moves as a Polyglot opening book,
// weighted by the learned results and scores, and its lines as one PGN game
// with variations. Both walk the tree of the open learn file from the
// standard starting position, which must be the current position at ply 0,
// and leave the position as they found it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "learn/learn_file.h"
#include "tree/polyglot.h"

namespace kivo {

// What the tree holds for one move in one position, summed over the nodes
// that reach the position by different move orders; the score is that of
// the deepest search among them. Results are from the mover's view.
struct learned_totals {
    std::int64_t won = 0, drawn = 0, lost = 0;
    int depth = 0;
    int score = 0;
    bool searched = false;  // some node holds a search score (depth above 0)
    std::int64_t games() const { return won + drawn + lost; }
};

// Adds one node's record, read in the position where its move is played.
void add_learned(learned_totals& t, const learn_rec& r);

// The unscaled book weight: the half points the move scored (two for a
// win, one for a draw) times a factor from its learned score, 2 / (1 +
// 10^(-score / 400)), which is 1 for an even score and tends to 0 and 2
// for a lost and a won one. A move without half points weighs 0: it is
// never played, and it is left out of the book as Polyglot's own book
// maker leaves it out.
double learned_weight(const learned_totals& t);

// The book entries of the moves at plies 0 to max_ply - 1 with at least
// min_games games, one per (key, move), weights scaled so that the
// heaviest move of a position weighs at most 65535.
std::vector<polyglot_entry> learned_book_entries(int max_ply, int min_games);

// Writes the lines of the tree down to max_ply plies as one PGN game: at
// each position the most played move continues the line and the others
// are variations. Returns the number of moves written, -1 when writing
// failed.
std::int64_t write_learned_pgn(std::FILE* out, int max_ply);

}  // namespace kivo
