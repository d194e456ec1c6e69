// The xboard protocol as its clients use it, through the real binary: what
// goes out before a game, ping, the commands a search takes in its stride,
// depth limits beside the clock, analysis that follows the position,
// thinking lines and mate scores, hint and bk, the engine dialog's
// options, and the table size; the clock commands also in this process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "board/derive.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "eval/pawns.h"
#include "game/adjudicate.h"
#include "movegen/generate.h"
#include "platform/input.h"
#include "search/table_size.h"
#include "search/tt.h"
#include "shell/commands.h"
#include "shell/shell.h"
#include "engine_process.h"
#include "move_lines.h"
#include "session.h"
#include "support.h"

namespace {

using kivo_test::engine;
using kivo_test::legal_line;
using kivo_test::matches;
using kivo_test::run_sessions;

// A thinking line in xboard form: depth, score, time, nodes and the moves.
struct thinking_line {
    int depth = 0;
    // The mate cases below expect 100000 plus the number of moves to mate, negative when the side
    // to move is the one mated, so 100001 and -100001 both stand for mate in one.
    long score = 0;
    // Holds at least one move whenever parse_thinking returned true, which is why pv[0] is read
    // below without a check for emptiness.
    std::vector<std::string> pv;
};

// Takes four numbers and then at least one move. "move e2e4" fails on its first word, while " 3 25
// 4 900 e2e4 e7e5" gives depth 3, score 25 and two moves. Time and nodes are read just to get past
// them. After a false result t may be partly overwritten, so its contents mean nothing.
bool parse_thinking(const std::string& line, thinking_line& t) {
    std::istringstream in(line);
    long time = 0;
    double nodes = 0;
    if (!(in >> t.depth >> t.score >> time >> nodes)) return false;
    // thinking_lines passes the same t for line after line, so the moves of the previous line have
    // to go before new ones are appended.
    t.pv.clear();
    for (std::string m; in >> m;) t.pv.push_back(m);
    return !t.pv.empty();
}

// Drops whatever does not parse and keeps the printed order, so back() is the last thinking line
// of the output. The one t is reused, and push_back stores a copy of it.
std::vector<thinking_line> thinking_lines(const std::vector<std::string>& lines) {
    std::vector<thinking_line> out;
    thinking_line t;
    for (const std::string& line : lines)
        if (parse_thinking(line, t)) out.push_back(t);
    return out;
}

// Nothing printed before a game may read as a command to an interface:
// the personality listing (its "resign ..." line above all) is not sent
// in xboard mode, while the console still shows it after the banner.
TEST(XboardStartUp, NoLineBeforeTheGameReadsAsACommand) {
    const std::vector<std::pair<std::string, std::string>> files = {{"kivo.per", "*resign 1\n*passed_pawn_bonus 25\n"}};
    engine e(files);
    e.send("xboard");
    e.send("protover 2");
    ASSERT_GE(e.wait_line("feature done=1", 0, 10000), 0);
    e.close_input();
    ASSERT_TRUE(e.finish(10000));
    // No move and no go was sent, so the complete output, up to the end of the process, counts as
    // printed before a game.
    for (const std::string& line : e.lines()) {
        // rfind with start 0 can match at index 0 alone, so these words are refused at the
        // beginning of a line but may stand further on, as "move" does in the option line "Null
        // move reduction".
        for (const char* word : {"resign", "move", "1-0", "0-1", "1/2-1/2", "Error", "Illegal", "tellusererror",
                                 "offer", "pong"})
            EXPECT_NE(line.rfind(word, 0), 0u) << line;
        EXPECT_EQ(line.find("passed pawn bonus"), std::string::npos) << line;
        EXPECT_EQ(line.find("kivo.per found"), std::string::npos) << line;
    }
    // Silence must not mean that the file was ignored: the 25 set in kivo.per has to turn up as
    // the current value of the option, ahead of its range 0 to 80.
    EXPECT_NE(std::find(e.lines().begin(), e.lines().end(), "feature option=\"Passed pawn bonus -spin 25 0 80\""),
              e.lines().end());

    // The same file without the xboard command: the listing that was forbidden above is now
    // required.
    engine console(files);
    console.send("quit");
    console.close_input();
    ASSERT_TRUE(console.finish(10000));
    const auto& lines = console.lines();
    // Guards the fixed indexes that follow. Four lines come before the listing, so it starts at
    // index 4, and a change in the length of the banner shifts all three checks.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[4], "kivo.per found. adjusting eval ....   ");
    EXPECT_EQ(lines[5], "resign in lost position                =  yes");
    EXPECT_EQ(lines[6], "passed pawn bonus                      =  25");
}

// Console input piped in at start-up loses nothing: the first line is the
// console's first command, whatever comes with it.
TEST(XboardStartUp, PipedConsoleInputStartsAtOnce) {
    const std::string pgn =
        "[Event \"t\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
    engine e({{"games.pgn", pgn}});
    // The commands and the end of input go out without waiting for any output, so the engine finds
    // them already queued, or arriving, while it starts.
    e.send("merge games.pgn");
    e.send("pr 1");
    e.send("quit");
    e.close_input();
    ASSERT_TRUE(e.finish(10000));
    bool learned = false;
    // Squares count from a1 = 0 along the ranks: e2 is 8 + 4 = 12 and e4 is 24 + 4 = 28, so fs 12
    // ts 28 is the game's first move, 1. e4. One matching line anywhere in the output is enough.
    for (const std::string& line : e.lines()) learned = learned || matches(line, "Record 1 sib 0 chd 2 fs 12 ts 28 *");
    EXPECT_TRUE(learned) << "the merge of the first line did not happen";
}

TEST(XboardSessions, PingAndThePositionWhileThinking) {
    run_sessions({
        {"ping is answered at once between commands",
         {"xboard", "protover 2", "ping 7", "force", "e2e4", "ping 8"},
         {"feature done=1", "=pong 7", "=pong 8", "$"}, {"Error*"}},
        {"ping during the engine's own search is answered after its move, which it does not hasten",
         {"xboard", "post", "new", "force", "st 10", "go", "@until  1 *", "ping 9", "@absent 700 move *", "?",
          "@within 5000 pong 9"},
         {"move *", "=pong 9"}, {"Error*"}},
        {"ping while pondering is answered at once, and the ponder search goes on",
         {"xboard", "post", "new", "hard", "st 1", "e2e4", "@within 5000 move *", "@within 5000  1 *", "ping 5",
          "@within 1000 pong 5", ".", "@within 1000 stat01: *", "d2d4", "@within 5000 move *"},
         {"move *", "pong 5", "stat01: *", "move *"}, {"Error*"}},
        {"ping and . in analysis are answered at once, and the analysis goes on",
         {"xboard", "post", "new", "force", "e2e4", "analyze", "@until  1 *", "ping 3", "@within 1000 pong 3", ".",
          "@within 1000 stat01: *", ".", "@within 1000 stat01: *", "exit"},
         {"pong 3", "stat01: *", "stat01: *"}, {"move *", "Error*"}},
        {"lines that do not concern the position leave the engine's own search running",
         {"xboard", "post", "new", "force", "st 10", "go", "@until  1 *", "time 5000", "otim 5000", "post", "draw",
          "computer", "name Opponent", "rating 2000 2100", "random", "accepted ping", "rejected colors", "easy",
          "hard", "ics -", ".", "@absent 700 move *", "?", "@within 5000 move *"},
         {"move *"}, {"Error*", "Illegal*", "offer*"}},
        {"result during the engine's own search ends it without a move",
         {"xboard", "post", "new", "force", "e2e4", "st 10", "go", "@until  1 *", "result 0-1 {Black resigns}", "@ping"},
         {"Game Over", "$"}, {"move *"}},
        {"? while not thinking, then a move: the engine replies",
         {"xboard", "new", "st 1", "?", "e2e4", "@within 5000 move *"}, {"move *"}, {"Error*"}},
        {"the information-only commands and a draw offer get no answer",
         {"xboard", "protover 2", "@until feature done=1", "accepted ping", "rejected colors", "random", "computer",
          "name Other Engine", "rating 2300 2200", "ics -", "white", "black", "draw", "egtpath syzygy /tmp",
          "playother", "force", "ping 1"},
         {"feature done=1", "=pong 1", "$"}, {}},
    });
}

// Times in time and otim are hundredths of a second, so "time 1000" is ten seconds, while level
// takes its base in minutes or minutes:seconds.
TEST(XboardSessions, ClocksAndDepthLimits) {
    // The pondering case tells the new clock from the old by its deadline. A clock of 60000 ms is
    // planned at 60000 / 40 = 1500 ms a move, as DepthLimitsStandBesideTheClock checks, which
    // overruns the 600 ms allowed. After "time 100" one second is left, and the same division
    // gives 25 ms.
    run_sessions({
        {"sd after level keeps the clock: the move comes in time, not after a depth-30 search",
         {"xboard", "new", "level 0 0:10 0", "sd 30", "time 1000", "otim 1000", "e2e4", "@within 3000 move *"},
         {"move *"}, {"Error*"}},
        {"the clock sent while pondering sets the budget of the move that follows",
         {"xboard", "post", "new", "hard", "level 0 1 0", "time 6000", "otim 6000", "e2e4", "@within 5000 move *",
          "@within 5000  1 *", "time 100", "otim 6000", "d2d4", "@within 600 move *"},
         {"move *", "move *"}, {"Error*"}},
        {"level after sd keeps the depth limit",
         {"xboard", "post", "new", "force", "sd 3", "level 0 5 0", "time 30000", "go", "@until move *"},
         {" 1 *", "= 2 *", "= 3 *", "=move *"}, {" 4 *"}},
        {"post and nopost switch the thinking lines",
         {"xboard", "new", "force", "sd 3", "nopost", "go", "@until move *", "post", "force", "d7d5", "go",
          "@until move *"},
         {"=move *", " 1 *", "move *"}, {}},
        {"a search on tables sized by memory",
         {"xboard", "post", "memory 2", "new", "sd 5", "e2e4", "@until move *", "memory 64", "new", "sd 5", "force", "d2d4", "go",
          "@until move *"},
         {" 5 *", "=move *", " 5 *", "=move *"}, {"Error*"}},
    });
}

// Thinking lines go to an xboard interface only between post and nopost:
// an interface that never sends post (knights, gnome-chess) would read the
// first of them as the engine's move. The console always has them, also
// after a spell in xboard mode, and UCI has its info lines.
TEST(XboardSessions, ThinkingLinesOnlyAfterPost) {
    // xboard thinking lines below depth 10 start with a blank and the depth
    const std::vector<std::string> xboard_thinking = {" 1 *", " 2 *", " 3 *"};
    // sd 3 fixes the output at depths 1, 2 and 3, so a missing or surplus line shows. The console
    // prints the depth in the first column and xboard mode puts a blank before it, so "1 *" and "
    // 1 *" also tell which of the two forms was used. Cases that expect silence during a long
    // search use a timed wait, since there is no line to wait for.
    run_sessions({
        {"a first line xboard: no thinking line before the move",
         {"xboard", "new", "force", "sd 3", "go", "@until move *"}, {"=move *", "$"}, xboard_thinking},
        {"post: a thinking line for each depth, then the move",
         {"xboard", "post", "new", "force", "sd 3", "go", "@until move *"},
         {"= 1 *", "= 2 *", "= 3 *", "=move *", "$"}, {}},
        {"nopost after post: none again",
         {"xboard", "post", "nopost", "new", "force", "sd 3", "go", "@until move *"}, {"=move *", "$"},
         xboard_thinking},
        {"the xboard command after console lines: none",
         {"new", "@until *", "xboard", "force", "sd 3", "go", "@until move *"},
         {"White<1>", "White<1>", "=", "=move *", "$"}, xboard_thinking},
        {"xboard sent twice keeps post",
         {"xboard", "post", "xboard", "new", "force", "sd 3", "go", "@until move *"},
         {"=", "= 1 *", "= 2 *", "= 3 *", "=move *", "$"}, {}},
        {"the console's xb switch into xboard mode: none",
         {"new", "@until *", "xb", "force", "sd 3", "go", "@until move *"}, {"White<1>", "White<1>", "=move *", "$"},
         xboard_thinking},
        {"the console prints its thinking lines",
         {"new", "@until *", "sd 3", "go", "@until My best move*"},
         {"1 *", "=2 *", "=3 *", "=Nodes = *", "=My best move*"}, {}},
        {"back at the console from xboard mode: thinking lines again",
         {"xboard", "force", "xb", "sd 3", "go", "@until My best move*"},
         {"1 *", "=2 *", "=3 *", "=Nodes = *", "=My best move*"}, {}},
        {"a console nopost holds at the console after xboard mode",
         {"new", "@until *", "nopost", "xb", "post", "xb", "sd 3", "go", "@until My best move*"},
         {"Nodes = *", "=My best move*"}, {"1 *", "3 *"}},
        {"analysis after post shows its lines",
         {"xboard", "post", "new", "force", "e2e4", "analyze", "@until  1 *", "exit"}, {" 1 *"}, {"move *"}},
        {"analysis without post shows none: xboard and pychess send post before analyze",
         {"xboard", "new", "force", "e2e4", "analyze", "@absent 1000  1 *", "exit"}, {"$"}, {"move *"}},
        // with nothing posted a search shows no sign of running: the pauses
        // give it its time to search before post and ?
        {"post during a search: the line of the move that ? asks for",
         {"xboard", "new", "force", "st 10", "go", "@wait 300", "post", "@wait 100", "?", "@until move *"},
         {"=*", "move *", "$"}, {}},
        {"without it ? brings the move alone",
         {"xboard", "new", "force", "st 10", "go", "@wait 300", "?", "@until move *"}, {"=move *", "$"}, {}},
        {"UCI after xboard mode: info lines",
         {"xboard", "uci", "position startpos", "go depth 2", "@until bestmove *"},
         {"info depth 1 *", "=info depth 2 *", "=bestmove *"}, {}},
    });
}

// Two ways of checking are used: sessions that look for a fresh depth-1 line after each change of
// position, and then one run whose moves are replayed on the board that was set up.
TEST(XboardSessions, AnalysisFollowsThePosition) {
    // A second " 1 *" can come only from a search begun again, as depths go up within one search.
    // "move *" is forbidden because analysis prints lines but plays nothing.
    run_sessions({
        {"undo in analysis goes on analysing the position backed up to",
         {"xboard", "post", "new", "force", "e2e4", "e7e5", "analyze", "@until  1 *", "undo", "@within 3000  1 *", "exit"},
         {" 1 *", " 1 *"}, {"move *", "Error*"}},
        {"remove and new in analysis go on analysing",
         {"xboard", "post", "new", "force", "e2e4", "e7e5", "g1f3", "b8c6", "analyze", "@until  1 *", "remove",
          "@within 3000  1 *", "new", "@within 3000  1 *", "exit"},
         {" 1 *", " 1 *", " 1 *"}, {"move *", "Error*"}},
        {"exit then an empty board stops the analysis without an error",
         {"xboard", "post", "new", "force", "analyze", "@until  1 *", "exit", "setboard 8/8/8/8/8/8/8/8 w - - 0 1",
          "@absent 500  1 *"},
         {" 1 *"}, {"tellusererror*", "Error*", "move *"}},
    });
    // analyze, force, setboard: the lines after the set-up are of that position
    const std::string fen = "7k/8/8/8/8/8/8/K7 w - - 0 1";
    engine e;
    for (const char* line : {"xboard", "post", "protover 2", "new", "analyze", "force"}) e.send(line);
    e.send("setboard " + fen);
    // This may be satisfied by a line of the start position, so it proves only that analysis is
    // running. The pause after it gives the search of the new position time to print.
    ASSERT_GE(e.wait_line(" 1 *", 0, 10000), 0);
    // the analysis runs on for a while: the lines it prints meanwhile are the ones checked
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    e.send("exit");
    e.close_input();
    ASSERT_TRUE(e.finish(10000));
    // the search of the start position may print a line before it stops;
    // from the first line of the set-up on, every line is of the set-up
    kivo_test::init_engine();
    // Counts the lines from the first one that belongs to the set-up; zero means that none has
    // been seen yet.
    std::size_t from_setup = 0;
    for (const thinking_line& t : thinking_lines(e.lines())) {
        // A first move from a1 marks the set-up: White has nothing there but the king on a1, while
        // in the start position the rook on a1 is blocked. Once one is found the test no longer
        // skips, so a late line of the old position would fail legal_line instead of being passed
        // over.
        if (from_setup == 0 && t.pv[0].rfind("a1", 0) != 0) continue;
        ++from_setup;
        EXPECT_TRUE(legal_line(fen, t.pv)) << t.pv[0];
    }
    // Without this the loop could skip all lines and the test would pass with nothing checked.
    EXPECT_GE(from_setup, 2u);
}

// Covers both signs of a mate score. Both cases are mate in one, though the first line has one
// half-move, h5f7, and the second has two: the forced h1g1 and then b3b1.
TEST(XboardSessions, MateScoresAndLegalLines) {
    struct mate_case {
        const char* fen;
        long score;
        std::vector<std::string> pv;
    } cases[] = {
        // white mates at once: the line ends with the mate, not a king taking the queen
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 100001, {"h5f7"}},
        // white's only move walks into a mate
        {"k7/8/8/8/8/1r6/r7/7K w - - 0 1", -100001, {"h1g1", "b3b1"}},
    };
    for (const mate_case& c : cases) {
        // A fresh process for each position, so tables filled by the first case cannot affect the
        // score or line of the second.
        engine e;
        for (const std::string line : {"xboard", "post", "new", "force", "sd 4"}) e.send(line);
        e.send(std::string("setboard ") + c.fen);
        e.send("go");
        ASSERT_GE(e.wait_line("move *", 0, 10000), 0) << c.fen;
        e.close_input();
        ASSERT_TRUE(e.finish(10000));
        const std::vector<thinking_line> lines = thinking_lines(e.lines());
        // back() on an empty vector is undefined, so this has to be an ASSERT and has to come
        // before the two checks.
        ASSERT_FALSE(lines.empty()) << c.fen;
        EXPECT_EQ(lines.back().score, c.score) << c.fen;
        EXPECT_EQ(lines.back().pv, c.pv) << c.fen;
        kivo_test::init_engine();
        // The shallower lines are replayed too, since a move beyond the mate could appear at any
        // depth and not just in the final line.
        for (const thinking_line& t : lines) EXPECT_TRUE(legal_line(c.fen, t.pv)) << c.fen << " depth " << t.depth;
    }
}

