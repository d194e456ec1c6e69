// Merging the games of a PGN file into the learn tree: a token scanner
// that follows the "[Result" tags and replays the first 60 plies of every
// decided or drawn game in standard algebraic notation.
#pragma once

#include "board/position.h"

namespace kivo {

// Plies of a PGN game that are replayed and learned.
constexpr int merge_plies = 60;
// Longest token kept; the rest of a longer one is dropped.
constexpr int max_token_length = 79;

// The SAN token as a move of the current move list (flags 0, so a
// promotion is a queen's), or null_move. The first legal match is taken;
// a text that matches only moves leaving the king in check gives the
// first of those, which the merge then refuses to play.
move_bytes parse_san(const char* token);

// Merges the file's games (a game with a move that cannot be played is
// not learned: "Not learning"), printing a "Game = %d  Ply = %d" line for every
// game but the last. Only at the first ply of a game played from the
// starting position; otherwise prints an error line and changes nothing.
// A file that cannot be opened does nothing. False when refused.
bool merge_pgn(const char* file_name);

// The merge command: the file name is the first word of args (up to 79
// characters; a longer one is refused). After the merge the book value
// before the last book command is restored; a refused merge changes
// nothing.
void command_merge(const char* args);

}  // namespace kivo
