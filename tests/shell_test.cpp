// The shell as an interface sees it: scripted sessions with the real kivo
// binary through pipes, each with the lines its output must hold (in order)
// and must not hold; a whole game in xboard mode; and a few command
// effects checked in-process through the same command pass.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/derive.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/repetition.h"
#include "engine/state.h"
#include "game/adjudicate.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "platform/input.h"
#include "search/table_size.h"
#include "shell/commands.h"
#include "shell/move_entry.h"
#include "shell/shell.h"
#include "engine_process.h"
#include "session.h"
#include "support.h"

namespace {

using kivo_test::engine;
using kivo_test::matches;
using kivo_test::run_sessions;
using kivo_test::session;

const std::string standard_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The first line an engine receives decides between the console and xboard mode, so most of these
// scripts differ in how they begin. In the SIGTERM session the learn record is also a check that
// the result was handled: fs 12 and ts 28 are e2 and e4, with squares counted from a1 = 0 along
// the ranks (e2 is 8 + 4, e4 is 24 + 4).
TEST(ShellSession, StartUpAndProtocol) {
    run_sessions({
        {"a first line xboard switches to xboard mode without a blank line; the features",
         {"xboard", "protover 2"},
         {"feature analyze=1", "=feature setboard=1", "=feature ping=1", "=feature myname=\"Kivo 0.1\"",
          "=feature colors=0", "=feature memory=1", "=feature sigint=0", "=feature sigterm=0",
          "=feature smp=1",
          "=feature option=\"Learning -check 1\"", "=feature option=\"Book -check 1\"",
          "=feature option=\"Resign -check 1\"", "=feature option=\"Passed pawn bonus -spin 20 0 80\"",
          "feature option=\"Null move reduction -spin 2 1 4\"", "=feature done=1", "$"},
         {"", "White<*", "Black<*", "hashPtr*", "feature option=\"resign *"}},
        {"a first line of anything else is the console's first command; console mode shows board and prompt",
         {"e2e4", "@until *", "d7d5"},
         {" r  n  b  q  k  b  n  r ", "White<1>", " .  .  .  p  .  .  .  . ", "= .  .  .  .  P  .  .  . ",
          "hashPtr = *", "pawnPtr = *", "=White<2>"},
         {"Error*"}},
        {"a first quit ends the engine at once",
         {"quit", "e2e4"},
         {"White<1>", "$"},
         {"Error*"}},
        {"the xboard command prints a blank line and ends the prompts",
         {"new", "@until *", "xboard", "protover 2", "e2e4"},
         {"White<1>", "White<1>", "=", "=feature analyze=1", "=feature setboard=1", "feature done=1"},
         {"Black<1>", "Error*"}},
        // the pauses after a signal give it the time to land before the
        // next line; what follows them checks that the engine is still there
        {"SIGINT is ignored once xboard mode was detected",
         {"xboard", "protover 2", "@until feature done=1", "@sigint", "@wait 100", "protover 2"},
         {"feature done=1", "feature done=1"},
         {}},
        {"SIGINT is ignored after the xboard command",
         {"new", "@until *", "xboard", "protover 2", "@until feature done=1", "@sigint", "@wait 100",
          "protover 2"},
         {"feature done=1", "feature done=1"},
         {}},
        {"SIGTERM, sent by an interface right after quit, does not cut short the result before it",
         {"xboard", "protover 2", "@until feature done=1", "@sigterm", "@wait 100", "force", "e2e4", "e7e5",
          "result 1-0", "pr 1", "quit"},
         {"feature done=1", "Game Over", "=Record 1 sib 0 chd 2 fs 12 ts 28 t 0 f 0 d 0 s 0 score 10 w 1 l 0 d 0", "$"},
         {}},
        // the pause is the interface's late start that is tested
        {"an xboard line that comes late within the wait still switches",
         {"@wait 300", "xboard", "protover 2"},
         {"feature done=1"}, {"", "White<*"}},
        {"lines before the xboard line are console commands",
         {"hello", "e2e4", "xboard", "protover 2", "force", "e7e5", "e7e5"},
         {"Error (unknown command): hello", "feature done=1", "=Illegal move: e7e5", "$"}, {}},
        {"quit ends the engine at once",
         {"xboard", "quit", "protover 2"},
         {"$"},
         {"feature*"}},
    });
}

TEST(ShellSession, StartUpWaitSleepsInsteadOfSpinning) {
    // Taken before the engine is started, so the measured time includes its whole start-up.
    const auto started = std::chrono::steady_clock::now();
    engine e;
    // Any line will do, and the first one is the banner.
    ASSERT_GE(e.wait_line("*", 0, 10000), 0);
    // the banner comes once the wait for an interface's first line is over:
    // the processor time below covers that wait
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(550))
        << "the banner came before the wait for an interface had run";
    // and so does this idle time at the console prompt: the sleep is what is measured
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    e.send("quit");
    e.close_input();
    ASSERT_TRUE(e.finish(10000));
    // The engine was idle for the start-up wait and for the 800 ms at the prompt. A busy loop in
    // either would use more than 400 ms of processor time, while sleeping leaves only the start-up
    // work itself.
    EXPECT_LT(e.cpu_ms(), 400) << "the 600 ms wait for the interface used the processor";
    ASSERT_GE(e.lines().size(), 4u);
    // The last line is the prompt, which shows that the engine really was in console mode during
    // the idle time.
    EXPECT_TRUE(matches(e.lines().back(), "White<1>"));
}

TEST(ShellSession, PersonalityIsPrintedRightAfterTheBanner) {
    {
        engine e;  // no personality file: the defaults, nothing found
        e.send("quit");
        e.close_input();
        ASSERT_TRUE(e.finish(10000));
        const auto& lines = e.lines();
        // Three banner lines and 25 personality lines, at indexes 3 to 27. The size is asserted
        // first because the checks below index into the list.
        ASSERT_GE(lines.size(), 28u);
        EXPECT_EQ(lines[3], "passed pawn bonus                      =  20");
        EXPECT_EQ(lines[27], "resign in lost position                =  yes");
        for (const std::string& line : lines) EXPECT_FALSE(matches(line, "kivo.per found*"));
    }
    {
        // The pair puts a personality file where the engine looks for it. Only the setting it
        // names is printed, between the line that reports the file and the closing one, not the
        // whole list of defaults.
        engine e(std::vector<std::pair<std::string, std::string>>{{"kivo.per", "my settings\n*null_move_depth_reduction 3\n"}});
        e.send("quit");
        e.close_input();
        ASSERT_TRUE(e.finish(10000));
        const auto& lines = e.lines();
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(lines[3], "");
        EXPECT_EQ(lines[4], "kivo.per found. adjusting eval ....   ");
        EXPECT_EQ(lines[5], "null move depth reduction              =  3");
        EXPECT_EQ(lines[6], "done. ");
    }
}

