// Games as long as the engine keeps: a generated legal game of 2,000 plies
// that no draw rule ends, checked on its own, then fed to the real binary,
// which must follow it, move and analyze at its end, and refuse a move
// beyond its game record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"
#include "engine_process.h"
#include "long_game.h"

namespace {

using kivo::max_game_plies;
using kivo_test::engine;
using kivo_test::matches;

constexpr unsigned game_seed = 2026;
// Where the engine takes over in the first test: close to the limit,
// with room left for its own move and its analysis.
constexpr std::size_t followed_plies = 1990;

const std::vector<std::string>& the_game() {
    static const std::vector<std::string> game = kivo_test::long_game(max_game_plies, game_seed);
    return game;
}

// A thinking line in xboard mode: depth, score, centiseconds, nodes, moves.
bool is_thinking_line(const std::string& line) {
    int depth = 0, score = 0;
    long long centis = 0, nodes = 0;
    char move = 0;
    return std::sscanf(line.c_str(), "%d %d %lld %lld %c", &depth, &score, &centis, &nodes, &move) == 5;
}

// Sends a ping and waits for its pong: every line before the returned
// index was written for the lines sent before. A search for the engine's
// own move answers a ping only after the move.
int sync(engine& e, std::size_t from) {
    static int pings = 0;
    const std::string n = std::to_string(++pings);
    e.send("ping " + n);
    return e.wait_line("pong " + n, from, 20000);
}

// Index of the first thinking line from `from` on, waiting up to
// timeout_ms; -1 if none came.
int wait_thinking_line(engine& e, std::size_t from, int timeout_ms) {
    for (std::size_t i = from;; ++i) {
        const int line = e.wait_line("*", i, timeout_ms);
        if (line < 0) return -1;
        i = static_cast<std::size_t>(line);
        if (is_thinking_line(e.lines()[i])) return line;
    }
}

void start_and_follow(engine& e, std::size_t plies) {
    for (const char* line : {"xboard", "post", "protover 2", "new", "force", "st 1"}) e.send(line);
    for (std::size_t i = 0; i < plies; ++i) e.send(the_game()[i]);
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// The legal moves of the position after the game's first n plies.
std::vector<std::string> legal_after(std::size_t n) {
    kivo_test::replay(the_game(), n);
    return kivo_test::legal_moves_here();
}

void expect_no_refusal(const std::vector<std::string>& lines, const std::string& allowed = "") {
    for (const std::string& line : lines) {
        if (line == allowed) continue;
        EXPECT_FALSE(matches(line, "Illegal move*")) << line;
        EXPECT_FALSE(matches(line, "Error*")) << line;
    }
}

TEST(LongGame, GeneratedGameIsLegalAndNoRuleEndsIt) {
    ASSERT_EQ(the_game().size(), static_cast<std::size_t>(max_game_plies));
    EXPECT_EQ(kivo_test::game_fault(the_game()), "");
}

// The checker itself finds each fault it looks for.
TEST(LongGame, CheckerFindsFaultyGames) {
    struct { std::vector<std::string> moves; const char* fault; } cases[] = {
        {{"e2e5"}, "ply 1, e2e5: not generated"},
        {{"e2e4", "f7f6", "d1h5", "e8f7"}, "ply 4, e8f7: leaves the king capturable"},
        {{"f2f3", "e7e5", "g2g4", "d8h4"}, "ply 4, d8h4: no legal reply"},
        {{"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"},
         "ply 8, f6g8: third occurrence of a position"},
    };
    for (const auto& c : cases) EXPECT_EQ(kivo_test::game_fault(c.moves), c.fault);
    // a walk that never looks for a pawn move runs into the fifty-move rule
    const std::vector<std::string> idle = kivo_test::long_game(120, game_seed, 1000);
    ASSERT_EQ(idle.size(), 120u);
    const std::string fault = kivo_test::game_fault(idle);
    EXPECT_TRUE(matches(fault, "ply 100, *")) << fault;
    EXPECT_NE(fault.find(": 100 plies without a pawn move or capture"), std::string::npos) << fault;
}

TEST(LongGame, EngineFollowsTheGameThenMovesAndAnalyzes) {
    ASSERT_EQ(the_game().size(), static_cast<std::size_t>(max_game_plies));
    ASSERT_EQ(kivo_test::game_fault(the_game()), "");
    engine e;
    start_and_follow(e, followed_plies);
    e.send("go");
    const int moved = e.wait_line("move *", 0, 30000);
    ASSERT_GE(moved, 0) << "no move after go at ply " << followed_plies;
    const std::string reply = e.lines()[moved].substr(5);
    EXPECT_TRUE(contains(legal_after(followed_plies), reply)) << "illegal engine move " << reply;

    e.send("force");
    e.send("analyze");
    EXPECT_GE(wait_thinking_line(e, moved + 1, 20000), 0) << "no thinking line while analyzing";
    e.send("exit");
    ASSERT_GE(sync(e, moved + 1), 0);
    e.send("quit");
    EXPECT_TRUE(e.finish(20000)) << "the engine did not end with status 0";
    expect_no_refusal(e.lines());
}

TEST(LongGame, MovesBeyondTheGameRecordAreRefused) {
    ASSERT_EQ(the_game().size(), static_cast<std::size_t>(max_game_plies));
    ASSERT_EQ(kivo_test::game_fault(the_game()), "");
    engine e;
    start_and_follow(e, max_game_plies);
    const std::vector<std::string> at_limit = legal_after(max_game_plies);
    ASSERT_FALSE(at_limit.empty());
    const std::string refused = "Error (game too long): " + at_limit[0];
    e.send(at_limit[0]);
    const int error = e.wait_line(refused, 0, 30000);
    ASSERT_GE(error, 0) << "no refusal of " << at_limit[0];

    // At the limit neither go nor analyze thinks or moves: a search of the
    // engine's own would answer the ping after its move, an analysis after
    // its first iterations' lines.
    e.send("go");
    e.send("analyze");
    ASSERT_GE(sync(e, error + 1), 0);
    e.send("exit");
    // The console prompt shows that the refused move was not made: white
    // is still to move at move (2000 + 2) / 2.
    e.send("xb");
    e.send("xb");
    const int prompt = e.wait_line("White<1001>", error + 1, 20000);
    ASSERT_GE(prompt, 0) << "the position moved on";
    for (int i = error + 1; i < prompt; ++i) {
        EXPECT_FALSE(is_thinking_line(e.lines()[i])) << e.lines()[i];
        EXPECT_FALSE(matches(e.lines()[i], "move *")) << e.lines()[i];
    }

    // undo and remove take moves back from there, and the game's moves are
    // accepted again; the engine then moves into the last ply itself.
    e.send("undo");
    e.send(the_game()[max_game_plies - 1]);
    e.send("remove");
    e.send(the_game()[max_game_plies - 2]);
    e.send(the_game()[max_game_plies - 1]);
    e.send("undo");
    e.send("go");
    const int moved = e.wait_line("move *", prompt + 1, 30000);
    ASSERT_GE(moved, 0) << "no move after go at ply " << max_game_plies - 1;
    const std::string reply = e.lines()[moved].substr(5);
    EXPECT_TRUE(contains(legal_after(max_game_plies - 1), reply)) << "illegal engine move " << reply;
    e.send("go");  // at the limit again, after the engine's own move
    const int synced = sync(e, moved + 1);
    ASSERT_GE(synced, 0);
    for (int i = moved + 1; i < synced; ++i) {
        EXPECT_FALSE(is_thinking_line(e.lines()[i])) << e.lines()[i];
        EXPECT_FALSE(matches(e.lines()[i], "move *")) << e.lines()[i];
    }
    e.send("result 1/2-1/2 {long game}");  // learning takes the game's opening
    EXPECT_GE(e.wait_line("Game Over", synced + 1, 20000), 0);
    e.send("quit");
    EXPECT_TRUE(e.finish(20000)) << "the engine did not end with status 0";
    expect_no_refusal(e.lines(), refused);
}

}  // namespace
