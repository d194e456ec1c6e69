// Moves in coordinates, as the protocols and the console write and read
// them: e2e4, e1g1 for castling, e7e8q with the promotion piece.
#pragma once

#include <cstdint>
#include <string>

#include "board/position.h"

namespace kivo {

// Characters a move's text takes, its terminator included.
constexpr int move_text_size = 6;

// The letter of the piece a promotion's flags choose: r, b, n, or q for
// any other value.
char promotion_letter(std::uint8_t flags);

// Writes the move's text (e2e4, e7e8q, g7h8n) with its terminator into
// out, which holds move_text_size characters.
void move_to_text(const move_bytes& m, char* out);

// The move's text as a string.
std::string coordinate_text(const move_bytes& m);

// The square a text begins with (e4 is 28), or -1 when it begins with none.
int square_of_text(const char* s);

// A word of four characters, two squares, or five with a promotion letter
// after them (q, r, b, n, or k, which promotes to a queen): the shape of a
// move the console and an interface type.
bool move_shaped(const char* text);

// The promotion a typed move's fifth character chooses: r, b or n, and a
// queen for any other.
std::uint8_t promotion_choice(char letter);

// The generated move of the side to move, legal or leaving its king in
// check, from the square the text begins with to the square after it; the
// rest of the text is not read. Lists the moves at the start of the move
// area. nullptr when the text begins with no two squares or no generated
// move joins them.
const move_rec* find_coordinate_move(const char* text);

// The legal move whose text is exactly `text` (e2e4; a promotion with its
// piece, e7e8q); null_move when none.
move_bytes coordinate_move(const std::string& text);

}  // namespace kivo