// Record 0 shows the learning and book switches: t and f are 1 after both were turned off and 0
// after both were turned on again. Unknown words are quoted in lower case, and an over-long token
// is cut before it is quoted, so the one of 44 characters comes back shorter. Although it starts
// with e2e4 it must not be played. In the last session the second e2e4 is refused because the
// first was accepted, which the blank line before it did not prevent.
TEST(ShellSession, HelpAndUnknownCommands) {
    run_sessions({
        {"help lines",
         {"xboard", "help", "h"},
         {"go, computer plays side to move",
          "=force or off, to enter moves",
          "=undo [u], takes a move back",
          "=st n, computer searchs about n seconds",
          "=sd n, computer searchs to depth n",
          "=analyze [a], computer searchs indefinatly",
          "=search [s], computer searches but does not move",
          "=rb n, computer resigns if scoore falls below n; default:[-12]",
          "=pr n, print learn record n;",
          "=new, computer starts a new game",
          "=exit or quit, to terminate the program",
          "=donotlearn, Kivo will not learn",
          "=donotuselearn, Kivo will not use that, which she has learned",
          "=dolearn, Kivo will learn",
          "=douselearn, Kivo will use that, which she has learned",
          "=enter moves like this e2e4, e7e8n or for castleing e1g1",
          "=More commands:", "go, computer plays side to move"},
         {"Error*"}},
        {"the learning words of the help switch learning and the book; over-long tokens are no commands",
         {"xboard", "donotlearn", "donotuselearn", "pr 0", "dolearn", "douselearn", "pr 0", "Bogus",
          "e2e4" + std::string(40, 'a'), "abcdefghijklmnopqrstuvwxyz01234", "e2e4" + std::string(28, 'x')},
         {"Record 0 sib 2 chd 0 fs 0 ts 0 t 1 f 1 d 0 s 0 score 0 w 0 l 0 d 1",
          "=Record 0 sib 2 chd 0 fs 0 ts 0 t 0 f 0 d 0 s 0 score 0 w 0 l 0 d 1",
          "=Error (unknown command): bogus", "=Error (unknown command): e2e4aaaaaaaaaaaaaaaaaaaaaaaaaaa",
          "=Error (unknown command): abcdefghijklmnopqrstuvwxyz01234",
          "=Error (unknown command): e2e4xxxxxxxxxxxxxxxxxxxxxxxxxxx", "$"},
         {"move *"}},
        {"a line of blanks only is not a move",
         {"xboard", "force", "   ", "e2e4", "e2e4"},
         {"Error (unknown command): ", "=Illegal move: e2e4", "$"},
         {}},
    });
}

// The help: its first block as it always was, then "More commands:" with
// a line for every other command. Every word of the command table (and
// ".", which only a running search reads) must be named where a help line
// names its commands: before the first ", " in the first block, before the
// first ": " in the second. A command added without a help line fails here.
TEST(ShellSession, HelpNamesEveryCommand) {
    // Compared word for word with the engine's output, spelling included, so a change to the
    // wording of the help has to be made here as well.
    const std::vector<std::string> first_block = {
        "go, computer plays side to move",
        "force or off, to enter moves",
        "undo [u], takes a move back",
        "st n, computer searchs about n seconds",
        "sd n, computer searchs to depth n",
        "analyze [a], computer searchs indefinatly",
        "search [s], computer searches but does not move",
        "rb n, computer resigns if scoore falls below n; default:[-12]",
        "pr n, print learn record n;",
        "new, computer starts a new game",
        "exit or quit, to terminate the program",
        "donotlearn, Kivo will not learn",
        "donotuselearn, Kivo will not use that, which she has learned",
        "dolearn, Kivo will learn",
        "douselearn, Kivo will use that, which she has learned",
        "enter moves like this e2e4, e7e8n or for castleing e1g1",
    };
    // This closing line explains learning and names no command, so the search for names below
    // leaves it out.
    const std::string learning_line =
        "a console game is learned when it ends by mate, stalemate or a draw the engine announces; result 1-0 "
        "(or 0-1, 1/2-1/2) learns a game ended otherwise";
    engine e;
    // The pong comes after all of the help, so its line number gives the end of the help text.
    for (const char* line : {"xboard", "help", "ping 1"}) e.send(line);
    const int pong = e.wait_line("pong 1", 0, 10000);
    ASSERT_GE(pong, 0);
    e.close_input();
    ASSERT_TRUE(e.finish(10000));
    const std::vector<std::string>& lines = e.lines();
    const auto start = std::find(lines.begin(), lines.end(), first_block[0]);
    ASSERT_NE(start, lines.end());
    const std::vector<std::string> help(start, lines.begin() + pong);
    // There must be at least one line after the heading of the second block; this also makes the
    // index and the iterator range below valid.
    ASSERT_GT(help.size(), first_block.size() + 1);
    EXPECT_EQ(std::vector<std::string>(help.begin(), help.begin() + first_block.size()), first_block);
    EXPECT_EQ(help[first_block.size()], "More commands:");
    EXPECT_EQ(help.back(), learning_line);
    // the names of a line: its words before the separator, brackets and
    // commas taken off
    std::vector<std::string> named;
    for (std::size_t i = 0; i < help.size(); ++i) {
        if (i == first_block.size() || help[i] == learning_line) continue;
        const bool first = i < first_block.size();
        // For example "undo [u], takes a move back" is cut at ", " and gives undo and u. Filler
        // words such as "or" are collected too, which does no harm because the list is only
        // searched for command names.
        const std::size_t end = help[i].find(first ? ", " : ": ");
        if (!first) {
            // Without the separator the whole line would be taken as names, and a word of its
            // description could hide a command that has no help.
            EXPECT_NE(end, std::string::npos) << "a line without its names: " << help[i];
        }
        std::istringstream words(help[i].substr(0, end));
        for (std::string w; words >> w;) {
            std::erase_if(w, [](char c) { return c == '[' || c == ']' || c == ','; });
            named.push_back(w);
        }
    }
    std::vector<std::string> words = {"."};
    // command_name returns null after the last command, which ends the loop.
    for (int i = 0; kivo::command_name(i); ++i) words.push_back(kivo::command_name(i));
    // A table that ended too early would leave few words to look for and let the test pass, hence
    // the lower bound.
    EXPECT_GT(words.size(), 50u);
    for (const std::string& w : words)
        EXPECT_NE(std::find(named.begin(), named.end(), w), named.end()) << "help names no command " << w;
}

