// Merging the games of a PGN file into the learn tree: a reader of tag
// pairs and move text that follows the "[Result" tags, skips comments,
// variations, annotations and escape lines, and replays the first 60 plies
// of every decided or drawn game in standard algebraic notation.
#pragma once

#include "board/position.h"

namespace kivo {

// Plies of a PGN game that are replayed and learned.
constexpr int merge_plies = 60;
// Longest token (and tag name or value) kept; the rest of a longer one is
// dropped.
constexpr int max_token_length = 79;

// The SAN token as a move of the current move list, or null_move. A
// promotion carries the piece it names (=Q, =R, =B, =N, also without the
// '='): flags 0 for a queen, as when no piece is named, else the rook,
// bishop or knight choice. The first legal match is taken; a text that
// matches only moves leaving the king in check gives the first of those,
// which the merge then refuses to play.
move_bytes parse_san(const char* token);

// The merge prints its progress and closing lines; a UCI interface, which
// reads nothing but UCI lines, gets none of them.
extern bool merge_reports;

enum class merge_status { merged, refused, cannot_open };

// Merges the file's games. Every game gets a "Game = %d  Ply = %d" line
// (games numbered in file order, plies replayed), then "Not learning" when
// it is skipped: no result, or a move that cannot be read or played (then
// nothing of it is learned). A game whose promotion the tree cannot hold
// (its list holds that move with another piece) is learned up to the ply
// before it, with a line that says so. A closing line counts the games
// read, learned and skipped, and names the first skipped game and why.
// Only at the first ply of a game played from the starting position;
// otherwise prints an error line and changes nothing (refused). A file
// that cannot be opened changes nothing and prints nothing here.
merge_status merge_pgn(const char* file_name);

// The merge command: the file name is the first word of args (up to 79
// characters; a longer one is refused). "Error (cannot open): FILE" for a
// file that cannot be opened. After the merge (or a missing file) the book
// value before the last book command is restored; a refused merge changes
// nothing.
void command_merge(const char* args);

}  // namespace kivo
