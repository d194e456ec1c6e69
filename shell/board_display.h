// The console's board display.
#pragma once

namespace kivo {

// Prints the board, then the two hash keys in hexadecimal.
void print_board();

}  // namespace kivo
