// The console as a person uses it, through the real kivo binary: the clock
// it keeps under level and st, what it says after a game's end, illegal
// moves, and the one-line answers to values it cannot take.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"
#include "session.h"

namespace {

using kivo_test::engine;
using kivo_test::matches;
using kivo_test::run_sessions;
using kivo_test::session;

const std::string game_over =
    "The game is over: type new for a new game, setboard FEN for a position, undo or remove to take moves back";

// A clock's m:ss.t in milliseconds; -1 when the text is none.
long clock_ms_of(const std::string& text) {
    int minutes = 0, seconds = 0, tenths = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%d:%2d.%1d%c", &minutes, &seconds, &tenths, &end) != 3) return -1;
    return (minutes * 60L + seconds) * 1000 + tenths * 100;
}

// The two times of "Clock: White T, Black (Kivo) T" (or with "(Kivo)" after
// White); -1 for a side out of time or a line of another form.
struct clock_line {
    long white = -1, black = -1;
};

clock_line read_clock_line(const std::string& line) {
    clock_line c;
    const std::string white = "Clock: White ", black = ", Black ";
    if (line.rfind(white, 0) != 0) return c;
    const std::size_t split = line.find(black);
    if (split == std::string::npos) return c;
    auto time_of = [](std::string part) {
        if (part.rfind("(Kivo) ", 0) == 0) part = part.substr(7);
        return clock_ms_of(part);
    };
    c.white = time_of(line.substr(white.size(), split - white.size()));
    c.black = time_of(line.substr(split + black.size()));
    return c;
}

// The milliseconds of the move report "Nodes = N,  msec. = MS, ..." at
// lines[i]; -1 when it is none.
long report_ms(const std::vector<std::string>& lines, int i) {
    long ms = -1;
    if (i < 0 || std::sscanf(lines[static_cast<std::size_t>(i)].c_str(), "Nodes = %*f, msec. = %ld", &ms) != 1) return -1;
    return ms;
}

// The engine's own move under the clock it keeps at the console: the move
// report, then the clock line. Returns the index of the clock line.
int wait_for_clocked_move(engine& e, std::size_t from, int timeout_ms) {
    const int move = e.wait_line("My best move is *", from, timeout_ms);
    if (move < 0) return -1;
    return e.wait_line("Clock: *", static_cast<std::size_t>(move), 1000);
}

// A game at level 40 5 0 at the console: no interface sends time or otim,
// so Kivo keeps both clocks. Its moves stay within the budget that its
// clock gives (time left over the moves to go, as from an interface's
// clock: 300 s over 34 at its first move), each shows both clocks, and the
// person's clock runs from Kivo's move to theirs.
TEST(ConsoleClock, LevelGameMovesWithinItsBudgetAndShowsBothClocks) {
    constexpr long base = 300'000;
    constexpr long margin = 60;  // the search looks at the clock every few thousand nodes
    engine e;
    for (const char* line : {"book_off", "level 40 5 0", "e2e4", "go"}) e.send(line);
    const int first = wait_for_clocked_move(e, 0, 20'000);
    ASSERT_GE(first, 0) << "no move within 20 s at level 40 5 0";
    const long first_ms = report_ms(e.lines(), first - 2);
    ASSERT_GE(first_ms, 0) << e.lines()[static_cast<std::size_t>(first - 2)];
    EXPECT_LE(first_ms, base / 34 + margin);
    const clock_line after_first = read_clock_line(e.lines()[static_cast<std::size_t>(first)]);
    EXPECT_TRUE(matches(e.lines()[static_cast<std::size_t>(first)], "Clock: White 5:00.0, Black (Kivo) *"))
        << e.lines()[static_cast<std::size_t>(first)];
    // Black's clock ran from go to the move: the search and a little more
    EXPECT_LE(after_first.black, base - first_ms);
    EXPECT_GE(after_first.black, base - first_ms - 400);

    // the person thinks for a second: the clock command shows it running
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    e.send("clock");
    const int shown = e.wait_line("Clock: *", static_cast<std::size_t>(first) + 1, 5000);
    ASSERT_GE(shown, 0);
    const clock_line running = read_clock_line(e.lines()[static_cast<std::size_t>(shown)]);
    EXPECT_LE(running.white, base - 1000);
    EXPECT_GE(running.white, base - 3000);
    EXPECT_EQ(running.black, after_first.black);

    e.send("d2d4");
    const int second = wait_for_clocked_move(e, static_cast<std::size_t>(shown) + 1, 20'000);
    ASSERT_GE(second, 0);
    const long second_ms = report_ms(e.lines(), second - 2);
    ASSERT_GE(second_ms, 0);
    // the budget of the second move comes from the clock Black has left
    EXPECT_LE(second_ms, after_first.black / 33 + 100 + margin);
    const clock_line after_second = read_clock_line(e.lines()[static_cast<std::size_t>(second)]);
    EXPECT_LE(after_second.white, running.white);
    EXPECT_GE(after_second.white, running.white - 1000);
    EXPECT_LE(after_second.black, after_first.black + 100 - second_ms);  // the lines show tenths, cut
    EXPECT_GE(after_second.black, after_first.black - second_ms - 400);
    e.close_input();
    EXPECT_TRUE(e.finish(10000));
}

TEST(ConsoleClock, RunOutTimePerMoveAndAnInterfacesClock) {
    run_sessions({
        {"a side whose time has run out is told so, and the game goes on",
         {"book_off", "level 0 0:01 0", "e2e4", "go", "@until Clock: White*", "@wait 1300", "clock", "d2d4",
          "@within 5000 My best move is *", "@within 1000 Clock: *"},
         {"Clock: the game in 0:01, 0.000 s added a move", "My best move is *",
          "=Clock: White 0:01.0, Black (Kivo) 0:00.*", "Clock: White out of time, 0:00.*",
          "My best move is *", "=Clock: White out of time, 0:00.*"},
         {"Error*"}},
        {"st takes tenths at the console; each side's last move is shown against it",
         {"book_off", "st 0.5", "e2e4", "go", "@within 3000 Clock: *", "clock"},
         {"Time per move: 0.5 s", "My best move is *", "=Clock: 0.5 s a move; White 0.0 s, Black (Kivo) 0.*",
          "Clock: 0.5 s a move; White 0.*"},
         {"Error*", "*out of time*"}},
        {"time and otim from an interface rule: no clock line of the console's own",
         {"book_off", "level 40 5 0", "time 1000", "otim 1000", "e2e4", "go", "@within 3000 My best move is *",
          "clock"},
         {"Computer's clock: 1000 centiseconds", "My best move is *", "Clock: as time and otim gave it, Kivo 10.0 s*"},
         {"Clock: White*"}},
        {"without level or st the console searches to depth 12",
         {"clock", "e2e4", "go", "@until My best move is *"},
         {"Clock: none (type level MOVES BASE INC or st N for one; without, Kivo searches to depth 12)", "12 *",
          "=Nodes = *"},
         {"13 *", "Clock: White*"}},
    });
}

// After the end of a game a move or go at the console is answered with
// the end and what to type next; a set-up starts a game that takes moves.
TEST(ConsoleGameEnd, TheEndIsToldAndASetUpStartsAGame) {
    const std::string promotion = "setboard 8/P6k/8/8/8/8/8/K7 w - - 0 1";
    const std::string queen_on_a8 = " Q  .  .  .  .  .  .  . ";
    run_sessions({
        {"mate: moves and go are told the game is over; setboard starts a game",
         {"f2f3", "e7e5", "g2g4", "d8h4", "a2a3", "go", "hint", promotion, "a7a8q"},
         {"0-1 {Kivo says, Black mates}", "=" + game_over, "=", "White<3>", "=" + game_over, "=", "White<3>",
          "=" + game_over, "=", "White<3>", "=" + game_over, "=", "White<3>", "=", "White<1>", "=", queen_on_a8},
         {"Error*", "Illegal*"}},
        {"a draw Kivo announces after its own move, then setboard",
         {"setboard k7/8/8/8/8/8/8/K7 w - - 0 1", "go", "@until 1/2-1/2 *", "go", "e2e4", promotion, "a7a8q"},
         {"My best move is *", "1/2-1/2 {Kivo says, we're all out of ammo}", "=" + game_over, game_over,
          game_over, queen_on_a8},
         {"Error*", "Illegal*"}},
        {"result ends the game; undo takes a move back and play goes on",
         {"e2e4", "result 1-0", "e7e5", "go", "undo", "e2e4", "e7e5"},
         {"Game Over", "=" + game_over, game_over, game_over, " .  .  .  .  p  .  .  . "},
         {"Error*", "Illegal*"}},
        {"result with learning off ends the game as well",
         {"learn_off", "e2e4", "result 1/2-1/2", "d7d5"},
         {"Learning: off", game_over, game_over},
         {"Error*", "Illegal*", "Game Over", " .  .  .  p  .  .  .  . "}},
        {"new after the end: a new game takes moves",
         {"f2f3", "e7e5", "g2g4", "d8h4", "new", "e2e4"},
         {"0-1 {Kivo says, Black mates}", game_over, " .  .  .  .  P  .  .  . "},
         {"Error*", "Illegal*"}},
    });
}

// A move-shaped word that is no legal move: one line with the reason, and
// Kivo stays in its mode. exit outside analysis ends the program.
TEST(ConsoleMoves, IllegalMovesAndExit) {
    run_sessions({
        {"no piece moves so",
         {"e2e5", "e1e3", "a1a1", "e7e5"},
         {"Illegal move: e2e5 (no such move)", "Illegal move: e1e3 (no such move)",
          "Illegal move: a1a1 (no such move)", "Illegal move: e7e5 (no such move)"},
         {"Error*"}},
        {"Kivo plays on after an illegal move",
         {"sd 1", "e2e4", "go", "@until My best move*", "e2e5", "d2d4", "@until My best move*"},
         {"My best move*", "Illegal move: e2e5 (no such move)", "My best move*"}, {"Error*"}},
        {"a pinned piece's move leaves the king in check; Kivo plays on",
         {"sd 1", "go", "@until My best move*", "setboard 4k3/4b3/8/8/8/8/4R3/4K3 b - - 0 1", "e7d6", "e8d8",
          "@until My best move*"},
         {"My best move*", "Illegal move: e7d6 (king left in check)", "My best move*"}, {"Error*"}},
        {"a move out of check that stays in check",
         {"setboard 4k3/8/8/8/8/8/3PPP2/r3K3 w - - 0 1", "e1e2", "e1d1", "d2d3"},
         {"Illegal move: e1d1 (king left in check)", "Illegal move: d2d3 (king left in check)"},
         {"Error*"}},
        {"exit ends the program", {"exit", "e2e4"}, {"White<1>"}, {" .  .  .  .  P  .  .  . ", "Error*"}},
        {"exit leaves analysis; the program goes on",
         {"analyze", "@until 1 *", "exit", "e2e4"},
         {"1 *", " .  .  .  .  P  .  .  . "}, {"Error*", "Illegal*"}},
    });
}

// A line typed while Kivo searches for its own move makes it move now and
// then runs: a ping is answered after the move, a move is entered as the
// person's reply (and Kivo, told to move now, answers it). With 30 s a move, the answers within 10 s come from the
// line, not the clock.
TEST(ConsoleMoves, ALineTypedDuringTheSearchRunsAfterTheMove) {
    run_sessions({
        {"a ping", {"st 30", "go", "ping 7", "@within 10000 pong 7"}, {"My best move*", "pong 7"}, {"Error*"}},
        {"the person's move, which Kivo then answers",
         {"st 30", "go", "e7e5", "@within 10000 My best move*", "?", "@within 10000 My best move*"},
         {"My best move*", "My best move*"},
         {"Error*", "Illegal*"}},
        {"? makes the move and is done with",
         {"st 30", "go", "?", "@until My best move*", "@ping"},
         {"My best move*"},
         {"Error*", "Illegal*"}},
    });
}

// Every console command and option that takes a value answers a missing
// or bad one with one line naming it and keeps the old value (the lines
// after it show that value); a good value answers with what is set.
TEST(ConsoleValues, BadOrMissingValuesAreNamedAndChangeNothing) {
    const std::string st_usage = "type st N, such as st 5 or st 0.5): st";
    const std::string level_usage = "type level MOVES BASE INC, such as level 40 5 0 or level 0 2:30 1.5): level";
    const std::string option_usage = "type option NAME=VALUE, such as option Resign=0): option";
    const std::string book_usage =
        "type book 0, 1 or 2 (0 off, 1 on, 2 on and marking the winner's moves)): book";
    const std::string book_1 = "Book: 1 (0 off, 1 on, 2 on and marking the winner's moves)";
    const std::string fen_usage =
        "): type setboard FEN, such as setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::string no_clock = "Clock: none (type level MOVES BASE INC or st N for one; without, Kivo searches to depth ";
    const struct {
        std::vector<std::string> lines;
        std::vector<std::string> answers;  // one line each, in order
    } cases[] = {
        {{"st 0.5"}, {"Time per move: 0.5 s"}},
        {{"st 1.25"}, {"Time per move: 1.25 s"}},
        {{"st 3", "st x", "clock"}, {"Time per move: 3 s", "Error (\"x\" is no number of seconds; " + st_usage,
                                     "Clock: 3.0 s a move; White 0.0 s, Black 0.0 s"}},
        {{"st"}, {"Error (no seconds; " + st_usage}},
        {{"st 1.5s"}, {"Error (\"1.5s\" is no number of seconds; " + st_usage}},
        {{"sd 5", "sd", "clock"}, {"Depth: 5, no clock", "Error (no depth; type sd N, such as sd 6): sd", no_clock + "5)"}},
        {{"sd 5", "sd deep", "clock"},
         {"Depth: 5, no clock", "Error (\"deep\" is no depth; type sd N, such as sd 6): sd", no_clock + "5)"}},
        {{"level 40 5 0", "level x", "clock"},
         {"Clock: 40 moves in 5:00, 0.000 s added a move", "Error (\"x\" is no number of moves; " + level_usage,
          "Clock: White 5:00.0, Black 5:00.0"}},
        {{"level 40 x 0"}, {"Error (\"x\" is no base time; " + level_usage}},
        {{"level 40 5:77 0"}, {"Error (\"5:77\" is no base time; " + level_usage}},
        {{"level 40 5 fast"}, {"Error (\"fast\" is no increment; " + level_usage}},
        {{"level -1 5 0"}, {"Error (\"-1\" is no number of moves; " + level_usage}},
        {{"level 40 5", "clock"}, {"Error (no increment; " + level_usage, no_clock + "12)"}},
        {{"level"}, {"Error (no number of moves; " + level_usage}},
        {{"level 0 2:30 1.5"}, {"Clock: the game in 2:30, 1.500 s added a move"}},
        {{"memory abc"}, {"Error (\"abc\" is no size in megabytes; type memory MB, such as memory 64): memory"}},
        {{"memory"}, {"Error (no size in megabytes; type memory MB, such as memory 64): memory"}},
        {{"threads many"}, {"Error (\"many\" is no thread count; type threads N, such as threads 4): threads"}},
        {{"cores"}, {"Error (no thread count; type threads N, such as threads 4): cores"}},
        {{"rb 5", "rb low"}, {"Resigns below: 5 pawns", "Error (\"low\" is no number of pawns; type rb N, such as rb -5): rb"}},
        {{"time soon"}, {"Error (\"soon\" is no number of centiseconds; type time N, such as time 30000): time"}},
        {{"otim"}, {"Error (no number of centiseconds; type otim N, such as otim 30000): otim"}},
        {{"book 5", "book"}, {"Error (\"5\" is no book value; " + book_usage, book_1}},
        {{"book on", "book"}, {"Error (\"on\" is no book value; " + book_usage, book_1}},
        {{"option passed_pawn_bonus=abc"}, {"Error (\"abc\" is no whole number; " + option_usage}},
        {{"option passed_pawn_bonus=30", "option Passed pawn bonus=31"},
         {"Passed pawn bonus (passed_pawn_bonus): 30", "Passed pawn bonus (passed_pawn_bonus): 31"}},
        {{"option Resign=0"}, {"Resign: off"}},
        {{"option Resign=1"}, {"Resign: on"}},
        {{"option Learning=0"}, {"Learning: off"}},
        {{"option Book=x"}, {"Error (\"x\" is no whole number; " + option_usage}},
        {{"option Resign"}, {"Error (no value; " + option_usage}},
        {{"option Resign="}, {"Error (no value; " + option_usage}},
        {{"option Bogus=3"}, {"Error (unknown option): Bogus"}},
        {{"result"}, {"Error (no result; type result 1-0, 0-1 or 1/2-1/2): result"}},
        {{"result 2-0", "e2e4", "e7e5"}, {"Error (\"2-0\" is no result; type result 1-0, 0-1 or 1/2-1/2): result"}},
        {{"hint"}, {"No hint: no book move here and no search of this position yet (type search for one)"}},
        {{"setboard hello"},
         {"Illegal position (field 1, the pieces: a letter that is no piece (PNBRQK, pnbrqk) and no count of empty "
          "squares (1-8)" + fen_usage}},
        {{"setboard 8/8/8/8/8/8/8/8 w - - 0 1", "e2e4"}, {"Illegal position (field 1, the pieces: no white king" + fen_usage}},
        {{"setboard 4k3/8/8/8/8/8/8/4K3 x - - 0 1"}, {"Illegal position (field 2, the side to move: not w or b" + fen_usage}},
        {{"setboard 4k3/8/8/8/8/8/8/4K3 w KX - 0 1"},
         {"Illegal position (field 3, castling: not - or the letters K, Q, k, q" + fen_usage}},
        {{"setboard 4k3/8/8/8/8/8/8/4K3 w - e9 0 1"},
         {"Illegal position (field 4, en passant: not - or a square such as e3" + fen_usage}},
        {{"setboard 4k3/8/8/8/8/8/8/4K3 w"}, {"Illegal position (field 3, castling: missing (- or K, Q, k, q)" + fen_usage}},
        {{"setboard 4k3/8/8/8/8/8/8/4K3 w KQ"},
         {"Illegal position (field 4, en passant: missing (- or a square such as e3)" + fen_usage}},
        {{"setboard 4k3/8/8/8/8/8/8/4K3"}, {"Illegal position (field 2, the side to move: missing (w or b)" + fen_usage}},
        {{"setboard 4k4/8/8/8/8/8/8/4K3 w - - 0 1"},
         {"Illegal position (field 1, the pieces: a rank of more than 8 squares" + fen_usage}},
        {{"setboard 4k3/8/8/8/8/8/8/4K2P w - - 0 1"}, {"Illegal position (field 1, the pieces: a pawn on rank 1 or 8" + fen_usage}},
        {{"setboard 4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1"},
         {"Illegal position (field 2, the side to move: the other side's king is in check" + fen_usage}},
        {{"setboard"}, {"Illegal position (no FEN" + fen_usage}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        for (const std::string& a : c.answers) {
            expected.push_back(a);
            expected.push_back("=");  // the answer is one line: the next prompt's board follows
        }
        run_sessions({{c.lines.front().c_str(), c.lines, expected, {}}});
    }
    // after a refused set-up the old position stands and takes moves
    run_sessions({{"a refused set-up keeps the position", {"e2e4", "setboard 8/8/8/8/8/8/8/8 w - - 0 1", "e7e5"},
                   {" .  .  .  .  p  .  .  . ", "= .  .  .  .  P  .  .  . "}, {"Error*", "Illegal move*"}}});
}

// kivo.per: a value with no number keeps the default (12) and is named.
TEST(ConsoleValues, PersonalityValueThatIsNoNumberKeepsTheDefault) {
    engine e(std::vector<std::pair<std::string, std::string>>{{"kivo.per", "*doubled_pawn_penalty yes\n*passed_pawn_bonus 25\n"}});
    e.send("quit");
    e.close_input();
    ASSERT_TRUE(e.finish(10000));
    const std::vector<std::string>& lines = e.lines();
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("doubled pawn penalty                   =  12"));
    EXPECT_TRUE(has("passed pawn bonus                      =  25"));
    EXPECT_TRUE(has("kivo.per: doubled_pawn_penalty: \"yes\" is not a number, kept at 12"));
}

}  // namespace
