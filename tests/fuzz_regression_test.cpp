// The inputs the fuzzers found faults with, and the seed inputs each
// fuzzer starts from, replayed through the same harness functions (under
// the sanitizer build a fault that comes back is reported as it was then;
// the tree and Polyglot targets abort on a round trip that does not hold).
// Each run must leave the test's working directory alone and create
// nothing in it.
#include <unistd.h>

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/position.h"
#include "engine/state.h"
#include "eval/pawns.h"
#include "eval/personality.h"
#include "fuzz/harness.h"
#include "learn/learn_file.h"
#include "platform/input.h"
#include "search/think.h"
#include "search/tt.h"
#include "shell/personality_listing.h"
#include "shell/shell.h"
#include "shell/think_output.h"
#include "uci/uci.h"
#include "scratch_dir.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

struct fuzz_target {
    const char* name;
    void (*run)(const std::uint8_t*, std::size_t);
};

void PrintTo(const fuzz_target& t, std::ostream* os) { *os << t.name; }

const fuzz_target targets[] = {
    {"commands", kivo::run_commands},
    {"pgn", kivo::run_pgn},
    {"personality", kivo::run_personality},
    {"learn", kivo::run_learn},
    {"uci", kivo::run_uci},
    {"tree", kivo::run_tree},
    {"polyglot", kivo::run_polyglot},
};

