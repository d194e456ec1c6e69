// kivo-bench budget, the engine's time budget for the tools that check the
// time Kivo took: what it prints is time_budget's answer for the clock, the
// ply and the control given, the low-clock rule included.
#include <stdio.h>
#include <sys/wait.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/time_control.h"

namespace {

struct budget_case {
    int clock_ms, ply, moves, increment_ms;
};

// The budget of one case, asked of the program.
std::string asked(const budget_case& c, int* status) {
    const std::string command = "echo '" + std::to_string(c.clock_ms) + " " + std::to_string(c.ply) + " " +
                                std::to_string(c.moves) + " " + std::to_string(c.increment_ms) + "' | " +
                                KIVO_BENCH_BINARY + " budget 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int rc = pclose(pipe);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

TEST(BenchBudget, PrintsTheEnginesOwnBudget) {
    const budget_case cases[] = {
        {10000, 0, 0, 0},      // the whole game in one period: 40 moves to go
        {10000, 300, 0, 100},  // late: at least 12 to go; a small increment counts as none
        {60000, 20, 0, 2000},  // an increment that counts
        {60000, 15, 40, 0},    // 40 moves a control
        {500, 80, 0, 0},       // below the low clock: less than a share of the clock
        {150, 80, 0, 0},       // at the floor: the move comes at once
    };
    for (const budget_case& c : cases) {
        kivo::game_clock clock;
        clock.time_left = c.clock_ms;
        clock.moves_per_control = c.moves;
        clock.time_increment = c.increment_ms;
        const std::int64_t want = kivo::time_budget(clock, c.ply);
        int status = -1;
        EXPECT_EQ(asked(c, &status), std::to_string(want) + "\n") << c.clock_ms << " ms at ply " << c.ply;
        EXPECT_EQ(status, 0);
    }
    // The low-clock rule is the engine's, not a share of the clock: 500 ms
    // over 12 moves would be 41.
    int status = -1;
    EXPECT_LT(std::stoll(asked({500, 300, 0, 0}, &status)), 500 / 12);
    EXPECT_EQ(asked({150, 300, 0, 0}, &status), "0\n");
}

TEST(BenchBudget, RefusesALineItCannotRead) {
    int status = -1;
    const std::string out = asked({-5, 0, 0, 0}, &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("want CLOCK_MS PLY MOVES INC_MS"), std::string::npos) << out;
}

}  // namespace
