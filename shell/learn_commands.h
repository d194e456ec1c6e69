// The console and xboard commands on the learn file: its switches (book,
// learn_on, book_on and their older names dolearn, douselearn...), its
// views (pr, bookview) and the PGN merge with its report as those front
// ends print it; their table is learn_file_commands (command_table.h).
#pragma once

#include <cstdint>

#include "learn/pgn_merge.h"

namespace kivo {

// The merge's report for the console and xboard: "Game = N  Ply = P" for
// every game, "Not learning" for one that is skipped, a line for a game a
// promotion cuts short, and the closing "Merged FILE: ..." line that
// counts the games read, learned and skipped and names the first skipped
// game and why; a refused merge gets an error line.
merge_report& console_merge_report();

// The pr command: prints record n, or an error line when n is outside
// the file.
void print_learn_record(std::int32_t n);

// The pr command with its argument text: the record number.
void command_pr(const char* args);

// The merge command: the file name is the first word of args (up to 79
// characters; a longer one is refused). "Error (cannot open): FILE" for a
// file that cannot be opened. After the merge (or a missing file) the book
// value before the last book command is restored; a refused merge changes
// nothing.
void command_merge(const char* args);

// The answer of a learn-file switch at the console: "Learning: on", with
// " (no learn file)" when there is none, in which case the switch stays off.
void answer_switch(const char* what, int on);

}  // namespace kivo
