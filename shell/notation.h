// Coordinate move text and the console board display.
#pragma once

#include "board/position.h"

namespace kivo {

// Writes the move's coordinate text (e2e4, e7e8q, g7h8n) into command_word.
void format_move(const move_bytes& m);
// Prints the board, then the two hash keys in hexadecimal.
void print_board();

}  // namespace kivo
