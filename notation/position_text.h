// A position as text: the castling rights a game from the standard start
// still holds, and the position as a FEN.
#pragma once

#include <string>

namespace kivo {

// Castling rights as bits: white short, white long, black short, black long
// (K, Q, k, q: the bits of board_setup.castling as parse_fen keeps them).
enum : int { right_white_short = 1, right_white_long = 2, right_black_short = 4, right_black_long = 8 };
constexpr int all_castling_rights = right_white_short | right_white_long | right_black_short | right_black_long;

// The rights left after a move from or to `sq`: a right goes when its king
// or rook leaves home or the rook is captured there.
int castling_rights_after(int rights, int sq);

// The castling rights still held in the game on the ply stack, which must
// have been played from the standard starting position.
int castling_rights_held();

// The current position as a FEN, for a game from the standard start.
std::string position_fen();

}  // namespace kivo