TEST(XboardSessions, HintBookAndOptions) {
    run_sessions({
        {"hint gives the reply the engine expects",
         {"xboard", "new", "sd 3", "e2e4", "@until move *", "hint"}, {"move *", "=Hint: *"}, {"Error*", "Illegal*"}},
        {"the learn-file options are stored as their commands store them; a spin sets a value",
         {"xboard", "option Learning=0", "option Book=0", "pr 0", "option Learning=1", "option Book=1", "pr 0",
          "option passed_pawn_bonus=55", "option null_move_depth_reduction=99", "protover 2", "option bogus=1"},
         {"Record 0 sib 2 chd 0 fs 0 ts 0 t 1 f 1 d 0 s 0 score 0 w 0 l 0 d 1",
          "=Record 0 sib 2 chd 0 fs 0 ts 0 t 0 f 0 d 0 s 0 score 0 w 0 l 0 d 1",
          "feature option=\"Passed pawn bonus -spin 55 0 80\"",
          "feature option=\"Null move reduction -spin 64 1 64\"", "feature done=1",
          "=Error (unknown option): bogus", "$"},
         {}},
        {"Resign off: no resignation however bad the score",
         {"xboard", "option Resign=0", "new", "force", "sd 2", "rb 10", "go", "@until move *", "@ping"},
         {"move *", "!resign"}, {}},
    });
}