// A console command that sets something answers with what is now set, in
// one line; in xboard mode the same commands answer nothing.
TEST(ShellSession, ConsoleSettingsAnswerWhatIsSet) {
    kivo_test::init_engine();
    // The engine answers with the number of threads it really uses, so the expected text for
    // "threads 4" is limited in the same way on a small machine.
    const int threads = std::min(4, kivo::thread_limit());
    // The tables may not come to exactly the size asked for, so the expected figure is what the
    // sizing function returns here. The default size is then put back for the tests that follow.
    const int megabytes = kivo::size_hash_tables(64);
    kivo::size_hash_tables(kivo::default_table_megabytes);
    const std::string book_values = " (0 off, 1 on, 2 on and marking the winner's moves)";
    // The answer belongs to the last line of a case; the lines before it only prepare the setting.
    const struct {
        std::vector<std::string> lines;
        std::string answer;
    } cases[] = {
        {{"threads 4"}, "Threads: " + std::to_string(threads)},
        {{"cores 1"}, "Threads: 1"},
        {{"threads 0"}, "Threads: 1"},
        {{"memory 64"}, "Hash tables: " + std::to_string(megabytes) + " MB"},
        {{"sd 5"}, "Depth: 5, no clock"},
        {{"st 3"}, "Time per move: 3 s"},
        {{"level 40 5 2"}, "Clock: 40 moves in 5:00, 2.000 s added a move"},
        {{"level 0 0:30 0.5"}, "Clock: the game in 0:30, 0.500 s added a move"},
        {{"time 500"}, "Computer's clock: 500 centiseconds"},
        {{"otim 700"}, "Opponent's clock: 700 centiseconds"},
        {{"rb 5"}, "Resigns below: 5 pawns"},
        {{"nopost"}, "Thinking lines: off"},
        {{"nopost", "post"}, "Thinking lines: on"},
        {{"hard"}, "Pondering: on"},
        {{"hard", "easy"}, "Pondering: off"},
        {{"learn_off"}, "Learning: off"},
        {{"donotlearn", "dolearn"}, "Learning: on"},
        {{"book_off"}, "Book: off"},
        {{"donotuselearn", "douselearn"}, "Book: on"},
        {{"book"}, "Book: 1" + book_values},
        {{"book 2"}, "Book: 2" + book_values},
        {{"book_off", "book"}, "Book: 0" + book_values},
    };
    for (const auto& c : cases) {
        // Each case gets its own process, so no setting carries over from the one before.
        engine e;
        for (const std::string& line : c.lines) e.send(line);
        e.send("quit");
        e.close_input();
        ASSERT_TRUE(e.finish(10000)) << c.lines.back();
        const std::vector<std::string>& out = e.lines();
        // the answer to the last line comes right after its prompt
        std::vector<std::size_t> at;
        // An answer is a line right after the prompt that is neither empty nor a board row, which
        // starts with a blank. The later prompts have to be found too, because a case may hold two
        // commands.
        for (std::size_t i = 0; i + 1 < out.size(); ++i)
            if (matches(out[i], "White<1>") && !matches(out[i + 1], " *") && out[i + 1] != "") at.push_back(i + 1);
        // One answer for each command line and none for quit: {"hard", "easy"} must give two, of
        // which the second is compared.
        ASSERT_EQ(at.size(), c.lines.size()) << c.lines.back() << ": not one answer a command";
        EXPECT_EQ(out[at.back()], c.answer) << c.lines.back();
    }
    // All the commands go into one xboard session. The pong must be the very first line after the
    // start-up text and also the last, so a single answer to any of them fails the test.
    std::vector<std::string> script = {"xboard"};
    for (const auto& c : cases) script.insert(script.end(), c.lines.begin(), c.lines.end());
    script.push_back("ping 1");
    run_sessions({{"in xboard mode the settings are made in silence", script, {"=pong 1", "$"}, {}}});
}

