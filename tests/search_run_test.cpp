// The side the engine plays travels from the front end's mode through the
// search's limits to every search thread's evaluation.
#include <gtest/gtest.h>

#include "engine/state.h"
#include "search/think.h"
#include "shell/commands.h"
#include "support.h"

namespace {

using namespace kivo;

TEST(SearchRun, TheShellHandsTheSideItsModePlays) {
    const int saved = engine_mode;
    const struct {
        int mode;
        played_side side;
    } cases[] = {
        {mode_black, played_side::black},     {mode_white, played_side::white},
        {mode_force, played_side::neither},   {mode_analyze, played_side::neither},
        {mode_search, played_side::neither},
    };
    for (const auto& c : cases) {
        engine_mode = c.mode;
        EXPECT_EQ(shell_limits().engine_side, c.side) << "mode " << c.mode;
    }
    engine_mode = saved;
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
