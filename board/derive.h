// Building the whole incremental position from the set-up description.
#pragma once

namespace kivo {

// The resign threshold that every derivation starts from (rb changes it).
constexpr int default_resign_threshold = -1200;

// What setting up a position leaves for the game played from it, beside
// the position itself: one value, `board_setup`.
struct board_setup_state {
    // 2 when the set-up position has white to move, 3 when black; the move
    // number of a prompt is (ply + move_number_base) / 2. parse_fen sets it.
    int move_number_base = 2;
    // Score below which the engine resigns (when the personality's resign
    // switch allows it); derivation resets it to default_resign_threshold.
    int resign_threshold = default_resign_threshold;
};
extern board_setup_state board_setup;

// Fills board, piece list, piece sets, bitboards, counts, material, keys,
// the castling rooks and pseudo-pieces from setup_board, setup_castling and
// the en-passant square of ply 0. Empties the repetition table.
void derive_position();

}  // namespace kivo
