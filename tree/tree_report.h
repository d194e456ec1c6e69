// What the learn tree holds, for the learn tool: counts over the whole
// file, and the moves learned in one position with what the book would
// make of them. Reads the open learn file only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/position.h"
#include "learn/learn_file.h"
#include "learn/learning.h"

namespace kivo {

// Games are counted by length in bins of this many plies.
constexpr int length_bin_plies = 10;
constexpr int length_bins = (max_learned_plies + length_bin_plies - 1) / length_bin_plies;

struct learn_tree_stats {
    std::int64_t file_bytes = 0;
    std::int32_t records = 0;     // whole records in the file
    std::int32_t handed_out = 0;  // the header's count of records handed out
    std::int32_t free_records = 0;  // records on the free chain
    std::int32_t nodes = 0;       // move records reached from record 1
    std::int32_t marked = 0;      // nodes marked as preferred book moves
    int depth = 0;                // plies of the longest line
    std::int64_t games = 0;       // results in the list of the starting position
    bool learning_on = false, book_on = false;
    // Games by the ply at which they leave the tree (a node's games less its
    // replies' games): bin i counts the games of 10 i + 1 to 10 i + 10 plies.
    std::int64_t by_length[length_bins] = {};
};

// Counts over the tree of the open learn file; the links are followed
// without playing the moves.
learn_tree_stats learn_tree_statistics();

// A move learned in the current position.
struct learned_move {
    std::int32_t record = 0;
    learn_rec rec;
    std::string san, coordinates;  // empty san: the move is not legal here
    std::int64_t won = 0, drawn = 0, lost = 0;  // from the mover's view
    // The book's choice over many draws of its random numbers: how often
    // this move was chosen, and whether any draw can choose it at all.
    double book_share = 0;
    bool book_possible = false;
};

// Follows the moves of the game on the ply stack down the tree and lists
// the moves learned in the current position, in list order; `found` is
// false when the game has left the tree. Book shares come from `trials`
// calls of the book's own choice with a seeded generator in place of its
// random numbers; `none_share` is the share of calls that choose nothing.
std::vector<learned_move> learned_moves_here(bool& found, double& none_share, int trials = 10000);

// The book column of a learned move: "illegal" (the move is not legal
// here), "never", "always", "<0.1%" or the share as a percent ("12.5%").
std::string book_share_text(const learned_move& m);

// The lines under the table of learned moves: what its columns and the
// mark mean, for the side to move (white when `white` is true). A record's
// score and results are the mover's, so they read for the side to move in
// the position shown.
std::string learned_moves_legend(bool white);

// The sentence on the book's choice in the position shown: always a move
// of the list, sometimes none (the search then decides), or never one.
std::string book_share_sentence(double none_share, bool book_off);

}  // namespace kivo
