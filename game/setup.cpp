/*
 * Starts a game from the initial position or a FEN, setting the board first because
 * record_game_start records the key, rights and ply it finds there.
 */
#include "game/setup.h"

#include "game/adjudicate.h"
#include "learn/learning.h"
#include "search/game_start.h"
#include "search/think.h"

namespace kivo {

void start_game() {
    start_new_game();
    current_game.end_flags = 0;
    game_learning.learnable = true;
    record_game_start();
    clear_search_result(worker.ply_stack[0]);
    current_search.mate_score_seen = 0;
}

bool set_up_position(const char* fen) {
    if (!parse_fen(fen)) return false;
    record_game_start();
    clear_search_result(worker.ply_stack[0]);
    return true;
}

}  // namespace kivo
