// Game-end adjudication after every move of the game: mate and stalemate,
// threefold repetition, the fifty-move rule and dead material, announced in
// the protocol's result-claim form.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace kivo {

// Bits of the game's end flags (current_game.end_flags).
enum : int {
    end_mate = 1, end_stalemate = 2, end_repetition = 4, end_fifty = 8, end_material = 16,
    // the console was told the result (result): no rule ended the game
    end_declared = 32,
};

// One position of the game as the repetition rule compares positions: the
// key, the castling rights that still stand (bits 1 K, 2 Q, 4 k, 8 q) and
// whether an en-passant capture is possible. The key alone can merge
// positions that differ in these two.
struct game_position {
    std::uint64_t key;
    std::uint8_t rights;
    bool ep_capture;
    friend bool operator==(const game_position&, const game_position&) = default;
};

// The game being played, as the rules follow it: its positions since the
// set-up, by ply, and the end flags of the last verdict, 0 while play goes
// on. One for the process; a new game and a set-up start it again.
struct game_state {
    game_position record[max_game_plies + 1];
    int end_flags = 0;
};
extern game_state current_game;

// Enters the set-up position (ply 0) in the game record; called after a
// new game and after every accepted set-up.
void record_game_start();

// Castling rights of the current position by the rules: a right stands
// while its castling piece is present and its king and rook are at home.
int standing_castling_rights();

// True when neither side can ever mate: bare kings, a single minor piece
// against a bare king, or one bishop each on squares of one colour.
bool dead_material();

// Called with a move just made and found legal: records the position and
// tests for the end of the game by the rules; returns the end flags, 0
// while play goes on. Prints nothing.
int judge_move();

// The result the game-end flags give, for the side to move in the final
// position: 1 white won, 2 black won, 3 drawn, 0 (no flag) none.
int end_result(int flags);

// judge_move with the claim printed and current_game.end_flags set. True if the
// game ended.
bool adjudicate();

// For the side to move in a position not reached by a move (a set-up):
// when it has no legal move, prints the mate or stalemate claim, sets the
// flag and returns true.
bool claim_no_legal_move();

}  // namespace kivo
