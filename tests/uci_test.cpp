// The UCI front end through the real binary: identification and options,
// isready, position (and its malformed forms), every go limit, stop,
// ponderhit, bestmove in every case, and a game learned, then played from
// the book after a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "engine/state.h"
#include "engine_process.h"
#include "move_lines.h"
#include "scratch_dir.h"
#include "session.h"
#include "support.h"

namespace {

using kivo_test::engine;
using kivo_test::legal_line;
using kivo_test::matches;
using kivo_test::run_sessions;

// The test of searchmoves replays the chosen move and the expected reply from here, so it has to
// be the same position that "position startpos" gives the engine.
const std::string start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// White mates at once with h5f7.
const std::string mate_in_one = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";

// The words of a line.
std::vector<std::string> words(const std::string& line) {
    // Extraction splits at any run of white space, so no empty words appear and an empty line
    // gives an empty vector. Callers that index the result first make sure that the line has
    // enough words.
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The moves after "pv" in an info line.
std::vector<std::string> pv_of(const std::string& line) {
    // The search is for the whole word "pv", and the rest of the line is taken as moves, so pv has
    // to be the last field of an info line. A line without it gives an empty vector.
    const std::vector<std::string> w = words(line);
    const auto at = std::find(w.begin(), w.end(), "pv");
    return at == w.end() ? std::vector<std::string>{} : std::vector<std::string>(at + 1, w.end());
}

// A UCI line: nothing else may go out in UCI mode.
bool uci_line(const std::string& line) {
    // rfind with position 0 can match at the start of the line only, which makes it a prefix test.
    // Most prefixes end in a space, so a bare "info" or "bestmove" with nothing after it is not
    // accepted.
    for (const char* start : {"id name ", "id author ", "option name ", "uciok", "readyok", "bestmove ", "info "})
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

TEST(UciSessions, IdentificationOptionsAndReadiness) {
    run_sessions({
        {"uci answers the name, the options and uciok, and nothing else goes out",
         {"uci", "isready", "quit"},
         {"=id name Kivo 0.1", "=id author *", "=option name Hash type spin default 32 min 1 max *",
          "=option name Threads type spin default 1 min 1 max " + std::to_string(kivo::thread_limit()),
          "=option name Ponder type check default false", "=option name OwnBook type check default true",
          "=option name Learning type check default true", "=option name Clear Hash type button",
          "=option name Passed pawn bonus type spin default 20 min 0 max 80",
          "option name Null move reduction type spin default 2 min 1 max 4", "=uciok", "=readyok", "$"},
         {"option name resign*", "Kivo*", "*resign*"}},
        {"setoption takes names in any case, with spaces; an unknown one is named",
         {"uci", "setoption name hash value 1", "setoption name Clear Hash", "setoption name OwnBook value false",
          "setoption name LEARNING value false", "setoption name passed_pawn_bonus value 55",
          "setoption name No Such Thing value 3", "setoption name THREADS value 1000", "uci"},
         {"uciok", "info string no option No Such Thing", "option name Hash type spin default 1 min 1 max *",
          "=option name Threads type spin default " + std::to_string(kivo::thread_limit()) + " min 1 max " +
              std::to_string(kivo::thread_limit()),
          "=option name Ponder type check default false", "=option name OwnBook type check default false",
          "=option name Learning type check default false",
          "option name Passed pawn bonus type spin default 55 min 0 max 80", "uciok", "$"},
         {}},
        {"the console's uci command enters UCI mode",
         {"new", "uci", "isready"},
         {"id name Kivo 0.1", "uciok", "=readyok", "$"}, {}},
    });
}

TEST(UciSessions, GoLimitsStopAndPonderhit) {
    run_sessions({
        {"go depth: an info line per iteration, then bestmove with the expected reply",
         {"uci", "position startpos moves e2e4", "go depth 4", "@within 10000 bestmove *"},
         {"info depth 1 score cp *", "=info depth 2 *", "=info depth 3 *",
          "=info depth 4 *", "=bestmove *"},
         {"info depth 5 *"}},
        {"isready during a search is answered and the search goes on; stop gives its bestmove",
         {"uci", "position startpos", "go infinite", "@within 5000 info depth 1 *", "isready",
          "@within 1000 readyok", "@absent 300 bestmove *", "stop", "@within 1000 bestmove *"},
         {"readyok", "bestmove *"}, {}},
        {"go infinite that ends by itself waits for stop",
         {"uci", "position fen " + mate_in_one, "go infinite", "@within 5000 info depth *",
          "@absent 500 bestmove *", "stop", "@within 1000 bestmove h5f7"},
         {"info depth *", "bestmove h5f7"}, {}},
        {"go ponder waits for ponderhit, then plays on the clock",
         {"uci", "position startpos moves e2e4 e7e5", "go ponder wtime 2000 btime 2000", "@absent 500 bestmove *",
          "ponderhit", "@within 2000 bestmove *"},
         {"bestmove *"}, {}},
        // the pause is the opponent's thinking time, during which the engine ponders
        {"go ponder then stop (the opponent played another move) gives a bestmove",
         {"uci", "position startpos moves d2d4", "go ponder wtime 60000 btime 60000", "@wait 200", "stop",
          "@within 1000 bestmove *"},
         {"bestmove *"}, {}},
        {"the clock: a move within a small part of one second",
         {"uci", "position startpos moves e2e4", "go wtime 1000 btime 1000 winc 0 binc 0", "@within 800 bestmove *"},
         {"bestmove *"}, {}},
        {"go mate finds the mate",
         {"uci", "position fen " + mate_in_one, "go mate 1", "@within 5000 bestmove *"},
         {"bestmove h5f7"}, {}},
        {"no legal move: bestmove 0000",
         {"uci", "position startpos moves f2f3 e7e5 g2g4 d8h4", "go depth 3", "@within 5000 bestmove *",
          "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go infinite", "@absent 300 bestmove *", "stop",
          "@within 1000 bestmove *"},
         {"uciok", "=bestmove 0000", "=bestmove 0000", "$"}, {}},
        {"at the end of the input a search with a limit is played out and answered",
         {"uci", "position startpos moves e2e4", "go depth 6"},
         {"info depth 6 *", "=bestmove *", "$"}, {}},
        {"at the end of the input a search without a limit stops and is answered",
         {"uci", "position startpos moves e2e4", "go infinite", "@within 5000 info depth 2 *"},
         {"bestmove *", "$"}, {}},
        {"quit during a search ends the engine",
         {"uci", "position startpos", "go infinite", "@within 5000 info depth 1 *", "quit"},
         {"uciok"}, {"bestmove *"}},
    });
}

// A position command that cannot be read keeps the last good position; a
// move that cannot be played is named in one line, and the moves before it
// stand, in a new game as in one that goes on.
TEST(UciSessions, MalformedPositionsAreNamedInOneLine) {
    const std::string after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    const std::string after_e4_e5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";
    struct position_case {
        std::vector<std::string> lines;
        std::string named;  // the one info string line
        std::string fen;    // the position searched afterwards
    } cases[] = {
        {{"position startpos moves e2e4 e7e5 e1e8"}, "illegal move: e1e8", after_e4_e5},
        {{"position startpos moves d2d4", "position startpos moves e2e4 e7e5 zz"}, "illegal move: zz", after_e4_e5},
        {{"position startpos moves e2e4", "position startpos moves e2e4 e7e5 e2e5 g1f3"}, "illegal move: e2e5",
         after_e4_e5},
        {{"position startpos moves e2e4", "position startpos moves e2e4 e7e5 Nf3x"}, "illegal move: Nf3x", after_e4_e5},
        {{"position startpos moves e2e4", "position fen nonsense"}, "illegal position: nonsense", after_e4},
        {{"position startpos moves e2e4", "position fen 8/8/8/8/8/8/8/8 w - - 0 1"},
         "illegal position: 8/8/8/8/8/8/8/8 w - - 0 1", after_e4},
        {{"position startpos moves e2e4", "position"}, "position needs startpos or fen", after_e4},
        {{"position startpos moves e2e4", "position startpos junk"}, "position: moves expected, not junk", after_e4},
    };
    kivo_test::init_engine();
    for (const position_case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        engine e;
        e.send("uci");
        for (const std::string& line : c.lines) e.send(line);
        e.send("go depth 3");
        e.close_input();  // the search with its depth limit is answered, then the engine ends
        ASSERT_TRUE(e.finish(10000));
        const auto& lines = e.lines();
        ASSERT_TRUE(matches(lines.back(), "bestmove *")) << lines.back();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "info string " + c.named), 1);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return matches(l, "info string *"); }),
                  1);
        for (const std::string& line : lines) {
            EXPECT_TRUE(uci_line(line)) << line;
            if (matches(line, "info depth *")) {
                EXPECT_TRUE(legal_line(c.fen, pv_of(line))) << line;
            }
            if (matches(line, "bestmove *")) {
                EXPECT_TRUE(legal_line(c.fen, {words(line)[1]})) << line;
            }
        }
    }
}

