// Building the whole incremental position from the set-up description.
#pragma once

namespace kivo {

// Score below which the engine resigns; derivation resets it.
extern int resign_threshold;

// Fills board, piece list, piece sets, bitboards, counts, material, keys,
// the castling rooks and pseudo-pieces from setup_board, setup_castling and
// the en-passant square of ply 0. Empties the repetition table.
void derive_position();

}  // namespace kivo
