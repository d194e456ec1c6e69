/*
 * Starts a fresh game, then resets the shell's search limits and the flags that steer its next
 * pass.
 */
#include "shell/setup.h"

#include "learn/learning.h"
#include "search/game_start.h"
#include "shell/commands.h"
#include "shell/shell.h"

namespace kivo {

void new_game() {
    start_new_game();
    pondering = false;
    depth_limit = default_depth_limit;
    time_per_move = unlimited_move_time;
    read_next_line = true;
    think_requested = false;
    game_end_flags = 0;
    game_learning.learnable = true;
    // In xboard mode the engine takes Black; at the console it starts in force mode.
    settings.engine_mode = settings.xboard_mode ? mode_black : mode_force;
}

}  // namespace kivo