// A position command with a long game is read whole (an interface sends
// every move of the game each time); a line longer than any game is
// refused, not read in part.
TEST(UciSessions, LongPositionLinesAreReadWhole) {
    std::string moves;
    // Every round of four knight moves leads back to the start position, so 30 rounds make 120
    // plies without changing the board. Only the e2e4 added at the end does, and if the tail of
    // the line were lost White would be to move and the engine's answer would not be legal for
    // Black.
    for (int i = 0; i < 30; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
    moves += " e2e4";  // 121 plies: black to move after e4
    engine e;
    e.send("uci");
    e.send("position startpos moves" + moves);
    e.send("go depth 3");
    ASSERT_GE(e.wait_line("bestmove *", 0, 10000), 0);
    // The text starts with 23 characters and each round adds 20, so the loop stops after 999
    // rounds at 20,003 characters.
    std::string huge = "position startpos moves";
    while (huge.size() < 20000) huge += " g1f3 g8f6 f3g1 f6g8";
    e.send(huge);
    e.send("isready");
    ASSERT_GE(e.wait_line("readyok", 0, 10000), 0);
    e.send("quit");
    e.close_input();
    ASSERT_TRUE(e.finish(10000));
    const auto& lines = e.lines();
    const auto best = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return matches(l, "bestmove *"); });
    ASSERT_NE(best, lines.end());
    kivo_test::init_engine();
    EXPECT_TRUE(legal_line("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", {words(*best)[1]})) << *best;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "info string line too long, not read"), lines.end());
}