// bk lists the learned moves of the position with the games from the
// mover's side, each line starting with a blank and the list ending with
// an empty line.
TEST(XboardSessions, BookMovesOfThePosition) {
    // One game, e2e4 e7e5 with result 1-0, is learned and then looked up three times: at the
    // start, after e2e4, and after d7d5, which was not played in it.
    engine e;
    for (const char* line : {"xboard", "new", "force", "e2e4", "e7e5", "result 1-0", "new", "bk", "force", "e2e4",
                             "bk", "d7d5", "bk", "ping 1"})
        e.send(line);
    ASSERT_GE(e.wait_line("pong 1", 0, 10000), 0);
    e.close_input();
    ASSERT_TRUE(e.finish(10000));
    const auto& lines = e.lines();
    // Whatever the learning game printed ends with "Game Over", so only the lines after it are
    // compared.
    const auto over = std::find(lines.begin(), lines.end(), "Game Over");
    ASSERT_NE(over, lines.end());
    const std::vector<std::string> listed(over + 1, lines.end());
    // Three answers to bk of two lines each, an entry or the "no learned moves" text and then the
    // empty line, plus the pong: 3 * 2 + 1 = 7.
    ASSERT_EQ(listed.size(), 7u);
    EXPECT_TRUE(matches(listed[0], " e2e4   score *")) << listed[0];
    EXPECT_NE(listed[0].find(" games 1 won 1 drawn 0 lost 0"), std::string::npos) << listed[0];
    EXPECT_EQ(listed[1], "");
    EXPECT_TRUE(matches(listed[2], " e7e5   score *")) << listed[2];
    // The same game as in listed[0], now with Black to move: White's win is counted as lost 1.
    EXPECT_NE(listed[2].find(" games 1 won 0 drawn 0 lost 1"), std::string::npos) << listed[2];
    EXPECT_EQ(listed[3], "");
    EXPECT_EQ(listed[4], " no learned moves");
    EXPECT_EQ(listed[5], "");
    EXPECT_EQ(listed[6], "pong 1");
}

