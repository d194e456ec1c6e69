#include "board/notation.h"

#include <cstdio>

namespace kivo {

void move_to_text(const move_bytes& m, char* out) {
    const char ff = static_cast<char>('a' + (m.from & 7)), tf = static_cast<char>('a' + (m.to & 7));
    const int fr = (m.from >> 3) + 1, tr = (m.to >> 3) + 1;
    // Every value but the rook, bishop and knight choices means a queen.
    if (m.type == t_wp7 || m.type == t_bp2) {
        const int choice = m.flags & promo_mask;
        const char piece = choice == promo_rook ? 'r' : choice == promo_bishop ? 'b' : choice == promo_knight ? 'n' : 'q';
        std::snprintf(out, move_text_size, "%c%d%c%d%c", ff, fr, tf, tr, piece);
    } else {
        std::snprintf(out, move_text_size, "%c%d%c%d", ff, fr, tf, tr);
    }
}

}  // namespace kivo
