// The `bookview` console command: the book's view of the current
// position. It lists the moves the learn tree holds here with the terms of
// the book's choice (results, mark, percentage, the log of the games and
// the bar), runs the preload of learned scores as a search would and tells
// what became of the scores of the nearest plies, and shows what the
// transposition table then holds for the position after each legal move,
// which is what the search meets first below the root.
#pragma once

namespace kivo {

// Prints the view; the table keeps what the preload stored.
void command_bookview();

}  // namespace kivo