// The clock commands' effects, in this process.
class XboardCommands : public ::testing::Test {
protected:
    void SetUp() override {
        kivo_test::init_engine();
        kivo::settings.xboard_mode = true;
        kivo::shell.sd_depth = 0;
        kivo::shell.fixed_move_time = false;
        kivo::new_game();
        kivo::record_game_start();
    }
    void TearDown() override {
        kivo::reset_input(0);
        kivo::settings.xboard_mode = false;
        kivo::shell.sd_depth = 0;
        kivo::shell.fixed_move_time = false;
        kivo::size_hash_tables(kivo::default_table_megabytes);
    }
    void run(const std::string& text) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fds[1]);
        kivo::reset_input(fds[0]);
        kivo::shell.running = true;
        while (kivo::shell.running) kivo::command_pass();
        close(fds[0]);
    }
};

TEST_F(XboardCommands, LevelReadsMinutesSecondsAndFractions) {
    struct {
        const char* line;
        int moves, base_seconds, increment_ms;
    } cases[] = {
        {"level 40 5 0\n", 40, 300, 0},     {"level 0 0:10 0\n", 0, 10, 0},   {"level 0 0:20 0.2\n", 0, 20, 200},
        {"level 0 2 0.5\n", 0, 120, 500},   {"level 40 1:30 2\n", 40, 90, 2000}, {"level 0 10 12\n", 0, 600, 12000},
    };
    for (const auto& c : cases) {
        run(c.line);
        EXPECT_EQ(kivo::shell.game_clock.moves_per_control, c.moves) << c.line;
        EXPECT_EQ(kivo::shell.game_clock.base_time_ms, c.base_seconds * 1000) << c.line;
        EXPECT_EQ(kivo::shell.game_clock.time_increment, c.increment_ms) << c.line;
        EXPECT_TRUE(kivo::shell.use_clock) << c.line;
    }
}