// Moves typed in xboard mode; "xb" then switches to the console, whose
// prompt shows the board that resulted.
TEST(ShellSession, MoveEntry) {
    // The e-pawn is one step from promotion with its way free. In the second position the bishop
    // on e2 stands between its king and the rook on e7, so any bishop move is illegal.
    const std::string promo = "setboard 8/4P3/8/8/8/8/k7/4K3 w - - 0 1";
    const std::string pinned = "setboard 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1";
    // The board is printed from rank 8 down, so a single row is enough to show the resulting move.
    // Castling is typed as the king's two-square step, and the rows show that the rook moved as
    // well. In the session about impossible moves "e2e4q" gets no error: the letter is ignored for
    // a move that does not promote, and the board shows the pawn on e4. The letter x is not a
    // promotion letter and makes the same text an unknown command.
    run_sessions({
        {"capitals are accepted", {"xboard", "force", "E2E4", "xb"}, {" .  .  .  .  P  .  .  . ", "Black<1>"}, {"Error*"}},
        {"promotion without a letter gives a queen", {"xboard", "force", promo, "e7e8", "xb"},
         {" .  .  .  .  Q  .  .  . ", "Black<1>"}, {"Error*"}},
        {"promotion to a knight", {"xboard", "force", promo, "e7e8n", "xb"}, {" .  .  .  .  N  .  .  . "}, {"Error*"}},
        {"promotion to a rook", {"xboard", "force", promo, "e7e8r", "xb"}, {" .  .  .  .  R  .  .  . "}, {"Error*"}},
        {"promotion to a bishop", {"xboard", "force", promo, "E7E8B", "xb"}, {" .  .  .  .  B  .  .  . "}, {"Error*"}},
        {"promotion to a king gives a queen", {"xboard", "force", promo, "e7e8k", "xb"}, {" .  .  .  .  Q  .  .  . "}, {"Error*"}},
        {"castling as the king's move",
         {"xboard", "force", "setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "e8c8", "xb"},
         {" .  .  k  r  .  .  .  r ", " R  .  .  .  .  R  K  . ", "White<2>"}, {"Error*"}},
        {"a move no piece can make is an illegal move; a word that is no move an unknown command",
         {"xboard", "force", "e2e5", "e7e5", "e2e4q", "e9e4", "e2e4x", "xb"},
         {"Illegal move: e2e5", "=Illegal move: e7e5", "=Error (unknown command): e9e4",
          "=Error (unknown command): e2e4x", " .  .  .  .  P  .  .  . ", "Black<1>"}, {}},
        {"at the console a move no piece can make is an illegal move",
         {"e2e5"}, {"Illegal move: e2e5 (no such move)"}, {"Error*"}},
        {"a pinned piece's move is illegal and changes nothing",
         {"xboard", "new", "sd 1", pinned, "e2d3", "e1d1"},
         {"Illegal move: e2d3", "move *", "$"}, {}},
        {"at the console a pinned piece's move is illegal and Kivo goes on playing",
         {"sd 1", "go", "@until My best move*", "setboard 4k3/4b3/8/8/8/8/4R3/4K3 b - - 0 1", "e7d6", "e8d8",
          "@until My best move*"},
         {"My best move*", "Illegal move: e7d6 (king left in check)", "My best move*"}, {}},
        {"a bad FEN changes nothing and is quoted", {"xboard", "force", "e2e4", "setboard nonsense", "xb"},
         {"tellusererror Illegal position nonsense", " .  .  .  .  P  .  .  . ", "Black<1>"}, {"Error*"}},
        {"an empty board leaves no position, silently, until a set-up or a new game",
         {"xboard", "post", "force", "setboard 8/8/8/8/8/8/8/8 w - - 0 1", "e2e4", "go", "analyze", "hint", "@ping", "exit",
          "setboard " + standard_fen, "e2e4", "setboard 8/8/8/8/8/8/8/8 w - - 0 1", "new", "force", "d2d4", "xb"},
         {"Illegal move: e2e4", " .  .  .  P  .  .  .  . ", "Black<1>"},
         {"tellusererror*", "Error*", " 1 *", "move *", " .  .  .  .  P  .  .  . "}},
    });
}

// The shortest mate, four plies long, so black's queen move ends the game.
const char* const fools_mate[] = {"xboard", "force", "f2f3", "e7e5", "g2g4", "d8h4"};

// Puts the mate in front of the given lines, so that each of these sessions starts from a finished
// game.
std::vector<std::string> after_fools_mate(std::vector<std::string> more) {
    std::vector<std::string> script(std::begin(fools_mate), std::end(fools_mate));
    script.insert(script.end(), more.begin(), more.end());
    return script;
}

// The word mark is no command. Its error line marks a place in the output, and a claim expected
// right after it must come from the move that follows, not from an earlier one.
TEST(ShellSession, ClaimsAndTheEndOfTheGame) {
    const std::string black_mates = "0-1 {Kivo says, Black mates}";
    const std::string repetition = "1/2-1/2 {Kivo claims, draw by repetition}";
    const std::string fifty = "1/2-1/2 {Kivo claims, draw by 50 move rule}";
    // The numbers behind the draws: in the first repetition the start position stands on the board
    // at plies 0, 4 and 8, so the eighth move completes it. A half-move count of 99 becomes 100
    // with a1a2. In the combined session the count starts at 91 and nine moves bring it to 100,
    // while the position after a1a2 arises for the third time, after moves 1, 5 and 9; both claims
    // are printed, repetition first. A mate that is set up is not announced until go asks for a
    // move.
    run_sessions({
        {"after mate moves are refused, also after setboard, until new",
         after_fools_mate({"a2a3", "setboard " + standard_fen, "e2e4", "go", "new", "force", "e2e4"}),
         {black_mates, "=Illegal move: a2a3", "=Illegal move: e2e4", "$"},
         {"move *"}},
        {"undo after mate clears the end", after_fools_mate({"undo", "d8h4"}), {black_mates, "=" + black_mates, "$"}, {}},
        {"remove after mate clears the end", after_fools_mate({"remove", "g2g4", "d8h4"}),
         {black_mates, "=" + black_mates, "$"}, {}},
        {"white mates",
         {"xboard", "force", "e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7", "b7b6"},
         {"1-0 {Kivo says, White mates}", "=Illegal move: b7b6", "$"}, {}},
        {"stalemate", {"xboard", "force", "setboard k7/8/1Q6/8/8/8/8/7K w - - 0 1", "h1g1"},
         {"1/2-1/2 {Kivo claims, draw by stalemate}", "$"}, {}},
        {"repetition with the starting position counted",
         {"xboard", "new", "force", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "mark", "f6g8"},
         {"Error (unknown command): mark", "=" + repetition, "$"}, {}},
        {"fifty-move rule", {"xboard", "force", "setboard 8/8/8/4k3/8/8/4K3/R7 w - - 99 60", "a1a2", "e5e4"},
         {fifty, "=Illegal move: e5e4", "$"}, {}},
        {"repetition and the fifty-move rule together",
         {"xboard", "force", "setboard 8/8/8/4k3/8/8/4K3/R7 w - - 91 60", "a1a2", "e5e6", "a2a1", "e6e5", "a1a2",
          "e5e6", "a2a1", "e6e5", "mark", "a1a2"},
         {"Error (unknown command): mark", "=" + repetition, "=" + fifty, "$"}, {}},
        {"king and knight against king is out of ammo",
         {"xboard", "force", "setboard 4k3/8/8/8/8/8/3n4/4K1N1 w - - 0 1", "e1d2"},
         {"1/2-1/2 {Kivo says, we're all out of ammo}", "$"}, {}},
        {"king and bishop against king and knight plays on",
         {"xboard", "force", "setboard n3k3/8/8/8/8/8/3r4/4K1B1 w - - 0 1", "e1d2", "a8b6"},
         {"$"}, {"1/2-1/2*", "Error*"}},
        {"a set-up mate is not announced and its moves are refused",
         {"xboard", "force", "setboard 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "h8g8", "h8a1"},
         {"Illegal move: h8g8", "=Illegal move: h8a1", "$"}, {}},
        {"go in a set-up mate claims it instead of moving",
         {"xboard", "setboard 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go", "go"},
         {"1-0 {Kivo says, White mates}", "$"}, {"move *"}},
        {"go in a set-up stalemate claims it instead of moving",
         {"xboard", "setboard 7K/5k2/6q1/8/8/8/8/8 w - - 0 1", "go"},
         {"1/2-1/2 {Kivo claims, draw by stalemate}", "$"}, {"move *"}},
    });
}

// At ply 2 remove leaves both moves on the board, so g1f3 is then white's second move and the
// prompt reads Black<2>. At ply 4 it takes back one move of each side, which gives White<2>. In
// the last two sessions the engine has already replied once; after remove or undo the next move
// must get no reply, which shows that force mode is on.
TEST(ShellSession, TakingMovesBack) {
    run_sessions({
        {"remove at ply 2 takes nothing back",
         {"xboard", "force", "e2e4", "e7e5", "remove", "g1f3", "xb"},
         {" .  .  .  .  p  .  .  . ", "= .  .  .  .  P  .  .  . ", "= .  .  .  .  .  N  .  . ", "Black<2>"}, {"Error*"}},
        {"remove at ply 4 takes two moves back",
         {"xboard", "force", "e2e4", "e7e5", "g1f3", "b8c6", "remove", "xb"},
         {" r  n  b  q  k  b  n  r ", "=*", "=*", "=*", " .  .  .  .  P  .  .  . ", "=*", "=*",
          " R  N  B  Q  K  B  N  R ", "White<2>"}, {}},
        {"undo takes one move back", {"xboard", "force", "e2e4", "undo", "undo", "xb"},
         {" P  P  P  P  P  P  P  P ", "White<1>"}, {}},
        {"remove at ply 2 still sets force mode",
         {"xboard", "new", "sd 1", "e2e4", "@until move *", "mark", "remove", "d2d4", "@ping"},
         {"move *", "Error (unknown command): mark", "$"}, {}},
        {"undo sets force mode", {"xboard", "new", "sd 1", "e2e4", "@until move *", "mark", "undo", "d7d5", "@ping"},
         {"move *", "Error (unknown command): mark", "$"}, {}},
    });
}

TEST(ShellSession, QuitDuringTheEnginesOwnSearchEndsTheEngine) {
    // The interface keeps the pipe open after quit: the engine must end by
    // itself.
    for (const char* mode : {"easy", "hard"}) {
        // Both modes are tried, because with hard the engine may also think on the opponent's
        // time.
        engine e;
        for (const char* line : {"xboard", "post", "new", mode, "st 30", "go"}) e.send(line);
        // The first thinking line proves that the search is running before quit is sent. Otherwise
        // quit could be read before the search began, and the test would miss its case.
        ASSERT_GE(e.wait_line(" 1 *", 0, 10000), 0) << mode;
        e.send("quit");
        // Five seconds is far below the 30 allowed for the move, so an engine that ends in time
        // was stopped by quit and not by its own clock.
        EXPECT_TRUE(e.finish(5000)) << mode << ": the engine kept running after quit";
    }
}

// Each script waits for a thinking line before it interrupts. From there on no move line may
// appear, while the moves sent afterwards must be accepted without an error.
TEST(ShellSession, GameEndingLinesDuringTheEnginesOwnSearch) {
    // A result, new or force that arrives while the engine thinks on its
    // move stops the search without a move, and the shell acts on it.
    run_sessions({
        {"new stops the search; the new game goes on",
         {"xboard", "post", "new", "st 30", "go", "@until  1 *", "new", "force", "e2e4", "e7e5", "@ping"},
         {" 1 *", "!move *"},
         {"Error*", "Illegal*"}},
        {"force stops the search without a move",
         {"xboard", "post", "new", "st 30", "go", "@until  1 *", "force", "@ping", "e2e4", "@ping"},
         {" 1 *", "!move *"},
         {"Error*", "Illegal*"}},
    });
    // The result is learned: the game's two moves are in the tree with
    // white's win, and the engine's interrupted move is not.
    engine e;
    // The engine starts on its third ply from a game of two moves, and the interrupted search must
    // add nothing to those two.
    for (const char* line : {"xboard", "post", "new", "force", "e2e4", "e7e5", "st 30", "go"}) e.send(line);
    ASSERT_GE(e.wait_line(" 1 *", 0, 10000), 0);
    e.send("result 1-0 {White wins}");
    e.send("pr 1");
    e.send("pr 2");
    e.send("pr 3");
    // Records are answered in the order asked, so the third one also means that the first two have
    // arrived.
    ASSERT_GE(e.wait_line("Record 3 *", 0, 10000), 0);
    e.close_input();
    ASSERT_TRUE(e.finish(10000));
    std::vector<std::string> records;
    for (const std::string& line : e.lines()) {
        EXPECT_FALSE(matches(line, "move *")) << line;
        if (matches(line, "Record *")) records.push_back(line);
    }
    ASSERT_EQ(records.size(), 3u);
    // Record 1 is e2e4 (12 to 28) with record 2 as its child. That one is e7e5 (52 to 36) and has
    // no child, so the learned line ends there. Both carry one win.
    EXPECT_TRUE(matches(records[0], "Record 1 sib 0 chd 2 fs 12 ts 28 *")) << records[0];
    EXPECT_NE(records[0].find(" w 1 l 0 d 0"), std::string::npos) << records[0];
    EXPECT_TRUE(matches(records[1], "Record 2 sib 0 chd 0 fs 52 ts 36 *")) << records[1];
    EXPECT_NE(records[1].find(" w 1 l 0 d 0"), std::string::npos) << records[1];
    EXPECT_EQ(records[2], "Record 3 sib 4 chd 0 fs 0 ts 0 t 0 f 0 d 0 s 0 score 0 w 0 l 0 d 0");  // still free
}

// Random streams of commands, arguments (huge, negative, over-long) and
// moves: whatever an interface or a person sends, the engine keeps running
// and ends cleanly at the end of its input.
TEST(ShellSession, SurvivesRandomCommandStreams) {
    // The loop below picks from the first 31 entries, which is the length of this list; a word
    // added here is only used when that number is raised too.
    static const char* const words[] = {
        "?", "analyze", "book", "learn_off", "book_off", "learn_on", "book_on", "easy", "exit", "force", "go",
        "hard", "help", "level", "merge", "new", "otim", "pr", "protover", "remove", "rb", "result", "sd",
        "search", "setboard", "st", "time", "undo", "xb", ".", "E2E4"};
    // The set includes an empty board, a FEN without its two counters, a stalemate and a mate, so
    // commands also meet positions without a legal move or without any pieces.
    static const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "8/8/8/8/8/8/8/8 w - - 0 1",
        "k7/8/8/8/8/8/8/K7 b - -", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"};
    // The fixed seed gives the same random numbers in each run, so that a failing stream can be
    // repeated.
    std::mt19937 rng(20261220);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto argument = [&]() -> std::string {
        switch (pick(6)) {
            // The values run from about -2 * 10^12 to 4.3 * 10^15. They fit in 64 bits, so the
            // product does not overflow here, but most are far too large for a 32-bit number in
            // the engine.
            case 0: return std::to_string(static_cast<long long>(rng()) * 1000003 - 2000000000000LL);
            // Small numbers from -8 to 71, negative ones and zero included.
            case 1: return std::to_string(pick(80) - 8);
            // A token of 1 to 300 characters, to go past any length a command word would have.
            case 2: return std::string(static_cast<std::size_t>(pick(300) + 1), 'x');
            case 3: return pick(2) ? "1-0" : "1/2-1/2";
            case 4: return "";
            default: return "e7e8n";
        }
    };
    for (int session = 0; session < 3; ++session) {
        engine e;
        // The last of the three sessions starts with another word and therefore runs at the
        // console, the first two in xboard mode.
        e.send(session == 2 ? "hello" : "xboard");
        // A shallow depth keeps the many searches short; the stream itself may later set it to
        // between 1 and 4 or to an odd argument.
        e.send("sd 3");
        for (int i = 0; i < 250; ++i) {
            // Of 20 outcomes, 9 send a move, 2 a position, 1 a depth and the remaining 8 a command
            // word with an argument.
            const int r = pick(20);
            if (r < 9) {
                // The squares are drawn at random, so most of these moves are not playable; what
                // matters is that they are refused without harm.
                std::string m = {static_cast<char>('a' + pick(8)), static_cast<char>('1' + pick(8)),
                                 static_cast<char>('a' + pick(8)), static_cast<char>('1' + pick(8))};
                if (pick(4) == 0) m += "qrnbk"[pick(5)];
                e.send(m);
            } else if (r < 11) {
                e.send(std::string("setboard ") + fens[pick(5)]);
            } else if (r < 12) {
                e.send("sd " + std::to_string(pick(4) + 1));
            } else {
                e.send(std::string(words[pick(31)]) + " " + argument());
            }
        }
        e.close_input();
        // The wait is long because searches that were asked for may still have to run before the
        // end of the input is reached.
        EXPECT_TRUE(e.finish(60000)) << "session " << session << " did not end cleanly";
    }
}

// The time limits only have meaning against the budget in the script: with st 60 a move within 5
// seconds must come from "?", and with st 1 a move must come within 3 seconds. In the resign
// session rb 10 sets the threshold to ten pawns in the engine's favour. An even position lies
// below that, so the engine resigns right after its move, which it must not do with the default.
TEST(ShellSession, ThinkingAndItsModes) {
    run_sessions({
        {"go makes the engine play the side to move, and it keeps playing it",
         {"xboard", "new", "force", "e2e4", "sd 2", "go", "@until move *", "d2d4", "@until move *"},
         {"move *", "move *", "!move *"}, {"Error*", "Illegal*"}},
        {"force stops the engine from moving",
         {"xboard", "new", "sd 1", "force", "e2e4", "@ping"}, {"$"}, {"move *"}},
        {"? makes the engine move now",
         {"xboard", "post", "new", "force", "st 60", "go", "@until  1 *", "?", "@within 5000 move *"}, {"move *"},
         {"Error*"}},
        {"? when the engine is not thinking is ignored: the next move gets its reply",
         {"xboard", "new", "sd 1", "?", "e2e4", "@within 5000 move *"}, {"move *"}, {"Error*"}},
        {"at the console ? when the engine is not thinking sets force mode",
         {"go", "@until My best move*", "?", "e7e5", "@ping"}, {"My best move*", "!My best move*"}, {}},
        {"sd limits the depth",
         {"xboard", "post", "new", "force", "sd 3", "go", "@until move *"},
         {" 1 *", "= 2 *", "= 3 *", "=move *"}, {}},
        {"st limits the time per move",
         {"xboard", "new", "force", "st 1", "go", "@within 3000 move *"}, {"move *"}, {}},
        {"hard: pondering after the engine's move ends with the opponent's move",
         {"xboard", "post", "new", "hard", "sd 4", "e2e4", "@within 5000 move *", "@within 5000  1 *", "d2d4",
          "@within 5000 move *"},
         {"move *", " 1 *", "move *", "!move *"}, {"Error*", "Illegal*"}},
        {"easy: no pondering: no thinking lines after the move",
         {"xboard", "post", "new", "hard", "easy", "sd 4", "e2e4", "@within 5000 move *", "@ping", "mark"},
         {"move *", "=Error (unknown command): mark", "$"}, {}},
        {"analyze goes on after . and stops with exit",
         {"xboard", "post", "new", "force", "e2e4", "analyze", "@until  1 *", ".", "@ping", "exit",
          "mark", "e7e5", "@ping"},
         {" 1 *", "Error (unknown command): mark", "$"}, {"move *", "Error (unknown command): .", "Illegal*"}},
        {"undo in analyze mode stays in analyze mode",
         {"xboard", "post", "new", "force", "e2e4", "analyze", "@until  1 *", "undo", "mark", "d2d4", "@until  1 *", "exit"},
         {"Error (unknown command): mark", " 1 *"}, {"move *"}},
        {"search mode shows a move without playing it",
         {"xboard", "new", "force", "e2e4", "sd 2", "search", "@until move *", "e7e5", "@until move *", "exit",
          "mark", "d2d4", "@ping"},
         {"move *", "move *", "Error (unknown command): mark", "$"}, {"Error (unknown command): e7e5"}},
        {"rb raises the resign threshold",
         {"xboard", "new", "force", "sd 2", "rb 10", "go", "@until move *"}, {"move *", "=resign"}, {}},
        {"the default threshold does not resign an even game",
         {"xboard", "new", "force", "sd 2", "go", "@until move *", "@ping"}, {"move *", "!resign"}, {}},
        {"the end of input while pondering ends the engine",
         {"xboard", "post", "new", "hard", "sd 4", "e2e4", "@within 5000 move *", "@until  1 *"}, {"move *"}, {}},
    });
}

// The positions of a game as the test follows it, with the engine's own
// move path functions in this process.
class local_game {
public:
    // The engine code in this process is put into the same state as the tested one after its new
    // command, so both follow one game from the same start.
    local_game() {
        kivo_test::init_engine();
        kivo::settings.xboard_mode = true;
        kivo::new_game();
        kivo::record_game_start();
    }
    // The setting is global, so it is put back for the tests that run after this one.
    ~local_game() { kivo::settings.xboard_mode = false; }
    // The object stands for the one global game. A copy would share that game, and its destructor
    // would switch the mode under the other.
    local_game(const local_game&) = delete;
    local_game& operator=(const local_game&) = delete;
    std::vector<std::string> legal_moves() {
        using namespace kivo;
        generate_targets();
        // The list is written at the start of the move area whatever the ply; play does the same,
        // so both see the same moves.
        expand_targets(worker.move_area);
        // The records are copied first, so the loop does not depend on the move area or on
        // cur_ply, which changes with every make_move.
        std::vector<move_rec> list(worker.move_area, (worker.cur_ply + 1)->list_start);
        std::vector<std::string> texts;
        for (move_rec m : list) {
            make_move(m);
            // After the move the opponent is to play; if the king could be taken, the move was
            // illegal and its text is left out.
            const bool legal = generate_targets() != king_capturable;
            take_back();
            if (!legal) continue;
            texts.push_back(coordinate_text(m));
        }
        return texts;
    }
    // Plays a legal move given as text; true when the game has then ended.
    bool play(const std::string& text) {
        using namespace kivo;
        // The list is generated afresh, because the last call of legal_moves left the targets of
        // another position behind. Legality is not tested here: the text has to come from
        // legal_moves.
        generate_targets();
        expand_targets(worker.move_area);
        for (const move_rec* m = worker.move_area; m != (worker.cur_ply + 1)->list_start; ++m) {
            if (text == coordinate_text(*m)) {
                make_move(*m);
                // The claim is decided by the same function the engine uses, so the test knows
                // whether a claim or a move has to come next.
                return adjudicate();
            }
        }
        ADD_FAILURE() << "no move " << text;
        // Reporting an end stops the caller's loop after the failure, since the two games no
        // longer agree.
        return true;
    }
};

TEST(ShellGame, WholeGameInXboardModeEveryMoveLegal) {
    local_game game;
    engine e;
    for (const char* line : {"xboard", "protover 2", "new", "level 0 1 0"}) e.send(line);
    // The list also holds the lines that must not come, so a wrong answer fails at once instead of
    // running into the timeout.
    const std::vector<std::string> answers = {"move *", "1-0 {*", "0-1 {*", "1/2-1/2 {*", "resign", "Error*", "Illegal*"};
    std::size_t seen = 0;
    // A fixed start value makes the test's own moves depend only on the positions reached.
    unsigned seed = 2026;
    bool ended = false;
    for (int n = 0; n < 30 && !ended; ++n) {
        const std::vector<std::string> moves = game.legal_moves();
        ASSERT_FALSE(moves.empty());
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a few steps, so the choice is made from
        // the higher ones.
        const std::string mine = moves[(seed >> 8) % moves.size()];
        // The move is played here before it is sent, so that it is known whether the engine may
        // still answer with a move.
        ended = game.play(mine);
        // Both clocks are given as 100 centiseconds before each move, so the engine keeps planning
        // with one second however long the game lasts.
        e.send("time 100");
        e.send("otim 100");
        e.send(mine);
        const int i = e.wait_any(answers, seen, 20000);
        ASSERT_GE(i, 0) << "no answer to " << mine;
        seen = static_cast<std::size_t>(i) + 1;
        const std::string answer = e.lines()[i];
        if (ended) {
            EXPECT_EQ(answer.rfind("move ", 0), std::string::npos) << "a move after the end: " << answer;
            break;
        }
        // A resignation, an error line or a claim that the local game does not share stops the
        // test here.
        ASSERT_EQ(answer.rfind("move ", 0), 0u) << answer;
        const std::string reply = answer.substr(5);
        const std::vector<std::string> legal = game.legal_moves();
        // The engine's move is checked against the position after the test's own move, and only
        // then played locally.
        ASSERT_NE(std::find(legal.begin(), legal.end(), reply), legal.end()) << "illegal engine move " << reply;
        ended = game.play(reply);
        if (ended) {
            // When the engine's own move ends the game, the claim follows as a separate line after
            // the move.
            const int claim = e.wait_any({"1-0 {*", "0-1 {*", "1/2-1/2 {*"}, seen, 5000);
            ASSERT_GE(claim, 0) << "no claim after " << reply;
            seen = static_cast<std::size_t>(claim) + 1;
        }
    }
    e.send("result 1/2-1/2 {test over}");
    // The answer to the result shows that the engine is still reading and has handled the end of
    // the game.
    ASSERT_GE(e.wait_line("Game Over", seen, 5000), 0);
    e.close_input();
    EXPECT_TRUE(e.finish(10000));
    for (const std::string& line : e.lines()) {
        EXPECT_EQ(line.rfind("Error", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("Illegal", 0), std::string::npos) << line;
    }
}

// Command effects that the output does not show, through the real command
// pass in this process.
class CommandPass : public ::testing::Test {
protected:
    void SetUp() override {
        kivo_test::init_engine();
        kivo::settings.xboard_mode = true;
        kivo::new_game();
        kivo::record_game_start();
    }
    void TearDown() override {
        // Later tests must not read from the pipe of this one, which is closed by now, so the
        // input goes back to descriptor 0.
        kivo::reset_input(0);
        kivo::settings.xboard_mode = false;
    }
    // Runs command passes over the lines up to their end; true when one of
    // the passes asked for thinking.
    bool run(const std::string& text) {
        // The whole text is written before anything is read, in a single thread. It must therefore
        // fit into the pipe's buffer, or the write would block for good.
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // Closing the write end gives the reader an end of input after the last line, and that is
        // what makes the shell stop running and ends the loop below.
        close(fds[1]);
        kivo::reset_input(fds[0]);
        kivo::shell.running = true;
        bool thought = false;
        while (kivo::shell.running) {
            kivo::command_pass();
            // The request is collected after every pass, because a later command may clear it
            // again before the input ends.
            thought = thought || kivo::shell.think_requested;
        }
        close(fds[0]);
        return thought;
    }
};

TEST_F(CommandPass, TimeFormula) {
    // The time command counts in centiseconds, so 30000 are 300,000 ms. The expected 8571 equals
    // that divided by 35 and rounded down.
    run("level 40 5 0\ntime 30000\n");
    EXPECT_EQ(kivo::shell.time_per_move, 8571);
    EXPECT_TRUE(kivo::shell.use_clock);
    EXPECT_EQ(kivo::shell.depth_limit, 60);
    // Twenty quiet half-moves bring the game to ply 20 without a reply, since force mode is on.
    // The ply check below would fail if any of them had been refused.
    run("force\na2a3\na7a6\nb2b3\nb7b6\nc2c3\nc7c6\nd2d3\nd7d6\ne2e3\ne7e6\nf2f3\nf7f6\ng2g3\ng7g6\nh2h3\nh7h6\n"
        "a3a4\na6a5\nb3b4\nb6b5\nlevel 0 5 3\ntime 6000\n");
    EXPECT_EQ(kivo::worker.ply, 20);
    EXPECT_EQ(kivo::shell.time_per_move, 4285);
    run("level 0 5 0\ntime 6000\n");  // no increment: 40 - 2 moves to go
    // 60,000 ms over 38 moves give 1578 ms, rounded down.
    EXPECT_EQ(kivo::shell.time_per_move, 60000 / 38);
    // Below a second on the clock the budget plans with less of it, down to
    // nothing at 200 ms, so that the moves' own costs do not run a clock
    // with no increment out in a long game.
    const struct {
        // From 1000 ms down to 200 the planned time is t - (1000 - t) * 200 / 800. For 60
        // centiseconds that is 600 - 100 = 500 ms, or 13 ms a move over 38 moves; for 21 it is 210
        // - 197 = 13 ms, which rounds down to 0. At 1000 ms and above nothing is taken off.
        int centiseconds;
        std::int64_t planned;
    } low_clock[] = {{100, 1000}, {101, 1010}, {60, 600 - 400 * 200 / 800}, {21, 210 - 790 * 200 / 800},
                     {20, 0},     {5, 0},      {0, 0}};
    for (const auto& c : low_clock) {
        run("time " + std::to_string(c.centiseconds) + "\n");
        EXPECT_EQ(kivo::shell.time_per_move, c.planned / 38) << c.centiseconds;
    }
}

// The engine's own move is made from the text the search handed back: its
// promotion letter names the piece, whatever line was read last.
TEST_F(CommandPass, EngineMoveMakesThePromotionItNames) {
    const struct {
        const char* move;
        // Each case names the function that gives the piece set in which the promoted piece must
        // appear.
        kivo::bitboard& (*pieces)();
    } cases[] = {{"e7e8n", kivo::white_knights}, {"e7e8r", kivo::white_rooks}, {"e7e8b", kivo::white_bishops},
                 {"e7e8q", kivo::white_queens}};
    // Square e8 is 7 * 8 + 4 = 60, with a1 as 0.
    constexpr int e8 = 60;
    for (const auto& c : cases) {
        // The last line read here is the set-up, not a move, so the promotion letter can only come
        // from the text passed to play_engine_move.
        run("new\nsetboard 8/4P3/8/8/8/8/k6r/4K3 w - - 0 1\n");
        // A new game in xboard mode has the engine play black, but the pawn to be promoted is
        // white.
        kivo::settings.engine_mode = kivo::mode_white;
        kivo::play_engine_move(c.move);
        EXPECT_FALSE(kivo::worker.white_to_move) << c.move;
        EXPECT_NE(c.pieces() & (kivo::bitboard{1} << e8), 0u) << c.move;
    }
}

TEST_F(CommandPass, MultipliedNumbersAreClamped) {
    // The seconds of st are kept in milliseconds: 5,000,000 s would be 5 * 10^9 ms and is cut to
    // 10^9, and a negative number gives zero.
    struct { const char* line; const std::int64_t* value; std::int64_t expected; } cases[] = {
        {"st 5000000\n", &kivo::shell.time_per_move, 1'000'000'000},
        {"st -3\n", &kivo::shell.time_per_move, 0},
    };
    for (const auto& c : cases) {
        run(c.line);
        EXPECT_EQ(*c.value, c.expected) << c.line;
    }
    // Centiseconds are multiplied by ten, so 2 * 10^9 would become 2 * 10^10 ms, too much for 32
    // bits; the stored value stops at 10^9.
    run("time 2000000000\n");
    EXPECT_EQ(kivo::shell.game_clock.time_left, 1'000'000'000);
    run("time -50\n");
    EXPECT_EQ(kivo::shell.game_clock.time_left, 0);
    // The threshold is kept in hundredths of a pawn. 100000 pawns would be 10,000,000 and are
    // limited to 40000, with the same limit on the negative side, while -12 becomes -1200
    // unchanged.
    run("rb 100000\n");
    EXPECT_EQ(kivo::board_setup.resign_threshold, 40000);
    run("rb -100000\n");
    EXPECT_EQ(kivo::board_setup.resign_threshold, -40000);
    run("rb -12\n");
    EXPECT_EQ(kivo::board_setup.resign_threshold, -1200);
    run("sd 100\n");
    EXPECT_EQ(kivo::shell.depth_limit, kivo::max_search_depth);
    // At the console sd also switches the clock off, so the depth alone limits the search; the
    // xboard form was checked just before.
    kivo::settings.xboard_mode = false;  // the console's sd
    run("sd 100\n");
    EXPECT_EQ(kivo::shell.depth_limit, kivo::max_search_depth);
    EXPECT_FALSE(kivo::shell.use_clock);
    // st turns the clock on again and sets the depth to 60. An sd without a number must leave both
    // as they are.
    run("st 2\nsd\n");  // no number: an error, and the clock stays
    EXPECT_EQ(kivo::shell.depth_limit, 60);
    EXPECT_TRUE(kivo::shell.use_clock);
}

TEST_F(CommandPass, GameLengthLimit) {
    using namespace kivo;
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    // Four knight moves return to the same position, so the game can be filled up to its limit
    // without running out of moves. The moves are made directly and adjudicate is not called, so
    // the repetitions do not end the game first.
    for (int i = 0; i < max_game_plies; ++i) {
        make_move(*find_coordinate_move(cycle[i % 4]));
        rep_insert();
    }
    ASSERT_EQ(worker.ply, max_game_plies);
    testing::internal::CaptureStdout();
    // At the limit a further move is refused with its own error and leaves the ply unchanged, and
    // go, analyze and search ask for no thinking.
    const bool thought = run("g1f3\ngo\nanalyze\nsearch\n");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error (game too long): g1f3\n"), std::string::npos) << out;
    EXPECT_EQ(worker.ply, max_game_plies);
    EXPECT_FALSE(thought);
}

}  // namespace
