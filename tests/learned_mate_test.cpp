// A game that ends in a mate found by the search, learned through the
// binary: at the console, in xboard and in UCI mode, in both learning modes,
// by the PGN merge onto a line that holds the search's mate score, and
// joined by the tree merge. The mating move's learned score is a win for
// its mover and the move that walked into the mate a loss for its mover,
// so that a depth-3 search with that learn file no longer plays into it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_process.h"
#include "scratch_dir.h"

namespace {

using kivo_test::engine;

std::string read_text(const std::string& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct tool_run {
    int status;
    std::string out;
};

tool_run learn_tool(const std::string& args) {
    const int rc = std::system((std::string(KIVO_LEARN_BINARY) + " " + args + " >tool.out 2>&1").c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_text("tool.out")};
}

// The learned score of a move (coordinates) listed by kivo-learn show after
// the moves given.
std::optional<int> learned_score(const std::string& file, const std::string& moves, const std::string& move) {
    const tool_run show = learn_tool("show " + file + " " + moves);
    std::istringstream in(show.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string san, coord;
        int score = 0;
        if (words >> san >> coord >> score && coord == move) return score;
    }
    return std::nullopt;
}

// A script step: a line to send, or (starting with '@') a pattern of a
// line to wait for.
using script = std::vector<std::string>;

// Runs the engine in `dir` on the script; false when a wait ran out or the
// engine did not end at the end of its input.
bool run_script(const std::string& dir, const script& steps, std::string& transcript) {
    engine e({}, dir);
    std::size_t seen = 0;
    for (const std::string& step : steps) {
        if (step[0] != '@') {
            e.send(step);
            continue;
        }
        const int i = e.wait_line(step.substr(1), seen, 30000);
        if (i < 0) {
            for (const std::string& l : e.lines()) transcript += l + "\n";
            transcript += "(no line " + step.substr(1) + ")\n";
            return false;
        }
        seen = static_cast<std::size_t>(i) + 1;
    }
    e.close_input();
    const bool ended = e.finish(30000);
    for (const std::string& l : e.lines()) transcript += l + "\n";
    return ended;
}

// The game: 1. f3 e5 2. g4, and Kivo, searching for Black, mates with Qh4.
// The console learns the game when the move that ends it is made, before it
// reads its next line.
const script console_game = {"force", "f2f3", "e7e5", "g2g4", "go", "@My best move is d8h4"};
const script xboard_game = {"xboard", "protover 2", "new", "force", "f2f3", "e7e5", "g2g4", "go",
                            "@move d8h4", "result 0-1 {Black mates}", "ping 1", "@pong 1"};
const script uci_game = {"uci", "ucinewgame", "position startpos moves f2f3 e7e5 g2g4", "go depth 3",
                         "@bestmove d8h4*", "position startpos moves f2f3 e7e5 g2g4 d8h4", "ucinewgame",
                         "isready", "@readyok"};
// The same game learned first by the engine onto a line after 2. g4 that
// the merge of a.pgn made (so that the mating move is appended with the
// search's mate score itself), then merged from b.pgn: the merge adds its
// result's pull to that mate score.
const script merged_game = {"merge a.pgn", "force", "f2f3", "e7e5", "g2g4", "go", "@My best move is d8h4", "new",
                            "merge b.pgn"};

const char a_pgn[] = "[Event \"a\"]\n[Result \"1-0\"]\n\n1. f3 e5 2. g4 Nc6 1-0\n";
const char b_pgn[] = "[Event \"b\"]\n[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n";

struct mate_case {
    const char* name;
    const script* game;
    int mode;   // learning_mode in kivo.per
    int least;  // the size the learned scores reach at least
};

TEST(LearnedMates, TheMateIsLearnedAsAWinForTheMatingSideInEveryInterfaceAndMode) {
    // Learning mode 1 weighs a move's score against its games' results by
    // their number: one game moves a saturated score a sixteenth of the way
    // to the result's worth, two games two seventeenths.
    const mate_case cases[] = {
        {"console", &console_game, 0, 8000}, {"xboard", &xboard_game, 0, 8000}, {"uci", &uci_game, 0, 8000},
        {"console, mode 1", &console_game, 1, 7500}, {"xboard, mode 1", &xboard_game, 1, 7500},
        {"uci, mode 1", &uci_game, 1, 7500}, {"pgn merge", &merged_game, 0, 8000},
        {"pgn merge, mode 1", &merged_game, 1, 7000},
    };
    for (const mate_case& c : cases) {
        SCOPED_TRACE(c.name);
        const kivo_test::scratch_dir dir("kivo-learned-mate");
        if (c.mode != 0) std::ofstream("kivo.per") << "*learning_mode " << c.mode << "\n";
        std::ofstream("a.pgn") << a_pgn;
        std::ofstream("b.pgn") << b_pgn;
        std::string transcript;
        ASSERT_TRUE(run_script(dir.path().string(), *c.game, transcript)) << transcript;
        // The file and the tree merge of it with itself, which adds the
        // counts and keeps the scores.
        const tool_run merged = learn_tool("merge learn.dat learn.dat both.dat");
        EXPECT_EQ(merged.status, 0) << merged.out;
        for (const char* file : {"learn.dat", "both.dat"}) {
            SCOPED_TRACE(file);
            const std::optional<int> into = learned_score(file, "f2f3 e7e5", "g2g4");
            const std::optional<int> mate = learned_score(file, "f2f3 e7e5 g2g4", "d8h4");
            ASSERT_TRUE(into && mate) << transcript << learn_tool(std::string("show ") + file + " f2f3 e7e5").out;
            EXPECT_LE(*into, -c.least) << "the move into the mate, for White";
            EXPECT_GE(*mate, c.least) << "the mating move, for Black";
            EXPECT_LE(*mate, 8000);
            const tool_run check = learn_tool(std::string("check ") + file);
            EXPECT_EQ(check.status, 0) << check.out;
        }
        // With that file a depth-3 search after 1. f3 e5 does not walk into
        // the mate.
        transcript.clear();
        ASSERT_TRUE(run_script(dir.path().string(),
                               {"sd 3", "force", "f2f3", "e7e5", "go", "@My best move is *", "force"}, transcript))
            << transcript;
        EXPECT_EQ(transcript.find("My best move is g2g4"), std::string::npos) << transcript;
        EXPECT_NE(transcript.find("My best move is "), std::string::npos) << transcript;
    }
}

}  // namespace
