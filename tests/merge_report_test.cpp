// The merge command's report through the real binary: every game of a PGN
// file numbered as it stands in the file (games without a "[Result" tag,
// without tags at all, with "*", with a damaged header or a move that
// cannot be played among them), a skipped one followed by "Not learning",
// and a summary that counts what the lines above it say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace {

using kivo_test::engine;

struct merge_case {
    const char* name;
    std::string pgn;
    std::vector<std::string> report;  // the merge's lines, in order, one after the other
};

void run_merge(const merge_case& c) {
    engine e({{"games.pgn", c.pgn}});
    e.send("merge games.pgn");
    e.send("quit");
    e.close_input();
    ASSERT_TRUE(e.finish(30000)) << c.name;
    const std::vector<std::string>& lines = e.lines();
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != c.report.front()) ++at;
    ASSERT_LT(at, lines.size()) << c.name << ": no line \"" << c.report.front() << "\"";
    for (const std::string& expected : c.report) {
        ASSERT_LT(at, lines.size()) << c.name << ": the report ends before \"" << expected << "\"";
        EXPECT_EQ(lines[at++], expected) << c.name;
    }
}

TEST(MergeReport, GamesAreNumberedAsTheyStandInTheFile) {
    const merge_case cases[] = {
        {"five games, the third without a result tag and ended by *, the fourth with an unreadable move",
         "[Event \"1\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n"
         "[Event \"2\"]\n[Result \"0-1\"]\n\n1. d4 d5 0-1\n\n"
         "[Event \"3\"]\n[White \"?\"]\n\n1. c4 e5 *\n\n"
         "[Event \"4\"]\n[Result \"1/2-1/2\"]\n\n1. e4 c5 2. Nf3 Qxz9 1/2-1/2\n\n"
         "[Event \"5\"]\n[Result \"1-0\"]\n\n1. e4 e6 1-0\n",
         {"Game = 1  Ply = 2", "Game = 2  Ply = 2", "Game = 3  Ply = 2", "Not learning", "Game = 4  Ply = 3",
          "Not learning", "Game = 5  Ply = 2",
          "Merged games.pgn: 5 games read, 3 learned, 2 skipped (first skipped: game 3, no result)"}},
        {"games without tags, a \"*\" result, an illegal move, a header without moves",
         "1. e4 e5 1-0 1-0\n\n"                                          // a repeated marker starts no game
         "1. d4 d5 *\n\n"                                                // no tags, no result
         "[Event \"3\"]\n[Result \"*\"]\n\n1. c4 *\n\n"                  // its moves are not replayed
         "[Result \"0-1\"]\n\n1. e4 f6 2. Qh5+ a6 0-1\n\n"               // a6 leaves the king in check
         "[Event \"5\"]\n[Result \"1-0\"]\n"                             // a header cut off by the next one
         "[Event \"6\"]\n[Result \"1-0\"]\n\n1. Nf3 {a comment} 1-0\n",
         {"Game = 1  Ply = 2", "Game = 2  Ply = 2", "Not learning", "Game = 3  Ply = 0", "Not learning",
          "Game = 4  Ply = 3", "Not learning", "Game = 5  Ply = 0", "Not learning", "Game = 6  Ply = 1",
          "Merged games.pgn: 6 games read, 2 learned, 4 skipped (first skipped: game 2, no result)"}},
        {"a last game cut off in its moves",
         "[Event \"1\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n[Event \"2\"]\n\n1. d4 d5 2. c4",
         {"Game = 1  Ply = 2", "Game = 2  Ply = 3", "Not learning",
          "Merged games.pgn: 2 games read, 1 learned, 1 skipped (first skipped: game 2, no result)"}},
    };
    for (const merge_case& c : cases) run_merge(c);
}

}  // namespace
