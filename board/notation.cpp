#include "board/notation.h"

namespace kivo {

void move_to_text(const move_bytes& m, char* out) {
    out[0] = static_cast<char>('a' + (m.from & 7));
    out[1] = static_cast<char>('1' + ((m.from >> 3) & 7));
    out[2] = static_cast<char>('a' + (m.to & 7));
    out[3] = static_cast<char>('1' + ((m.to >> 3) & 7));
    out[4] = '\0';
    // Every value but the rook, bishop and knight choices means a queen.
    if (m.type == t_wp7 || m.type == t_bp2) {
        const int choice = m.flags & promo_mask;
        out[4] = choice == promo_rook ? 'r' : choice == promo_bishop ? 'b' : choice == promo_knight ? 'n' : 'q';
        out[5] = '\0';
    }
}

}  // namespace kivo
