/*
 * Unwinds the game to ply 0, loads the starting position, clears the search tables and enters that
 * position for repetition checks.
 */
#include "search/game_start.h"

#include <cstdlib>
#include <ctime>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/position.h"
#include "board/repetition.h"
#include "eval/pawns.h"
#include "search/search.h"
#include "search/tt.h"

namespace kivo {

void start_new_game() {
    while (worker.ply != 0) {
        // Undone in reverse: the repetition entry first, then its move.
        rep_remove();
        take_back();
    }
    worker.cur_ply = worker.ply_stack;
    worker.cur_ply->list_start = worker.move_area;
    std::srand(static_cast<unsigned>(std::clock()));
    parse_fen(start_fen);
    tt_clear();
    clear_pawn_hash();
    clear_search_statistics();
    rep_insert();
}

}  // namespace kivo
