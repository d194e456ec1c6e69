// Writing a finished game into the learn tree: counters along its path,
// scores pulled toward its result, optional marking of the winner's moves,
// and a backup of scores from well-explored replies.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace kivo {

// The learning of the game on the board: one value, `game_learning`.
struct game_learning_state {
    // The result of the game to learn; at most one of them is 1.
    std::int16_t white_won = 0;
    std::int16_t black_won = 0;
    std::int16_t draw = 0;
    // Whether the game may still be learned, apart from the stored switch
    // learn_file.learn_enabled: a new game sets it; a set-up position
    // clears it (the game played from it is not learned) and so does
    // learning the game, so that each game is learned once.
    bool learnable = true;
};
extern game_learning_state game_learning;

// At most this many plies of a game are learned.
constexpr int max_learned_plies = 240;

// Learned scores are held to +-max_learned_score, well inside the search's
// mate scores.
constexpr int max_learned_score = 8000;

// Learns the game on the ply stack (plies 0 to ply - 1) with the result
// flags above. A game not played from the standard starting position is
// not learned.
void learn_from_game();

// 0: clears the result flags only; 1 white won, 2 black won, 3 draw: sets
// that flag alone and learns the game.
void learn_pgn_result(int code);

// The result code of a result token: 1 for 1-0, 2 for 0-1, 3 for 1/2-1/2,
// 0 for anything else.
int result_of(const char* token);

// Forgets the search result kept for learning at a ply. The move path
// calls it for the ply a move leads to (and new game for ply 0), so that a
// ply at which no search runs learns depth 0 and score 0, not what an
// earlier game or search left there.
inline void clear_search_result(ply_rec& p) {
    p.result_depth = 0;
    p.result_score = 0;
}

// With learning on and the game learnable: sets the result flags as
// learn_pgn_result does (code 0: none), learns the game on the board and
// clears game_learning.learnable. At ply 0 there is nothing to learn and
// the game stays learnable.
void learn_game_once(int code);

// The interface's result of the game: with learning on, reads the result
// token (1-0, 0-1, 1/2-1/2; anything else counts as none) from args and
// learns the game if it is learnable. Returns false, doing nothing, when
// learning is off.
bool learn_result(const char* args);

}  // namespace kivo
