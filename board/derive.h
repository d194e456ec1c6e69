// Building the whole incremental position from the set-up description.
#pragma once

#include <cstdint>

namespace kivo {

// The resign threshold that every derivation starts from (rb changes it).
constexpr int default_resign_threshold = -1200;

// The set-up: the position being set up (its squares and castling rights,
// which parse_fen writes and derive_position reads), the move number base
// of the game played from it and the resign threshold. One value,
// `board_setup`.
struct board_setup_state {
    // The kind on every square (empty_kind where none), a1 = 0 to h8 = 63.
    std::int32_t squares[64] = {};
    // The castling rights: 1 K, 2 Q, 4 k, 8 q.
    std::int32_t castling = 0;
    // 2 when the set-up position has white to move, 3 when black; the move
    // number of a prompt is (ply + move_number_base) / 2. parse_fen sets it.
    int move_number_base = 2;
    // Score below which the engine resigns (when the personality's resign
    // switch allows it); derivation resets it to default_resign_threshold.
    int resign_threshold = default_resign_threshold;
};
extern board_setup_state board_setup;

// Fills board, piece list, piece sets, bitboards, counts, material, keys,
// the castling rooks and pseudo-pieces from board_setup's squares and
// castling rights and the en-passant square of ply 0. Empties the
// repetition table.
void derive_position();

}  // namespace kivo
