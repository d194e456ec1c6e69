// The side the engine plays travels from the front end (the shell's mode,
// UCI's side to move) in the search's limits to the search threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/state.h"
#include "eval/pawns.h"
#include "fuzz/harness.h"
#include "search/think.h"
#include "search/tt.h"
#include "shell/commands.h"
#include "support.h"

namespace {

using namespace kivo;

TEST(SearchRun, TheShellHandsTheSideItsModePlays) {
    const int saved = settings.engine_mode;
    const struct {
        int mode;
        played_side side;
    } cases[] = {
        {mode_black, played_side::black},     {mode_white, played_side::white},
        {mode_force, played_side::neither},   {mode_analyze, played_side::neither},
        {mode_search, played_side::neither},
    };
    for (const auto& c : cases) {
        settings.engine_mode = c.mode;
        EXPECT_EQ(shell_limits().engine_side, c.side) << "mode " << c.mode;
    }
    settings.engine_mode = saved;
}

// UCI has no mode: the engine plays the side to move of each go.
TEST(SearchRun, UciHandsTheSideToMove) {
    kivo::init_fuzz_engine();
    const std::size_t tt = trans_table.size, pawns = pawn_hash.size;  // the harness leaves the smallest
    const struct {
        const char* position;
        played_side side;
    } cases[] = {
        {"position startpos\ngo depth 1\n", played_side::white},
        {"position startpos moves e2e4\ngo depth 1\n", played_side::black},
        {"position fen 4k3/pp6/8/8/8/8/PP6/4K3 b - - 0 1\ngo depth 1\n", played_side::black},
    };
    for (const auto& c : cases) {
        current_search.limits.engine_side = played_side::neither;
        const std::string lines = c.position;
        run_uci(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
        EXPECT_EQ(current_search.limits.engine_side, c.side) << c.position;
    }
    tt_resize(tt);
    pawn_hash_resize(pawns);
}

// The main thread evaluates for the side of the limits, whatever the last
// search had.
TEST(SearchRun, ThinkSetsTheSideForItsSearch) {
    for (const played_side side : {played_side::white, played_side::black, played_side::neither}) {
        kivo_test::set_position("4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1");
        worker.engine_side = side == played_side::white ? played_side::black : played_side::white;
        search_limits limits;
        limits.depth = 2;
        limits.prints = false;
        limits.reads_input = false;
        limits.engine_side = side;
        EXPECT_EQ(think(limits).outcome, think_outcome::move);
        EXPECT_EQ(worker.engine_side, side);
        EXPECT_EQ(current_search.limits.engine_side, side);
    }
}

}  // namespace
