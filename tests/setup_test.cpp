// The shell's new game: the position, the per-game tables and the
// shell's own state as a game starts.
#include <cstring>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/repetition.h"
#include "game/adjudicate.h"
#include "search/search.h"
#include "shell/commands.h"
#include "shell/shell.h"
#include "play.h"
#include "snapshot.h"
#include "support.h"

namespace {

using namespace kivo;
using kivo_test::game_in_progress;
using kivo_test::play;
using kivo_test::set_position;

// ---------------------------------------------------------------- new game

TEST(NewGame, ResetsGameShellStateAndTables) {
    kivo_test::init_engine();
    new_game();
    // The snapshot of an untouched new game is the reference; everything below is then set away
    // from its starting value, so that a field the reset forgets shows up.
    const kivo_test::position_snapshot fresh = kivo_test::take_snapshot();
    game_in_progress();
    rep_insert();
    shell.think_requested = settings.ponder_enabled = shell.pondering = true;
    shell.read_next_line = false;
    current_game.end_flags = 3;
    shell.depth_limit = 5;
    shell.time_per_move = 77;
    shell.use_clock = true;
    worker.square_count[1][2] = 7;
    worker.square_gain[3][4] = 9;
    worker.history_tries[1][2][3] = worker.history_good[1][2][3] = 11;
    worker.countermove[1][2][3] = {5, 6, 7, 8};
    worker.countermove[0][0][0] = {1, 2, 3, 4};     // the first and last moves of the
    worker.countermove[11][63][63] = {9, 10, 11, 12};  // table, cleared in runs of moves
    // Both modes are run because the engine's side depends on them: black in xboard mode, force
    // mode at the console.
    for (const bool xboard : {false, true}) {
        settings.xboard_mode = xboard;
        new_game();
        EXPECT_EQ(settings.engine_mode, xboard ? mode_black : mode_force);
    }
    settings.xboard_mode = false;
    EXPECT_EQ(kivo_test::differences(fresh, kivo_test::take_snapshot()), "");
    EXPECT_EQ(worker.ply, 0);
    EXPECT_EQ(worker.cur_ply, worker.ply_stack);
    EXPECT_EQ(worker.cur_ply->list_start, worker.move_area);
    EXPECT_EQ(board_setup.move_number_base, 2);
    EXPECT_FALSE(shell.think_requested || settings.ponder_enabled || shell.pondering);
    EXPECT_TRUE(shell.read_next_line);
    EXPECT_EQ(current_game.end_flags, 0);
    EXPECT_EQ(shell.depth_limit, 12);
    EXPECT_EQ(shell.time_per_move, 10000000);
    EXPECT_TRUE(shell.use_clock) << "the clock setting survives";
    shell.use_clock = false;
    // The counts start from 100, not from zero like the other tables checked here.
    EXPECT_EQ(worker.square_count[1][2], 100u);
    EXPECT_EQ(worker.square_gain[3][4], 0u);
    EXPECT_EQ(worker.history_tries[1][2][3], 0u);
    EXPECT_EQ(worker.history_good[1][2][3], 0u);
    // A new game keeps the first two bytes of a countermove and clears the last two: {5, 6, 7, 8}
    // becomes {5, 6, 0, 0}.
    EXPECT_EQ(worker.countermove[1][2][3], (move_bytes{5, 6, 0, 0}));
    EXPECT_EQ(worker.countermove[0][0][0], (move_bytes{1, 2, 0, 0}));
    EXPECT_EQ(worker.countermove[11][63][63], (move_bytes{9, 10, 0, 0}));
    // Only the start position is in the repetition table, once.
    int used = 0;
    // A slot counts as used when the upper half of its key is not zero.
    for (const rep_entry& e : worker.rep_table) used += e.key_hi != 0;
    EXPECT_EQ(used, 1);
    EXPECT_EQ(worker.rep_table[worker.cur_ply->rep_slot].key_hi, static_cast<std::uint32_t>(worker.pos_key >> 32));
    EXPECT_EQ(worker.rep_table[worker.cur_ply->rep_slot].count, 0);
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) play(m);
    // The four knight moves restore the start position, and rep_insert returns how often it was
    // there before. The result 1 therefore shows that new_game had entered it; without that entry
    // it would be 0.
    EXPECT_EQ(rep_insert(), 1) << "the start position already counts once";
}

}  // namespace
