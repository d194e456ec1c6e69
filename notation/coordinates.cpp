/*
 * Converts between moves and coordinate text by numbering squares as file + 8 * rank, and finds
 * the move a text means by generating the moves of the current position and comparing.
 * find_coordinate_move matches the two squares alone and may return a move that leaves the king in
 * check, while coordinate_move compares the whole text against legal moves. Both lookups overwrite
 * the start of the move area.
 */
#include "notation/coordinates.h"

#include <cstring>

#include "movegen/generate.h"
#include "notation/legal_moves.h"

namespace kivo {

char promotion_letter(std::uint8_t flags) {
    switch (flags & promo_mask) {
        case promo_rook: return 'r';
        case promo_bishop: return 'b';
        case promo_knight: return 'n';
        default: return 'q';  // the queen, chosen or by default
    }
}

void move_to_text(const move_bytes& m, char* out) {
    out[0] = static_cast<char>('a' + (m.from & 7));
    out[1] = static_cast<char>('1' + ((m.from >> 3) & 7));
    out[2] = static_cast<char>('a' + (m.to & 7));
    out[3] = static_cast<char>('1' + ((m.to >> 3) & 7));
    out[4] = '\0';
    if (is_promotion(m)) {
        out[4] = promotion_letter(m.flags);
        out[5] = '\0';
    }
}

std::string coordinate_text(const move_bytes& m) {
    char text[move_text_size];
    move_to_text(m, text);
    return text;
}

int square_of_text(const char* s) {
    if (s[0] < 'a' || s[0] > 'h' || s[1] < '1' || s[1] > '8') return -1;
    return (s[0] - 'a') + 8 * (s[1] - '1');
}

bool move_shaped(const char* text) {
    const std::size_t n = std::strlen(text);
    // The length test comes first, so text[4] is a real character here; strchr would also match
    // the terminator.
    return (n == 4 || (n == 5 && std::strchr("qrbnk", text[4]))) && square_of_text(text) >= 0 &&
           square_of_text(text + 2) >= 0;
}

std::uint8_t promotion_choice(char letter) {
    switch (letter) {
        case 'r': return promo_rook;
        case 'b': return promo_bishop;
        case 'n': return promo_knight;
        default: return promo_queen;
    }
}

const move_rec* find_coordinate_move(const char* text) {
    generate_targets();
    expand_targets(worker.move_area);
    const int from = square_of_text(text);
    const int to = from < 0 ? -1 : square_of_text(text + 2);
    if (to < 0) return nullptr;
    // expand_targets has set the next ply's list_start to the end of this list. The first match
    // wins, so of several promotions on the same squares the caller gets the one generated first.
    for (const move_rec* m = worker.move_area; m != (worker.cur_ply + 1)->list_start; ++m)
        if (m->from == from && m->to == to) return m;
    return nullptr;
}

move_bytes coordinate_move(const std::string& text) {
    const int from = square_of_text(text.c_str());
    const int to = from < 0 ? -1 : square_of_text(text.c_str() + 2);
    if (to < 0) return null_move;
    // The text comparison tells promotions apart: e7e8q and e7e8r share both squares, and a bare
    // e7e8 matches neither.
    for (const move_rec& m : legal_move_list())
        if (m.from == from && m.to == to && coordinate_text(m) == text) return m;
    return null_move;
}

}  // namespace kivo
