/*
 * Writes moves as coordinate text into the shared command_word and prints the board with its hash
 * keys.
 */
#include "shell/notation.h"

#include <cinttypes>
#include <cstdio>

#include "board/notation.h"
#include "shell/shell.h"

namespace kivo {

void format_move(const move_bytes& m) { move_to_text(m, shell.command_word); }

void print_board() {
    // Indexed by piece type: 0 to 11 give capitals, 15 to 26 small letters, 30 the dot.
    static const char letters[] = "PPPPPPPNBRQK???pppppppnbrqk???.";
    std::printf("\n");
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file)
            std::printf(" %c ", letters[worker.piece_list[worker.board[rank * 8 + file]].type]);
        std::printf("\n");
    }
    std::printf("hashPtr = %" PRIx64 "\n", worker.pos_key);
    std::printf("pawnPtr = %" PRIx64 "\n", worker.pawn_key);
}

}  // namespace kivo