TEST(UciSessions, NodesAndSearchmoves) {
    engine e;
    for (const char* line : {"uci", "position startpos", "go depth 5 searchmoves a2a3 h2h4", "isready"}) e.send(line);
    ASSERT_GE(e.wait_line("readyok", 0, 10000), 0);
    const auto& lines = e.lines();
    std::size_t infos = 0;
    for (const std::string& line : lines)
        if (matches(line, "info depth *")) {
            ++infos;
            const std::string first = pv_of(line).at(0);
            EXPECT_TRUE(first == "a2a3" || first == "h2h4") << line;
        }
    EXPECT_GE(infos, 5u);
    const std::vector<std::string> chosen = words(lines[lines.size() - 2]);
    ASSERT_EQ(chosen.size(), 4u) << "bestmove MOVE ponder MOVE";
    EXPECT_TRUE(chosen[1] == "a2a3" || chosen[1] == "h2h4") << chosen[1];
    EXPECT_EQ(chosen[2], "ponder");
    kivo_test::init_engine();
    EXPECT_TRUE(legal_line(start_fen, {chosen[1], chosen[3]}));

    const std::size_t from = lines.size();
    e.send("go nodes 20000");
    const int best = e.wait_line("bestmove *", from, 10000);
    ASSERT_GE(best, 0);
    long long last_nodes = 0;
    for (std::size_t i = from; i < static_cast<std::size_t>(best); ++i) {
        const std::vector<std::string> w = words(lines[i]);
        const auto at = std::find(w.begin(), w.end(), "nodes");
        if (at != w.end()) last_nodes = std::stoll(*(at + 1));
    }
    EXPECT_GT(last_nodes, 0);
    EXPECT_LE(last_nodes, 20000 + 4096) << "the node count is looked at every 4,096 nodes";
    e.send("quit");
    e.close_input();
    EXPECT_TRUE(e.finish(10000));
}

// The bestmove of go movetime N comes after N ms, less a few for the
// pipes, and not later than a poll of the clock and the answer take. A
// machine under load can only make it later, so a late answer is tried
// again (a sanitizer build, several times slower, gets a wider margin); an
// early one fails at once. Each search is the first of its process, the
// one that had no table to start from.
TEST(UciSessions, MovetimeIsSearchedWhole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr long late_ms = 150;
#else
    constexpr long late_ms = 30;
#endif
    for (const long movetime : {300L, 700L, 1500L}) {
        SCOPED_TRACE(movetime);
        const long earliest = movetime - movetime / 20;
        long answered = -1;
        for (int attempt = 0; attempt < 3 && (answered < 0 || answered > movetime + late_ms); ++attempt) {
            engine e;
            for (const char* line : {"uci", "setoption name OwnBook value false", "position startpos", "isready"})
                e.send(line);
            ASSERT_GE(e.wait_line("readyok", 0, 10000), 0);
            const std::size_t mark = e.lines().size();
            const auto sent = kivo_test::clock_type::now();
            e.send("go movetime " + std::to_string(movetime));
            ASSERT_GE(e.wait_line("bestmove *", mark, static_cast<int>(movetime) + 10000), 0);
            answered = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(kivo_test::clock_type::now() - sent).count());
            ASSERT_GE(answered, earliest) << "answered early";
            e.send("quit");
            e.close_input();
            EXPECT_TRUE(e.finish(10000));
        }
        EXPECT_LE(answered, movetime + late_ms);
    }
}

