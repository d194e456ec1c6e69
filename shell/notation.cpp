#include "shell/notation.h"

#include <cinttypes>
#include <cstdio>

#include "shell/shell.h"

namespace kivo {

void format_move(const move_bytes& m) {
    const char ff = static_cast<char>('a' + (m.from & 7)), tf = static_cast<char>('a' + (m.to & 7));
    const int fr = (m.from >> 3) + 1, tr = (m.to >> 3) + 1;
    // Every value but the rook, bishop and knight choices means a queen.
    if (m.type == t_wp7 || m.type == t_bp2) {
        const int choice = m.flags & promo_mask;
        const char piece = choice == promo_rook ? 'r' : choice == promo_bishop ? 'b' : choice == promo_knight ? 'n' : 'q';
        std::snprintf(command_word, sizeof command_word, "%c%d%c%d%c", ff, fr, tf, tr, piece);
    } else {
        std::snprintf(command_word, sizeof command_word, "%c%d%c%d", ff, fr, tf, tr);
    }
}

void print_board() {
    static const char letters[] = "PPPPPPPNBRQK???pppppppnbrqk???.";
    std::printf("\n");
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file) std::printf(" %c ", letters[piece_list[board[rank * 8 + file]].type]);
        std::printf("\n");
    }
    std::printf("hashPtr = %" PRIx64 "\n", pos_key);
    std::printf("pawnPtr = %" PRIx64 "\n", pawn_key);
}

}  // namespace kivo