std::vector<fs::path> kept_inputs(const char* target) {
    std::vector<fs::path> files;
    for (const fs::path& dir : {fs::path(KIVO_FUZZ_DATA) / target, fs::path(KIVO_FUZZ_SEEDS) / target}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The harness leaves the smallest tables (every fuzzing run starts with
// them) and an input's thread count; the tests after these get back the
// table sizes they had and one thread.
class kept_sizes {
public:
    kept_sizes() : tt_(kivo::trans_table.size), pawns_(kivo::pawn_hash.size) {}
    ~kept_sizes() {
        kivo::tt_resize(tt_);
        kivo::pawn_hash_resize(pawns_);
        kivo::set_search_threads(1);
    }
    kept_sizes(const kept_sizes&) = delete;
    kept_sizes& operator=(const kept_sizes&) = delete;

private:
    std::size_t tt_, pawns_;
};

class FuzzRegression : public ::testing::TestWithParam<fuzz_target> {};

TEST_P(FuzzRegression, KeptInputsRunCleanly) {
    kivo_test::init_engine();
    const kept_sizes kept;
    const fs::path home = fs::current_path();
    const auto before = std::distance(fs::directory_iterator(home), fs::directory_iterator());
    const std::vector<fs::path> files = kept_inputs(GetParam().name);
    ASSERT_FALSE(files.empty()) << "no kept inputs for " << GetParam().name;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::vector<std::uint8_t> input = bytes_of(file);
        struct sigaction int_before {}, term_before {}, int_after {}, term_after {};
        sigaction(SIGINT, nullptr, &int_before);
        sigaction(SIGTERM, nullptr, &term_before);
        GetParam().run(input.data(), input.size());
        EXPECT_EQ(fs::current_path(), home);
        // the xboard command ignores both; a fuzzer must still stop on them
        sigaction(SIGINT, nullptr, &int_after);
        sigaction(SIGTERM, nullptr, &term_after);
        EXPECT_EQ(int_after.sa_handler, int_before.sa_handler);
        EXPECT_EQ(term_after.sa_handler, term_before.sa_handler);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, ::testing::ValuesIn(targets),
                         [](const auto& info) { return std::string(info.param.name); });

// An input's thread count and table size are held (a run with the
// machine's cores in helpers, or with a large table to clear, costs a
// hundred runs), and neither stays for the next input: each run starts
// with one thread and the smallest tables. A merge reads the run's own
// games, never a path (a device that never ends would hang the run).
TEST(FuzzHarness, HoldsThreadsAndTablesAndStartsEachRunAfresh) {
    kivo_test::init_engine();
    const kept_sizes kept;
    struct held_input {
        void (*run)(const std::uint8_t*, std::size_t);
        const char* text;
    };
    const held_input cases[] = {
        {kivo::run_commands, "cores 64\nmemory 512\ngo\n"},
        {kivo::run_commands, "threAds 50\nMEMORY 64\n"},  // the shell lowers its command word
        {kivo::run_commands, "threads 9\nmemory 1\nmerge /dev/zero\nmerge learn.dat\n"},
        {kivo::run_uci, "setoption name Threads value 64\nsetoption name Hash value 512\ngo depth 3\n"},
    };
    for (const held_input& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string in = c.text;
        c.run(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
        EXPECT_EQ(kivo::settings.search_threads, std::min(2, kivo::thread_limit()));
        EXPECT_EQ(kivo::trans_table.size, kivo::tt_min_entries);
        EXPECT_EQ(kivo::pawn_hash.size, kivo::pawn_hash_min_entries);
        const std::string next = "force\n";
        kivo::run_commands(reinterpret_cast<const std::uint8_t*>(next.data()), next.size());
        EXPECT_EQ(kivo::settings.search_threads, 1);
    }
}

// Numbers of a personality file are held to ranges the evaluation and the
// search can add up without overflow; the printout shows the value used.
TEST(PersonalityRange, ExtremeValuesAreHeld) {
    struct held {
        const char* key;
        int* value;
        const char* text;
        int expected;
    };
    const held cases[] = {
        {"passed_pawn_bonus", &kivo::passed_pawn_bonus, "2147483647", 10000},
        {"centre_pawn_bonus", &kivo::centre_pawn_bonus, "-99999999999", -10000},
        {"resign", &kivo::resign, "-5000000", -10000},
        {"null_move_depth_reduction", &kivo::null_move_depth_reduction, "-2147483648", -kivo::max_search_depth},
        {"null_move_depth_reduction", &kivo::null_move_depth_reduction, "65", kivo::max_search_depth},
        {"discourage_king_moves", &kivo::discourage_king_moves, "-10000", -10000},
    };
    for (const held& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.text);
        const int saved = *c.value;
        testing::internal::CaptureStdout();
        kivo::set_parameter(c.key, c.text, kivo::console_personality_listing());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(*c.value, c.expected);
        if (c.value != &kivo::resign) {
            EXPECT_NE(out.find("=  " + std::to_string(c.expected) + "\n"), std::string::npos) << out;
        }
        *c.value = saved;
    }
}

// A damaged header whose count of handed-out records is at the top of its
// range: the allocator still hands out a record, and the count stays at
// the top instead of wrapping to a negative one.
TEST(LearnDamage, HandedOutCountAtIntMaxSaturates) {
    kivo_test::init_engine();
    const kivo_test::scratch_dir dir("kivo-learn-count");
    kivo::new_game();
    kivo::open_learn_file();
    kivo::learn_rec h;
    ASSERT_TRUE(kivo::read_learn_rec(0, h));
    kivo::header_handed_out(h) = INT32_MAX;
    ASSERT_TRUE(kivo::write_learn_rec(0, h));
    EXPECT_EQ(kivo::alloc_learn_rec(), 2);
    ASSERT_TRUE(kivo::read_learn_rec(0, h));
    EXPECT_EQ(kivo::header_handed_out(h), INT32_MAX);
    EXPECT_EQ(kivo::header_first_free(h), 3);
    kivo::close_learn_file();
}

// A learn record of castling type with squares other than the king's
// step (a damaged learn.dat) is no valid move: playing it in the book's
// walk wrote outside the board when it was taken back.
TEST(LearnDamage, CastlingRecordNeedsTheKingsSquares) {
    kivo_test::set_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    struct record {
        kivo::move_bytes m;
        int valid;
    };
    const record cases[] = {
        {{4, 6, kivo::t_w_short, 0}, 1},   {{4, 2, kivo::t_w_long, 0}, 1},  {{240, 6, kivo::t_w_short, 0}, 0},
        {{4, 200, kivo::t_w_short, 0}, 0}, {{12, 28, kivo::t_w_long, 0}, 0}, {{4, 2, kivo::t_w_short, 0}, 0},
    };
    for (const record& r : cases)
        EXPECT_EQ(kivo::validate_move(r.m), r.valid) << int(r.m.from) << "-" << int(r.m.to) << " type " << int(r.m.type);
    ASSERT_EQ(kivo::parse_fen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"), 1);
    EXPECT_EQ(kivo::validate_move({60, 62, kivo::t_b_short, 0}), 1);
    EXPECT_EQ(kivo::validate_move({60, 58, kivo::t_b_long, 0}), 1);
    EXPECT_EQ(kivo::validate_move({60, 255, kivo::t_b_long, 0}), 0);
}

// Faults met while driving the shell the way the command fuzzer does.

// An interface that goes away after a last byte without a line end: the
// closed pipe is the end of input, which stops a ponder or analyze search.
TEST(InputEnd, ClosedPipeWithOneByteLeftIsWaiting) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "x", 1), 1);
    close(p[1]);
    kivo::reset_input(p[0]);
    EXPECT_TRUE(kivo::input_waiting());
    char line[16];
    EXPECT_TRUE(kivo::read_line(line, sizeof line));
    EXPECT_STREQ(line, "x");
    kivo::reset_input(0);
    close(p[0]);
}

// Analysis that ends by itself, with a single legal reply or at the depth
// limit, reports no move and leaves nothing for the shell to play.
TEST(AnalyzeEnd, NoMoveWhenTheSearchEndsByItself) {
    struct analysis {
        const char* fen;
        int depth;
    };
    for (const analysis& a : {analysis{"7k/8/8/8/8/8/6q1/7K w - - 0 1", 60},
                              analysis{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3}}) {
        SCOPED_TRACE(a.fen);
        kivo_test::set_position(a.fen);
        int p[2];
        ASSERT_EQ(pipe(p), 0);  // open and silent: no line stops the search
        kivo::reset_input(p[0]);
        const int book = kivo::learn_file.book_enabled;
        kivo::learn_file.book_enabled = 0;
        kivo::settings.xboard_mode = true;
        kivo::settings.front_end_output = &kivo::xboard_output;
        kivo::settings.engine_mode = kivo::mode_analyze;
        kivo::search_limits limits;
        limits.depth = a.depth;
        limits.analysis = true;
        testing::internal::CaptureStdout();
        const kivo::think_outcome outcome = kivo::think(limits).outcome;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("move "), std::string::npos) << out;
        EXPECT_EQ(outcome, kivo::think_outcome::none);
        EXPECT_EQ(kivo::worker.ply, 0);
        kivo::settings.xboard_mode = false;
        kivo::settings.front_end_output = nullptr;
        kivo::learn_file.book_enabled = book;
        kivo::reset_input(0);
        close(p[0]);
        close(p[1]);
    }
}

// The UCI loop run a second time in one process (as the fuzz harness runs
// it for every input): it read one line and stopped, because the quit of
// the earlier loop was still seen, and it took the earlier loop's game as
// the one a position command extends.
TEST(UciLoop, ASecondLoopStartsAfresh) {
    kivo_test::init_engine();
    const kivo_test::scratch_dir dir("kivo-uci-again");
    const char* sessions[] = {"position startpos moves e2e4\nquit\n",
                              "position startpos moves e2e4 e7e5\ngo depth 1\nquit\n"};
    std::string out;
    for (const char* lines : sessions) {
        kivo::new_game();
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        const std::string text = lines;
        ASSERT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(p[1]);
        kivo::reset_input(p[0]);
        testing::internal::CaptureStdout();
        kivo::uci_loop();
        out = testing::internal::GetCapturedStdout();
        kivo::reset_input(0);
        close(p[0]);
    }
    EXPECT_NE(out.find("bestmove "), std::string::npos) << out;
    EXPECT_EQ(out.find("illegal move"), std::string::npos) << out;
    kivo::settings.front_end_output = nullptr;
    kivo::settings.on_search_input = nullptr;
}

}  // namespace