// A first start merges BaseLine.pgn into the new learn file without a
// line that is not UCI, and the book then plays from it.
TEST(UciSessions, FirstStartWithABaselineSendsOnlyUciLines) {
    // White wins this game, so its first move, e4, is what the book should offer from the start
    // position.
    const std::string pgn = "[Event \"t\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
    engine e({{"BaseLine.pgn", pgn}});
    for (const char* line : {"uci", "isready", "position startpos", "go depth 3"}) e.send(line);
    ASSERT_GE(e.wait_line("bestmove *", 0, 10000), 0);
    // No quit is sent here: the engine has to finish by itself when its input ends.
    e.close_input();
    ASSERT_TRUE(e.finish(10000));
    for (const std::string& line : e.lines()) EXPECT_TRUE(uci_line(line)) << line;
    const auto& lines = e.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "info string book move"), lines.end());
    // The star leaves room for a ponder move after e2e4. The bestmove must also be the very last
    // line, so nothing may follow it at the end.
    EXPECT_TRUE(matches(lines.back(), "bestmove e2e4*")) << lines.back();
}

// Mate scores in moves from the side to move, and lines that end with the
// mate.
TEST(UciSessions, MateScores) {
    // A negative score means that the side to move is mated. In the second case the rook on a2
    // holds the second rank, so h1g1 is White's only move and b3b1 mates: two plies, but "mate
    // -1", as the count is in moves.
    struct {
        std::string fen;
        std::string score;
        std::vector<std::string> pv;
    } cases[] = {
        {mate_in_one, "mate 1", {"h5f7"}},
        {"k7/8/8/8/8/1r6/r7/7K w - - 0 1", "mate -1", {"h1g1", "b3b1"}},
    };
    for (const auto& c : cases) {
        engine e;
        e.send("uci");
        e.send("position fen " + c.fen);
        e.send("go depth 4");
        ASSERT_GE(e.wait_line("bestmove *", 0, 10000), 0) << c.fen;
        e.send("quit");
        e.close_input();
        ASSERT_TRUE(e.finish(10000));
        // Later lines replace earlier ones, so the last report of the search is the one judged.
        std::string last;
        for (const std::string& line : e.lines())
            if (matches(line, "info depth *")) last = line;
        // The spaces on both sides make the score match whole, so that "mate 1" is not found in
        // "mate 12".
        EXPECT_NE(last.find(" score " + c.score + " "), std::string::npos) << last;
        EXPECT_EQ(pv_of(last), c.pv) << last;
    }
}

// A game followed through the position commands is learned when the next
// game starts, with the result the board gives; after a restart the book
// plays the winner's move.
TEST(UciLearning, AGameLearnedIsPlayedFromTheBookAfterARestart) {
    // The directory is declared outside the inner block, so it outlives the first engine and both
    // engines work in it. What the first one learns can reach the second only through the files
    // there.
    const kivo_test::scratch_dir dir("kivo-uci-learn");
    {
        engine e({}, dir.path().string());
        // The first position is a beginning of the second, so both belong to one game. It ends in
        // mate by d8h4, a win for Black, and the second ucinewgame is what sets off the learning.
        // The readyok is awaited before quit, to show that the commands before it have been dealt
        // with.
        for (const char* line : {"uci", "ucinewgame", "position startpos moves f2f3", "go depth 2",
                                 "position startpos moves f2f3 e7e5 g2g4 d8h4", "ucinewgame", "isready"})
            e.send(line);
        ASSERT_GE(e.wait_line("readyok", 0, 10000), 0);
        e.send("quit");
        e.close_input();
        ASSERT_TRUE(e.finish(10000));
    }
    engine e({}, dir.path().string());
    for (const char* line : {"uci", "position startpos moves f2f3 e7e5 g2g4", "go wtime 10000 btime 10000"}) e.send(line);
    ASSERT_GE(e.wait_line("bestmove *", 0, 10000), 0);
    e.send("quit");
    e.close_input();
    ASSERT_TRUE(e.finish(10000));
    const auto& lines = e.lines();
    // d8h4 is mate, so a plain search could find it too. This line is what shows that the move
    // came from the book.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "info string book move"), lines.end());
    const auto best = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return matches(l, "bestmove *"); });
    ASSERT_NE(best, lines.end());
    EXPECT_TRUE(matches(*best, "bestmove d8h4*")) << *best;
}

}  // namespace