// A fraction of a second of increment is planned as none: the budget of
// two moves to go would leave the clock at twice the increment.
TEST_F(XboardCommands, ASmallIncrementIsPlannedAsNone) {
    run("level 0 0:10 0.1\ntime 1000\n");
    EXPECT_EQ(kivo::shell.time_per_move, 10000 / 40);
    run("level 0 0:10 1\ntime 1000\n");
    EXPECT_EQ(kivo::shell.time_per_move, 10000 / 16);
}

TEST_F(XboardCommands, DepthLimitsStandBesideTheClock) {
    run("level 0 0:10 0\nsd 30\n");
    EXPECT_TRUE(kivo::shell.use_clock);
    EXPECT_EQ(kivo::shell.depth_limit, 30);
    run("sd 8\nlevel 40 5 0\n");
    EXPECT_TRUE(kivo::shell.use_clock);
    EXPECT_EQ(kivo::shell.depth_limit, 8);
    run("st 2\ntime 1000\notim 900\n");  // under st the clock does not replace the time per move
    EXPECT_EQ(kivo::shell.depth_limit, 8);
    EXPECT_EQ(kivo::shell.time_per_move, 2000);
    EXPECT_EQ(kivo::shell.game_clock.time_left, 10000);
    run("new\nlevel 0 1 0\ntime 6000\n");  // new removes sd's limit
    EXPECT_EQ(kivo::shell.depth_limit, 60);
    EXPECT_EQ(kivo::shell.time_per_move, 60000 / 40);
}

TEST_F(XboardCommands, MemorySizesBothTablesWithinTheMegabytes) {
    struct {
        int megabytes;
        std::size_t tt, pawns;
    } cases[] = {
        {32, std::size_t{1} << 21, std::size_t{1} << 20},
        {1, std::size_t{1} << 16, std::size_t{1} << 15},
        {100, std::size_t{1} << 22, std::size_t{1} << 21},
        {0, kivo::tt_min_entries, kivo::pawn_hash_min_entries},
    };
    for (const auto& c : cases) {
        run("memory " + std::to_string(c.megabytes) + "\nnew\n");
        EXPECT_EQ(kivo::trans_table.size, c.tt) << c.megabytes;
        EXPECT_EQ(kivo::pawn_hash.size, c.pawns) << c.megabytes;
        if (c.megabytes > 0) {
            EXPECT_LE(kivo::hash_table_megabytes(), c.megabytes);
        }
    }
}

}  // namespace
