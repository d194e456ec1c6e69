// The learn file, the book, learning from games and the PGN merge. Every
// test runs in a fresh temporary directory, where "learn.dat" lives.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/make_move.h"
#include "eval/personality.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "learn/pgn_merge.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "platform/data_dir.h"
#include "search/search.h"
#include "search/tt.h"
#include "shell/book_view.h"
#include "shell/learn_commands.h"
#include "shell/shell.h"
#include "tree/learn_walk.h"
#include "scratch_dir.h"
#include "support.h"

namespace {

using namespace kivo;
namespace fs = std::filesystem;

// Pseudo-random numbers for the book choice, taken in turn from a list.
std::vector<int> draws;
std::size_t next_draw = 0;
int fixed_draw() { return draws.empty() ? 0 : draws[next_draw++ % draws.size()]; }

void back_to_start() {
    while (worker.ply > 0) take_back();
}

class Learn : public ::testing::Test {
protected:
    void SetUp() override {
        kivo_test::init_engine();
        dir_.emplace("kivo-learn");
        new_game();
        tt_clear();
        draws.clear();
        next_draw = 0;
        opening_book.draw = fixed_draw;
        game_learning.white_won = game_learning.black_won = game_learning.draw = 0;
    }
    void TearDown() override {
        close_learn_file();
        opening_book.draw = std::rand;
        learn_file.book_enabled = learn_file.saved_book_enabled = 0;
        learn_file.learn_enabled = 0;
        // the tests' moves were never entered in the repetition table, out
        // of which a new game takes every game move: taken back first
        back_to_start();
        new_game();
        dir_.reset();
    }
    std::optional<kivo_test::scratch_dir> dir_;
};

void write_text(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

std::uintmax_t learn_size() { return fs::file_size(learn_file_name); }

learn_rec rec(std::int32_t n) {
    learn_rec r;
    EXPECT_TRUE(read_learn_rec(n, r)) << n;
    return r;
}

learn_rec header() { return rec(0); }
std::int32_t handed_out() {
    learn_rec h = header();
    return header_handed_out(h);
}
std::int32_t first_free() {
    learn_rec h = header();
    return header_first_free(h);
}

std::uint8_t square(const char* s) { return static_cast<std::uint8_t>((s[0] - 'a') + 8 * (s[1] - '1')); }

// Generates the moves here and plays the legal one with this coordinate
// text.
void play(const std::string& text) {
    generate_targets();
    expand_targets(worker.cur_ply->list_start);
    for (move_rec* m = worker.cur_ply->list_start; m < (worker.cur_ply + 1)->list_start; ++m) {
        if (text == coordinate_text(*m) && legal_move(*m)) {
            make_move(*m);
            return;
        }
    }
    FAIL() << "no move " << text;
}

void play_line(const std::string& line) {
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        if (end > at) play(line.substr(at, end - at));
        at = end + 1;
    }
}

void set_results(int i, int depth, int score) {
    worker.ply_stack[i].result_depth = static_cast<std::int8_t>(depth);
    worker.ply_stack[i].result_score = static_cast<std::int16_t>(score);
}

void clear_results() {
    for (ply_rec& p : worker.ply_stack) clear_search_result(p);
}

// A node for the fixture trees, not linked anywhere yet.
std::int32_t node(const char* move, int type, int w = 0, int b = 0, int d = 0, int mark = 0, int depth = 0,
                  int score = 0) {
    const std::int32_t n = alloc_learn_rec();
    EXPECT_NE(n, 0);
    learn_rec r;
    r.move = {static_cast<std::uint8_t>(square(move)), static_cast<std::uint8_t>(square(move + 2)),
              static_cast<std::uint8_t>(type), 0};
    r.white_wins = w;
    r.black_wins = b;
    r.draws = d;
    r.mark = static_cast<std::uint8_t>(mark);
    r.depth = static_cast<std::int8_t>(depth);
    r.score = static_cast<std::int16_t>(score);
    EXPECT_TRUE(write_learn_rec(n, r));
    return n;
}

void set_sibling(std::int32_t n, std::int32_t s) {
    learn_rec r = rec(n);
    r.sibling = s;
    write_learn_rec(n, r);
}

void set_child(std::int32_t n, std::int32_t c) {
    learn_rec r = rec(n);
    r.child = c;
    write_learn_rec(n, r);
}

void chain(const std::vector<std::int32_t>& list) {
    for (std::size_t i = 0; i + 1 < list.size(); ++i) set_sibling(list[i], list[i + 1]);
}

// The record of the game's move at ply i, found by walking the tree.
std::int32_t path_node(int i) {
    std::int32_t list = 1, last = 0, n = 0;
    for (int k = 0; k <= i; ++k) {
        n = find_sibling(list, worker.ply_stack[k].move, last);
        if (n == 0) return 0;
        list = rec(n).child;
    }
    return n;
}

std::string captured(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    run();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Every record reachable from record 1, checking that each link stays in
// the file and no record is reached twice.
std::size_t walk_whole_tree() {
    std::set<std::int32_t> seen;
    std::vector<std::int32_t> todo{1};
    while (!todo.empty()) {
        std::int32_t n = todo.back();
        todo.pop_back();
        for (; n != 0; n = rec(n).sibling) {
            EXPECT_TRUE(valid_node(n)) << n;
            if (!valid_node(n)) break;
            const bool first_visit = seen.insert(n).second;
            EXPECT_TRUE(first_visit) << "record reached twice: " << n;
            if (!first_visit) break;
            if (rec(n).child != 0) todo.push_back(rec(n).child);
        }
    }
    return seen.size();
}

// A random legal game of up to `plies` plies from the start, with search
// results on every ply.
void random_game(std::mt19937& rng, int plies) {
    for (int i = 0; i < plies; ++i) {
        generate_targets();
        expand_targets(worker.cur_ply->list_start);
        std::vector<move_rec> legal;
        for (move_rec* m = worker.cur_ply->list_start; m < (worker.cur_ply + 1)->list_start; ++m)
            if (legal_move(*m)) legal.push_back(*m);
        if (legal.empty()) return;
        set_results(worker.ply, 3, static_cast<int>(rng() % 200) - 100);
        make_move(legal[rng() % legal.size()]);
    }
}

void learn_random_games(unsigned seed, int games, int plies) {
    std::mt19937 rng(seed);
    for (int g = 0; g < games; ++g) {
        random_game(rng, plies);
        learn_pgn_result(1 + static_cast<int>(rng() % 3));
        back_to_start();
    }
}

// ---------------------------------------------------------------- file

TEST_F(Learn, FreshFileHoldsHeaderE2E4NodeAndFreeChain) {
    open_learn_file();
    ASSERT_GE(learn_file.fd, 0);
    EXPECT_EQ(learn_size(), 280000u);
    learn_rec h = header();
    EXPECT_EQ(header_first_free(h), 2);
    EXPECT_EQ(header_handed_out(h), 0);
    EXPECT_EQ(header_blocks(h), 1);
    EXPECT_EQ(header_learning_off(h), 0);
    EXPECT_EQ(header_book_off(h), 0);
    const learn_rec e2e4 = rec(1);
    EXPECT_EQ(e2e4.move, (move_bytes{12, 28, 0, 0}));
    EXPECT_EQ(e2e4.sibling, 0);
    EXPECT_EQ(e2e4.child, 0);
    EXPECT_EQ(rec(2).sibling, 3);
    EXPECT_EQ(rec(9998).sibling, 9999);
    EXPECT_EQ(rec(9999).sibling, 0);
    EXPECT_EQ(learn_file.learn_enabled, 1);
    EXPECT_EQ(learn_file.book_enabled, 1);
    EXPECT_EQ(learn_file.saved_book_enabled, 1);
    EXPECT_FALSE(fs::exists(std::string(learn_file_name) + "." + std::to_string(getpid()) + ".tmp"));

    // The bytes on disk: little-endian, 28 to a record.
    std::ifstream in(learn_file_name, std::ios::binary);
    unsigned char bytes[56];
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    const unsigned char expect_header[28] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expect_header, 28), 0);
    EXPECT_EQ(bytes[28 + 8], 12);
    EXPECT_EQ(bytes[28 + 9], 28);
}

TEST_F(Learn, PrPrintsARecordAndRefusesNumbersOutsideTheFile) {
    open_learn_file();
    EXPECT_EQ(captured([] { command_pr("1"); }),
              "Record 1 sib 0 chd 0 fs 12 ts 28 t 0 f 0 d 0 s 0 score 0 w 0 l 0 d 0\n");
    EXPECT_EQ(captured([] { command_pr(" 9999"); }),
              "Record 9999 sib 0 chd 0 fs 0 ts 0 t 0 f 0 d 0 s 0 score 0 w 0 l 0 d 0\n");
    EXPECT_EQ(captured([] { command_pr("10000"); }), "Error (no record 10000 in the learn file): pr\n");
    EXPECT_EQ(captured([] { command_pr("-1"); }), "Error (no record -1 in the learn file): pr\n");
    EXPECT_EQ(captured([] { command_pr("x"); }), "Error (no record number): pr\n");

    learn_rec r = rec(1);
    r.move.from = 200;
    r.depth = -3;
    r.mark = 1;
    r.score = -1234;
    r.white_wins = 7;
    write_learn_rec(1, r);
    EXPECT_EQ(captured([] { command_pr("1"); }),
              "Record 1 sib 0 chd 0 fs -56 ts 28 t 0 f 0 d -3 s 1 score -1234 w 7 l 0 d 0\n");
}

TEST_F(Learn, AllocatorGrowsTheFileByABlockAtItsLastRecord) {
    open_learn_file();
    learn_lock lock;
    for (std::int32_t expect = 2; expect < 9999; ++expect) ASSERT_EQ(alloc_learn_rec(), expect);
    EXPECT_EQ(learn_size(), 280000u);
    EXPECT_EQ(alloc_learn_rec(), 9999);
    EXPECT_EQ(learn_size(), 560000u);
    learn_rec h = header();
    EXPECT_EQ(header_first_free(h), 10000);
    EXPECT_EQ(header_blocks(h), 2);
    EXPECT_EQ(rec(10000).sibling, 10001);
    EXPECT_EQ(rec(19998).sibling, 19999);
    EXPECT_EQ(rec(19999).sibling, 0);
    EXPECT_EQ(alloc_learn_rec(), 10000);
    h = header();
    EXPECT_EQ(header_handed_out(h), 9999);
    EXPECT_EQ(header_first_free(h), 10001);
    EXPECT_EQ(rec(10000).sibling, 0);
    EXPECT_EQ(rec(1).move, (move_bytes{12, 28, 0, 0}));
}

TEST_F(Learn, SwitchesAreKeptInTheHeaderAcrossARestart) {
    open_learn_file();
    set_learning(0);
    set_book(0);
    EXPECT_EQ(learn_file.learn_enabled, 0);
    EXPECT_EQ(learn_file.book_enabled, 0);
    open_learn_file();
    EXPECT_EQ(learn_file.learn_enabled, 0);
    EXPECT_EQ(learn_file.book_enabled, 0);
    learn_rec h = header();
    EXPECT_EQ(header_learning_off(h), 1);
    EXPECT_EQ(header_book_off(h), 1);
    set_learning(1);
    open_learn_file();
    EXPECT_EQ(learn_file.learn_enabled, 1);
    EXPECT_EQ(learn_file.book_enabled, 0);
    set_book(1);
    open_learn_file();
    EXPECT_EQ(learn_file.book_enabled, 1);

    command_book("2");
    EXPECT_EQ(learn_file.book_enabled, 2);
    EXPECT_EQ(learn_file.saved_book_enabled, 1);
    command_book("");
    EXPECT_EQ(learn_file.book_enabled, 2);
    open_learn_file();
    EXPECT_EQ(learn_file.book_enabled, 1);
}

TEST_F(Learn, WithoutALearnFileTheEnginePlaysOnWithoutBookAndLearning) {
    fs::create_directory(learn_file_name);  // cannot be opened as a file
    open_learn_file();
    EXPECT_LT(learn_file.fd, 0);
    EXPECT_EQ(learn_file.learn_enabled, 0);
    EXPECT_EQ(learn_file.book_enabled, 0);
    set_learning(1);
    set_book(1);
    EXPECT_EQ(learn_file.learn_enabled, 0);
    EXPECT_EQ(learn_file.book_enabled, 0);
    play_line("e2e4 e7e5");
    game_learning.white_won = 1;
    learn_from_game();
    move_bytes m;
    worker.root_ply = worker.ply;
    EXPECT_FALSE(book_probe(m));
    EXPECT_EQ(captured([] { command_pr("1"); }), "Error (no record 1 in the learn file): pr\n");
    EXPECT_EQ(worker.ply, 2);
}

// ---------------------------------------------------------------- damage

TEST_F(Learn, DamagedFileSizesAndLinksStayInsideTheFile) {
    open_learn_file();
    close_learn_file();
    fs::resize_file(learn_file_name, 280000 + 13);  // a torn last record
    open_learn_file();
    EXPECT_EQ(learn_file.records, 10000);

    // A child link far past the end: no book move, nothing read there, and
    // learning replaces the broken link with a new list.
    set_child(1, 2000000000);
    play("e2e4");
    worker.root_ply = worker.ply;
    move_bytes m;
    EXPECT_FALSE(book_probe(m));
    play("e7e5");
    game_learning.white_won = 1;
    learn_from_game();
    EXPECT_EQ(learn_size(), 280013u);
    EXPECT_TRUE(valid_node(rec(1).child));
    EXPECT_EQ(rec(rec(1).child).move.to, square("e5"));
    EXPECT_EQ(walk_whole_tree(), 2u);

    // A header naming a free record past the end, or a record in use: the
    // allocator adds a block at the end of the file and takes from it.
    learn_rec h = header();
    header_first_free(h) = 5000000;
    write_learn_rec(0, h);
    {
        learn_lock lock;
        EXPECT_EQ(alloc_learn_rec(), 10000);
    }
    EXPECT_EQ(learn_size(), 560000u);
    h = header();
    header_first_free(h) = 1;
    write_learn_rec(0, h);
    {
        learn_lock lock;
        EXPECT_EQ(alloc_learn_rec(), 20000);
    }
    EXPECT_EQ(learn_size(), 840000u);
    EXPECT_EQ(rec(1).move, (move_bytes{12, 28, 0, 0}));
    EXPECT_EQ(first_free(), 20001);
}

// The walks that only read take the records a run at a time: what they
// read must be what a read of each record gives, at the edges of the runs,
// at a torn end of the file, outside it, and after the file has grown.
TEST_F(Learn, RecordRunsReadWhatSingleRecordsRead) {
    open_learn_file();
    for (std::int32_t n : {2, 63, 64, 65, 127, 128, 9983, 9984, 9999}) {
        learn_rec r;
        r.sibling = n + 1;
        r.child = -n;
        r.move = {static_cast<std::uint8_t>(n % 64), 28, 3, 1};
        r.score = static_cast<std::int16_t>(n * 3);
        r.draws = n;
        ASSERT_TRUE(write_learn_rec(n, r));
    }
    close_learn_file();
    fs::resize_file(learn_file_name, 280000 + 13);  // a torn last record
    open_learn_file();
    auto same = [](learn_rec_reader& reader, std::int32_t n) {
        learn_rec a, b;
        const bool single = read_learn_rec(n, a);
        EXPECT_EQ(reader.read(n, b), single) << n;
        if (!single) return;
        EXPECT_EQ(a.sibling, b.sibling) << n;
        EXPECT_EQ(a.child, b.child) << n;
        EXPECT_EQ(a.move, b.move) << n;
        EXPECT_EQ(a.score, b.score) << n;
        EXPECT_EQ(a.draws, b.draws) << n;
    };
    learn_rec_reader reader;
    for (std::int32_t n : {64, 63, 65, 2, 0, 1, 127, 128, 9999, 9984, 9983, 10000, -1, 2000000000, 64})
        same(reader, n);
    // grown by a block while the reader holds the last run of the old end
    {
        learn_lock lock;
        ASSERT_EQ(alloc_learn_rec(), 10000);
    }
    for (std::int32_t n : {9999, 10000, 10001, 19999, 20000}) same(reader, n);
}

TEST_F(Learn, LoopingChainsEndTheWalks) {
    open_learn_file();
    // Sibling cycle in the list of the start position: 1 -> d2d4 -> 1.
    const std::int32_t d4 = node("d2d4", t_wp2, 1, 0, 0);
    set_sibling(1, d4);
    set_sibling(d4, 1);
    std::int32_t last = -1;
    EXPECT_EQ(find_sibling(1, move_bytes{square("g1"), square("f3"), t_wn, 0}, last), 0);
    EXPECT_NE(last, 0);
    move_bytes m;
    worker.root_ply = worker.ply;
    EXPECT_TRUE(book_probe(m));  // d2d4 is the only move with games
    EXPECT_EQ(m.to, square("d4"));
    EXPECT_EQ(count_children(d4), 0);

    // Learning a game that is not in the list appends to it, which cuts the
    // cycle.
    play("g1f3");
    game_learning.draw = 1;
    learn_from_game();
    back_to_start();
    EXPECT_EQ(walk_whole_tree(), 3u);

    // A child cycle: both lists point back to each other, each knight can
    // go out or home, so every position offers two valid moves; without a
    // bound the walk would take 2 to the power 40 steps.
    const std::int32_t w[4] = {node("g1f3", t_wn), node("f3g1", t_wn), node("b1c3", t_wn), node("c3b1", t_wn)};
    const std::int32_t b[4] = {node("g8f6", t_bn), node("f6g8", t_bn), node("b8c6", t_bn), node("c6b8", t_bn)};
    chain({w[0], w[1], w[2], w[3]});
    chain({b[0], b[1], b[2], b[3]});
    for (int i = 0; i < 4; ++i) {
        set_child(w[i], b[0]);
        set_child(b[i], w[0]);
    }
    const std::int32_t e4 = 1;
    set_sibling(e4, 0);
    set_child(e4, b[0]);
    play("e2e4");
    worker.root_ply = worker.ply;
    const std::uint64_t key = worker.pos_key;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(book_probe(m));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(worker.ply, 1);
    EXPECT_EQ(worker.pos_key, key);
    EXPECT_EQ(count_children(b[0]), 4);
    set_sibling(w[3], w[0]);
    EXPECT_EQ(count_children(b[0]), max_list_length);
}

// ---------------------------------------------------------------- book

struct book_entry {
    int w, b, d, mark;
};

struct book_case {
    const char* name;
    bool white;
    std::vector<book_entry> list;
    std::vector<int> draws;
    int expect;  // index of the chosen entry, -1 for none
};

TEST_F(Learn, BookChoiceByMarksResultsAndBars) {
    const book_case cases[] = {
        {"no games at all", true, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {9}, -1},
        {"a marked move beats a better unmarked one", true, {{90, 10, 0, 0}, {1, 9, 0, 1}}, {0}, 1},
        {"once a mark is seen unmarked moves lose", true, {{1, 9, 0, 1}, {90, 10, 0, 0}}, {0}, 0},
        {"the better of two marked moves", true, {{5, 5, 0, 1}, {9, 1, 0, 1}}, {0}, 1},
        {"the worse second marked move stays out", true, {{9, 1, 0, 1}, {5, 5, 0, 1}}, {0}, 0},
        {"a marked move counts even unscored", true, {{60, 40, 0, 0}, {3, 0, 0, 1}}, {0}, 1},
        {"a rarely played move after a popular one is not compared", true, {{60, 40, 0, 0}, {3, 0, 0, 0}}, {0}, 0},
        {"in the other order both are compared", true, {{3, 0, 0, 0}, {60, 40, 0, 0}}, {0}, 0},
        {"white: 55 is not above the bar", true, {{49, 51, 0, 0}}, {0}, -1},
        {"white: 56 is", true, {{49, 51, 0, 0}}, {1}, 0},
        {"white: the draw is taken modulo 10", true, {{49, 51, 0, 0}}, {10}, -1},
        {"white: draws count half", true, {{40, 40, 20, 0}}, {0}, 0},
        {"black: 45 is not above the bar", false, {{61, 39, 0, 0}}, {0}, -1},
        {"black: 46 is", false, {{61, 39, 0, 0}}, {11}, 0},
        {"the best above the bar", true, {{6, 4, 0, 0}, {0, 0, 0, 0}, {8, 2, 0, 0}, {7, 3, 0, 0}}, {0}, 2},
        {"a higher draw decides", true, {{8, 2, 0, 0}, {8, 2, 0, 0}}, {0, 15}, 1},
        {"an equal score does not replace", true, {{8, 2, 0, 0}, {8, 2, 0, 0}}, {3, 13}, 0},
    };
    open_learn_file();
    for (const book_case& c : cases) {
        SCOPED_TRACE(c.name);
        back_to_start();
        if (!c.white) play("e2e4");
        std::vector<std::int32_t> list;
        for (std::size_t i = 0; i < c.list.size(); ++i) {
            const book_entry& e = c.list[i];
            // distinct moves, so that each entry is told apart by its origin
            char move[5] = {static_cast<char>('a' + i), '2', static_cast<char>('a' + i), '3', 0};
            list.push_back(node(move, 0, e.w, e.b, e.d, e.mark));
        }
        chain(list);
        draws = c.draws;
        next_draw = 0;
        move_bytes m{};
        const bool chosen = choose_book_move(list[0], m);
        EXPECT_EQ(chosen, c.expect >= 0);
        if (chosen && c.expect >= 0) {
            EXPECT_EQ(m.from, square("a2") + c.expect);
        }
    }
}

TEST_F(Learn, BookProbeFollowsTheGameAndPlaysOnlyLegalMoves) {
    open_learn_file();
    const std::int32_t e5 = node("e7e5", t_bp7, 1, 10, 0);
    set_child(1, e5);
    set_results(0, 0, 0);
    move_bytes m;
    worker.root_ply = worker.ply;
    EXPECT_FALSE(book_probe(m));  // the only move at the start has no games
    play("e2e4");
    worker.root_ply = worker.ply;
    ASSERT_TRUE(book_probe(m));
    EXPECT_EQ(m, (move_bytes{square("e7"), square("e5"), t_bp7, 0}));
    EXPECT_EQ(opening_book.cursor, e5);

    // A recorded reply that is not legal here is never played.
    learn_rec r = rec(e5);
    r.move = {square("e8"), square("e7"), t_bk, 0};  // the king's square is taken
    write_learn_rec(e5, r);
    EXPECT_FALSE(book_probe(m));

    // An en-passant capture learned from a game is offered and legal.
    back_to_start();
    clear_results();
    play_line("e2e4 a7a6 e4e5 d7d5 e5d6");
    ASSERT_EQ(worker.ply_stack[4].move.type, t_wp_ep);
    game_learning.white_won = 1;
    learn_from_game();
    take_back();
    worker.root_ply = worker.ply;
    ASSERT_TRUE(book_probe(m));
    EXPECT_EQ(m, (move_bytes{square("e5"), square("d6"), t_wp_ep, 0}));
    EXPECT_EQ(worker.ply, 4);

    // A game set up from another position is not in the tree.
    back_to_start();
    ASSERT_EQ(parse_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"), 1);
    r.move = {square("e7"), square("e5"), t_bp7, 0};
    write_learn_rec(e5, r);
    worker.root_ply = worker.ply;
    EXPECT_FALSE(game_from_start());
    EXPECT_FALSE(book_probe(m));
    new_game();
    EXPECT_TRUE(game_from_start());
    ASSERT_EQ(parse_fen(start_fen), 1);
    EXPECT_TRUE(game_from_start());
    play("e2e4");
    EXPECT_TRUE(game_from_start());
}

// Number of table entries holding an exact score s.
int entries_with_score(int s) {
    int n = 0;
    for (const tt_entry& entry : tt_table()) {
        const tt_data e = tt_read(entry);
        n += e.key_check != 0 && e.score == s && (e.bound & exact);
    }
    return n;
}

TEST_F(Learn, PreloadStoresLearnedScoresAndRestoresThePosition) {
    open_learn_file();
    // Start: e2e4 (depth 5, 30) -> e7e5 (4, -20) -> g1f3 (3, 15)
    //                             c7c5 (0, 77: no depth, not stored)
    //        e7e5 for white: invalid here, skipped with d2d4 (7, 99) below it
    learn_rec r = rec(1);
    r.depth = 5;
    r.score = 30;
    write_learn_rec(1, r);
    const std::int32_t e5 = node("e7e5", t_bp7, 0, 0, 0, 0, 4, -20);
    const std::int32_t c5 = node("c7c5", t_bp7, 0, 0, 0, 0, 0, 77);
    const std::int32_t nf3 = node("g1f3", t_wn, 0, 0, 0, 0, 3, 15);
    const std::int32_t bad = node("e7e5", t_bp7, 0, 0, 0, 0, 6, 98);
    const std::int32_t below_bad = node("d2d4", t_wp2, 0, 0, 0, 0, 7, 99);
    chain({1, bad});
    chain({e5, c5});
    set_child(1, e5);
    set_child(e5, nf3);
    set_child(bad, below_bad);

    const std::uint64_t key = worker.pos_key, pawns = worker.pawn_key;
    const bitboard occ = white_occ() | black_occ();
    std::int32_t squares[64];
    std::memcpy(squares, worker.board, sizeof squares);
    worker.root_ply = worker.ply;
    move_bytes m;
    EXPECT_FALSE(book_probe(m));
    EXPECT_EQ(worker.ply, 0);
    EXPECT_EQ(worker.cur_ply, worker.ply_stack);
    EXPECT_EQ(worker.pos_key, key);
    EXPECT_EQ(worker.pawn_key, pawns);
    EXPECT_EQ(white_occ() | black_occ(), occ);
    EXPECT_EQ(std::memcmp(squares, worker.board, sizeof squares), 0);
    EXPECT_EQ(worker.cur_ply->learn_node, 1);

    tt_data e;
    ASSERT_NE(tt_probe(e), nullptr);
    EXPECT_EQ(e.score, 30);
    EXPECT_EQ(e.depth, 5);
    EXPECT_EQ(e.type, t_empty);
    EXPECT_TRUE(e.bound & exact);
    play("e2e4");
    ASSERT_NE(tt_probe(e), nullptr);
    EXPECT_EQ(e.score, -20);
    play("e7e5");
    ASSERT_NE(tt_probe(e), nullptr);
    EXPECT_EQ(e.score, 15);
    EXPECT_EQ(entries_with_score(77), 0);
    EXPECT_EQ(entries_with_score(98), 0);
    EXPECT_EQ(entries_with_score(99), 0);
    back_to_start();

    // A deeper entry already in the table is kept.
    tt_clear();
    worker.root_ply = 0;
    tt_store(exact, 500, null_move, 9);
    EXPECT_FALSE(book_probe(m));
    ASSERT_NE(tt_probe(e), nullptr);
    EXPECT_EQ(e.score, 500);

    // Leaving the tree: no book move, nothing stored.
    tt_clear();
    play("d2d4");
    worker.root_ply = worker.ply;
    EXPECT_FALSE(book_probe(m));
    EXPECT_EQ(opening_book.cursor, 0);
    EXPECT_EQ(entries_with_score(30) + entries_with_score(-20) + entries_with_score(15), 0);
}

// The console's book view: the list with the choice terms, where each
// learned score of the two nearest plies went, and what the table holds
// after each move.
// A learned record at the limits of its fields, preloaded one ply below the
// root: a mate-sized score is kept relative to the node, one more in size,
// which saturates in the entry's 16 bits with its sign, and the depth byte
// holds the record's deepest depth.
TEST_F(Learn, PreloadOfRecordsAtTheirFieldsLimits) {
    struct limit_case {
        int score, depth, stored_score, stored_depth;
    };
    const limit_case cases[] = {{32767, 127, 32767, 127}, {-32768, 1, -32768, 1}, {32766, 64, 32767, 64},
                                {-8000, 3, -8000, 3}};
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.score);
        close_learn_file();
        fs::remove(learn_file_name);
        open_learn_file();
        tt_clear();
        set_child(1, node("e7e5", t_bp7, 0, 0, 0, 0, c.depth, c.score));
        worker.root_ply = worker.ply;
        ASSERT_TRUE(book_preload());
        play("e2e4");
        tt_data e;
        ASSERT_NE(tt_probe(e), nullptr);
        EXPECT_EQ(e.score, c.stored_score);
        EXPECT_EQ(e.depth, c.stored_depth);
        back_to_start();
    }
}

TEST_F(Learn, BookViewShowsTheChoiceThePreloadAndTheTable) {
    open_learn_file();
    // Start: e2e4 (lost once, depth 5, 30) -> e7e5 (depth 6, 40)
    //        d2d4 (lost twice, depth 6, 20) -> d7d5 (depth 4, 55), below a deeper entry
    learn_rec r = rec(1);
    r.black_wins = 1;
    r.depth = 5;
    r.score = 30;
    write_learn_rec(1, r);
    const std::int32_t d4 = node("d2d4", t_wp2, 0, 2, 0, 0, 6, 20);
    const std::int32_t e5 = node("e7e5", t_bp7, 0, 1, 0, 0, 6, 40);
    const std::int32_t d5 = node("d7d5", t_bp7, 0, 2, 0, 0, 4, 55);
    chain({1, d4});
    set_child(1, e5);
    set_child(d4, d5);
    play("d2d4");
    worker.root_ply = worker.ply;
    tt_store(exact, 500, null_move, 9);
    back_to_start();
    worker.root_ply = 0;

    const std::string out = captured([] { command_bookview(); });
    for (const char* line : {
             "Book list at record 1 (white to move, bar 55):",
             "  e2e4          1      0      1      0     0     30      5     0   0  0..9, never above the bar",
             "  d2d4          2      0      2      0     0     20      6     0   1  1..10, never above the bar",
             "Book choice: none, so the search preloads:",
             "record 1 e2e4 score 30 depth 5: stored",
             "record 2 d2d4 score 20 depth 6: stored",
             "record 3 e7e5 score 40 depth 6: stored",
             "record 4 d7d5 score 55 depth 4: kept out: the table holds a deeper result",
             "Preload: 6 records, 4 scores offered, 2 plies complete; deeper plies: 0 stored, 0 kept out, 0 refused",
             "  e2e4       -40  depth   6  exact",
             "  d2d4      -500  depth   9  exact",
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_NE(out.find("  after e2e4, key "), std::string::npos) << out;
    EXPECT_EQ(worker.ply, 0);
    EXPECT_EQ(opening_book.preload_watch, nullptr);

    // A game that left the tree, and one the book answers.
    play("c2c4");
    EXPECT_EQ(captured([] { command_bookview(); }), "Book: the game has left the tree\n");
    back_to_start();
    r.white_wins = 9;
    r.black_wins = 0;
    write_learn_rec(1, r);
    EXPECT_NE(captured([] { command_bookview(); }).find("Book choice: e2e4\n"), std::string::npos);
}

// ---------------------------------------------------------------- learning

TEST_F(Learn, LearningAppendsAGameThatLeavesTheTree) {
    open_learn_file();
    play_line("d2d4 d7d5 c2c4");
    set_results(0, 4, 25);
    set_results(1, 5, -30);
    set_results(2, 4, 40);
    game_learning.white_won = 1;
    learn_from_game();
    const std::int32_t d4 = rec(1).sibling;
    ASSERT_NE(d4, 0);
    learn_rec r = rec(d4);
    EXPECT_EQ(r.move, worker.ply_stack[0].move);
    EXPECT_EQ(r.score, 25);  // appended: the raw search score
    EXPECT_EQ(r.depth, 4);
    EXPECT_EQ(r.white_wins, 1);
    EXPECT_EQ(r.black_wins, 0);
    EXPECT_EQ(worker.ply_stack[0].learn_node, d4);
    const learn_rec d5 = rec(r.child);
    EXPECT_EQ(d5.score, -30 - 10);  // created below, then updated: black's move in a white win
    EXPECT_EQ(d5.depth, 5);
    EXPECT_EQ(d5.white_wins, 1);
    const learn_rec c4 = rec(d5.child);
    EXPECT_EQ(c4.score, 40 + 10);
    EXPECT_EQ(c4.child, 0);
    EXPECT_EQ(handed_out(), 3);
    EXPECT_EQ(rec(1).white_wins, 0);
}

TEST_F(Learn, LearningUpdatesExistingNodesByTheDepthRule) {
    struct update_case {
        int result_depth, result_score, expect_depth, expect_score;
    };
    const update_case cases[] = {
        {2, 500, 3, 90},   // shallower search: the node's own score, 100 - 10
        {3, 200, 3, 190},  // as deep: the search score
        {5, -50, 5, -60},
    };
    open_learn_file();
    for (const update_case& c : cases) {
        learn_rec r = rec(1);
        r.depth = 3;
        r.score = 100;
        r.black_wins = 0;
        write_learn_rec(1, r);
        play("e2e4");
        set_results(0, c.result_depth, c.result_score);
        game_learning.black_won = 1;
        learn_from_game();
        back_to_start();
        r = rec(1);
        EXPECT_EQ(r.depth, c.expect_depth);
        EXPECT_EQ(r.score, c.expect_score);
        EXPECT_EQ(r.black_wins, 1);
        EXPECT_EQ(r.white_wins, 0);
    }
}

TEST_F(Learn, LaterMovesArePulledHarderAndScoresAreClamped) {
    open_learn_file();
    clear_results();
    // A knight dance of 244 plies from e2e4, which is in the tree.
    play("e2e4");
    const char* dance[4] = {"g8f6", "g1f3", "f6g8", "f3g1"};
    for (int i = 0; worker.ply < 244; ++i) play(dance[i % 4]);
    set_results(1, 1, 5);
    set_results(40, 1, 100);
    set_results(200, 1, 7990);
    // Mate scores with the pull lie beyond 16 bits: they saturate with
    // their own sign, the winner's at +8000 and the loser's at -8000.
    set_results(202, 1, 32767);
    set_results(203, 1, 32767);
    set_results(204, 1, -32768);
    set_results(205, 1, -32768);
    set_results(239, 1, -100);
    game_learning.white_won = 1;
    learn_from_game();
    EXPECT_EQ(rec(path_node(1)).score, 5 - 10);
    EXPECT_EQ(rec(path_node(40)).score, 100 + 20);
    EXPECT_EQ(rec(path_node(200)).score, 8000);
    EXPECT_EQ(rec(path_node(202)).score, 8000);
    EXPECT_EQ(rec(path_node(203)).score, 8000);
    EXPECT_EQ(rec(path_node(204)).score, -8000);
    EXPECT_EQ(rec(path_node(205)).score, -8000);
    EXPECT_EQ(rec(path_node(239)).score, -100 - 69);
    EXPECT_EQ(rec(path_node(239)).child, 0);  // the 240-ply limit
    EXPECT_EQ(handed_out(), 239);
}

TEST_F(Learn, DrawsPullScoresAnEighthTowardZero) {
    open_learn_file();
    for (int plies : {6, 7}) {
        SCOPED_TRACE(plies);
        const bool first_time = plies == 6;
        // The second game brings no deeper search: the nodes' own scores
        // lose one more eighth.
        const int depth = first_time ? 1 : 0;
        clear_results();
        play_line("d2d4 d7d5 c2c4 e7e6 g1f3 g8f6 b1c3");
        while (worker.ply > plies) take_back();
        set_results(1, depth, 800);
        set_results(2, depth, -800);
        set_results(3, depth, 7);
        set_results(4, depth, -9);
        set_results(5, depth, 55);
        set_results(6, depth, 66);
        game_learning.draw = 1;
        learn_from_game();
        EXPECT_EQ(rec(path_node(1)).score, first_time ? 700 : 613);
        EXPECT_EQ(rec(path_node(2)).score, first_time ? -700 : -613);
        EXPECT_EQ(rec(path_node(3)).score, 7);
        EXPECT_EQ(rec(path_node(4)).score, first_time ? -8 : -7);
        EXPECT_EQ(rec(path_node(1)).draws, first_time ? 1 : 2);
        // The game's last learned node is worth 0 in a drawn game.
        EXPECT_EQ(rec(path_node(plies - 1)).score, 0);
        back_to_start();
    }
    EXPECT_EQ(rec(rec(1).sibling).score, 0);  // d2d4, appended by the first game, raw score 0
}

TEST_F(Learn, BookValueTwoMarksTheWinnersMoves) {
    open_learn_file();
    for (int book : {1, 2}) {
        SCOPED_TRACE(book);
        learn_file.book_enabled = book;
        play_line("d2d4 d7d5 c2c4 e7e6 g1f3");
        game_learning.white_won = 1;
        learn_from_game();
        for (int i = 0; i < 5; ++i) {
            const bool marked = book == 2 && i % 2 == 0;  // d2d4 was appended by the first game
            EXPECT_EQ(rec(path_node(i)).mark, marked ? 1 : 0) << i;
        }
        back_to_start();
    }
    // A black win marks black's moves, the new first reply too, but not a
    // node appended to an existing list.
    play_line("e2e4 c7c5 g1f3");
    game_learning.white_won = 0;
    game_learning.black_won = 1;
    learn_from_game();
    EXPECT_EQ(rec(1).mark, 0);
    EXPECT_EQ(rec(path_node(1)).mark, 1);
    EXPECT_EQ(rec(path_node(2)).mark, 0);
    take_back();
    take_back();
    play("e7e5");
    learn_from_game();
    EXPECT_EQ(rec(path_node(1)).mark, 0);
    EXPECT_EQ(rec(path_node(1)).black_wins, 1);
}

// Fixture of the backup: e2e4 (10) with replies e7e5 (40, 8 replies of its
// own) and c7c5 (-30), below c7c5 g1f3 (-60, with `nf3_children` replies)
// and d2d4 (100, 2 replies).
struct backup_case {
    int nf3_children, expect_c5, expect_e4;
};

TEST_F(Learn, BackupStopsAtTheFirstUnchangedPly) {
    const backup_case cases[] = {{8, 60, -40}, {7, -30, 10}};
    for (const backup_case& c : cases) {
        SCOPED_TRACE(c.nf3_children);
        close_learn_file();
        fs::remove(learn_file_name);
        open_learn_file();
        auto replies = [](std::int32_t parent, int count) {
            std::vector<std::int32_t> kids;
            for (int i = 0; i < count; ++i) kids.push_back(node("a7a6", t_bp7));
            chain(kids);
            set_child(parent, kids[0]);
        };
        learn_rec r = rec(1);
        r.depth = 10;
        r.score = 10;
        write_learn_rec(1, r);
        const std::int32_t e5 = node("e7e5", t_bp7, 0, 0, 0, 0, 10, 40);
        const std::int32_t c5 = node("c7c5", t_bp7, 0, 0, 0, 0, 10, -30);
        const std::int32_t nf3 = node("g1f3", t_wn, 0, 0, 0, 0, 10, -60);
        const std::int32_t d4 = node("d2d4", t_wp2, 0, 0, 0, 0, 10, 100);
        chain({e5, c5});
        chain({nf3, d4});
        set_child(1, e5);
        set_child(c5, nf3);
        replies(e5, 8);
        replies(nf3, c.nf3_children);
        replies(d4, 2);
        clear_results();
        play_line("e2e4 c7c5");
        learn_from_game();  // no result: only the depth rule and the backup
        EXPECT_EQ(rec(c5).score, c.expect_c5);
        EXPECT_EQ(rec(1).score, c.expect_e4);
        EXPECT_EQ(rec(1).white_wins + rec(1).black_wins + rec(1).draws, 0);
        back_to_start();
    }
}

// The backup takes the negation of a reply's score: of -32768, the lowest
// a record holds, that is 32768, which saturates at 32767 instead of
// wrapping back to -32768.
TEST_F(Learn, BackupSaturatesTheNegationOfTheLowestScore) {
    struct negation_case {
        int reply_score, expect_e5;
    };
    const negation_case cases[] = {{-32768, 32767}, {-32767, 32767}, {-200, 200}};
    for (const negation_case& c : cases) {
        SCOPED_TRACE(c.reply_score);
        close_learn_file();
        fs::remove(learn_file_name);
        open_learn_file();
        const std::int32_t e5 = node("e7e5", t_bp7, 0, 0, 0, 0, 10, -100);
        const std::int32_t nf3 = node("g1f3", t_wn, 0, 0, 0, 0, 10, c.reply_score);
        set_child(1, e5);
        set_child(e5, nf3);
        std::vector<std::int32_t> kids;
        for (int i = 0; i < 8; ++i) kids.push_back(node("a7a6", t_bp7));
        chain(kids);
        set_child(nf3, kids[0]);
        clear_results();
        play_line("e2e4 e7e5");
        learn_from_game();
        EXPECT_EQ(rec(e5).score, c.expect_e5);
        back_to_start();
    }
}

// The game counters stay at their field's limit instead of wrapping to a
// negative count, so that the readers still take the record for a sound
// one.
TEST_F(Learn, CountersAtTheirLimitSaturate) {
    struct counter_case {
        int result;  // learn_pgn_result code
        std::int32_t before, expect;
    };
    const counter_case cases[] = {
        {1, INT32_MAX, INT32_MAX},
        {1, INT32_MAX - 1, INT32_MAX},
        {2, INT32_MAX, INT32_MAX},
        {3, INT32_MAX, INT32_MAX},
        {1, 41, 42},
    };
    open_learn_file();
    for (const counter_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result << " on " << c.before);
        learn_rec r = rec(1);
        r.white_wins = r.black_wins = r.draws = c.before;
        write_learn_rec(1, r);
        clear_results();
        play("e2e4");
        learn_pgn_result(c.result);
        back_to_start();
        r = rec(1);
        const std::int32_t counted = c.result == 1 ? r.white_wins : c.result == 2 ? r.black_wins : r.draws;
        EXPECT_EQ(counted, c.expect);
        EXPECT_TRUE(counters_sound(r));
    }
}

TEST_F(Learn, SetUpGamesAreNotLearned) {
    open_learn_file();
    ASSERT_EQ(parse_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"), 1);
    play_line("e2e4 e8d7");
    game_learning.white_won = 1;
    learn_from_game();
    EXPECT_EQ(handed_out(), 0);
    EXPECT_EQ(rec(1).white_wins, 0);
}

TEST_F(Learn, CastlingRightMarksAreNotStoredAsMoveTypes) {
    open_learn_file();
    play_line("e2e4 e7e5 e1e2 e8e7 g1f3");
    ASSERT_EQ(worker.ply_stack[2].move.type, loss_white_king);  // the generator's mark on the king move
    game_learning.white_won = 1;
    learn_from_game();
    EXPECT_EQ(rec(path_node(2)).move, (move_bytes{square("e1"), square("e2"), t_wk, 0}));
    EXPECT_EQ(rec(path_node(3)).move.type, t_bk);
}

TEST_F(Learn, ResultCommandLearnsOnlyWithLearningOn) {
    open_learn_file();
    play_line("e2e4 e7e5");
    set_learning(0);
    EXPECT_EQ(captured([] { EXPECT_FALSE(learn_result(" 1-0")); }), "");
    EXPECT_EQ(rec(1).white_wins, 0);
    set_learning(1);
    struct token_case {
        const char* args;
        int w, b, d;
    };
    const token_case cases[] = {{" 1-0 {White mates}", 1, 0, 0}, {"0-1", 1, 1, 0}, {"1/2-1/2", 1, 1, 1},
                                {"*", 1, 1, 1}, {"", 1, 1, 1},
                                {" 1-0-and-a-very-long-token-that-does-not-fit-into-the-command-word", 1, 1, 1}};
    // each case a game of its own: a game is learned once
    for (const token_case& c : cases) {
        SCOPED_TRACE(c.args);
        back_to_start();
        new_game();
        play_line("e2e4 e7e5");
        EXPECT_TRUE(learn_result(c.args));
        const learn_rec r = rec(1);
        EXPECT_EQ(r.white_wins, c.w);
        EXPECT_EQ(r.black_wins, c.b);
        EXPECT_EQ(r.draws, c.d);
    }
    // A second result for the same game learns nothing more.
    back_to_start();
    new_game();
    play_line("e2e4 e7e5");
    EXPECT_TRUE(learn_result("0-1"));
    EXPECT_EQ(rec(1).black_wins, 2);
    EXPECT_TRUE(learn_result("0-1"));
    EXPECT_EQ(rec(1).black_wins, 2);
    EXPECT_EQ(rec(1).white_wins, 1);
}

// ---------------------------------------------------------------- merge

std::string knight_dance(int plies) {
    const char* moves[4] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::string text;
    for (int i = 0; i < plies; ++i) {
        if (i % 2 == 0) text += std::to_string(i / 2 + 1) + ". ";
        text += std::string(moves[i % 4]) + " ";
    }
    return text;
}

std::string game(const std::string& result, const std::string& moves) {
    return "[Event \"Test game\"]\n[Site \"?\"]\n[Result \"" + result + "\"]\n\n" + moves + " " + result + "\n\n";
}

std::string merge_output(const std::string& name) {
    return captured([&] { command_merge(name.c_str()); });
}

// The moves of the list at `first`, as origin and destination squares.
std::vector<std::pair<int, int>> list_moves_of(std::int32_t first) {
    std::vector<std::pair<int, int>> moves;
    for (std::int32_t n = first; n != 0; n = rec(n).sibling) moves.emplace_back(rec(n).move.from, rec(n).move.to);
    return moves;
}

TEST_F(Learn, MergeReplaysTheFirstSixtyPliesOfEachGame) {
    open_learn_file();
    write_text("games.pgn", game("1-0", knight_dance(80)) + game("0-1", "1. e4 e5"));
    for (int i = 0; i < 80; ++i) set_results(i, 9, 500);  // left by an earlier search
    const std::uint64_t key = worker.pos_key;
    EXPECT_EQ(merge_output("games.pgn"),
              "Game = 1  Ply = 60\nGame = 2  Ply = 2\nMerged games.pgn: 2 games read, 2 learned, 0 skipped\n");
    EXPECT_EQ(worker.ply, 0);
    EXPECT_EQ(worker.pos_key, key);
    EXPECT_EQ(handed_out(), 61);
    // The knight dance: appended to the start list, 60 nodes deep, a white win.
    const std::int32_t nf3 = rec(1).sibling;
    ASSERT_NE(nf3, 0);
    EXPECT_EQ(rec(nf3).move, (move_bytes{square("g1"), square("f3"), t_wn, 0}));
    EXPECT_EQ(rec(nf3).white_wins, 1);
    EXPECT_EQ(rec(nf3).depth, 0);  // replayed moves have no search behind them
    EXPECT_EQ(rec(nf3).score, 0);
    EXPECT_EQ(rec(rec(nf3).child).score, -10);
    int depth = 0;
    std::int32_t last = nf3;
    for (std::int32_t n = nf3; n != 0; n = rec(n).child) {
        ++depth;
        last = n;
        EXPECT_EQ(rec(n).white_wins, 1);
    }
    EXPECT_EQ(depth, 60);
    EXPECT_EQ(rec(last).move, (move_bytes{square("f6"), square("g8"), t_bn, 0}));  // ply 60 is Ng8
    // The last game of the file is learned and reported like the others.
    EXPECT_EQ(rec(1).black_wins, 1);
    EXPECT_EQ(rec(rec(1).child).move.to, square("e5"));
}

TEST_F(Learn, MergeSkipsUnfinishedGamesAndStopsAtMovesThatCannotBePlayed) {
    open_learn_file();
    write_text("games.pgn", game("1-0", "1. d4") + game("*", "1. c4") + game("?", "1. b3") +
                                game("0-1", "1. g3") +
                                game("1-0", "1. e4 f6 2. Qh5+ a6 3. Qe8#") +  // a6 leaves the king in check
                                game("1/2-1/2", "1. h3 Nxz9 Ke5 {a comment} h6 $1 2. a3") +
                                game("1/2-1/2", "1. h3 Ke5 h6 2. a3") +  // reads as a move, but no king gets there
                                game("1/2-1/2", "1. h3 {a comment} h6 $1 2. a3"));
    EXPECT_EQ(merge_output("games.pgn"),
              "Game = 1  Ply = 1\n"
              "Game = 2  Ply = 0\nNot learning\n"
              "Game = 3  Ply = 0\nNot learning\n"
              "Game = 4  Ply = 1\n"
              "Game = 5  Ply = 3\nNot learning\n"
              "Game = 6  Ply = 1\nNot learning\n"
              "Game = 7  Ply = 1\nNot learning\n"
              "Game = 8  Ply = 3\n"
              "Merged games.pgn: 8 games read, 3 learned, 5 skipped (first skipped: game 2, no result)\n");
    EXPECT_EQ(worker.ply, 0);
    const std::vector<std::pair<int, int>> start_list = {
        {square("e2"), square("e4")}, {square("d2"), square("d4")}, {square("g2"), square("g3")},
        {square("h2"), square("h3")}};
    EXPECT_EQ(list_moves_of(1), start_list);
    EXPECT_EQ(rec(1).white_wins, 0);  // the game that could not be followed
    // Games 6 and 7 leave nothing: a move skipped over would have put every
    // later move on the other side.
    const std::int32_t h3 = rec(rec(rec(1).sibling).sibling).sibling;
    EXPECT_EQ(rec(h3).draws, 1);
    EXPECT_EQ(rec(rec(h3).child).move.to, square("h6"));
    EXPECT_EQ(rec(rec(rec(h3).child).child).move.to, square("a3"));
    EXPECT_EQ(handed_out(), 5);

    write_text("illegal.pgn", game("1-0", "1. d4") + game("1/2-1/2", "1. h3 Nxz9 2. a3"));
    EXPECT_EQ(merge_output("illegal.pgn"),
              "Game = 1  Ply = 1\nGame = 2  Ply = 1\nNot learning\n"
              "Merged illegal.pgn: 2 games read, 1 learned, 1 skipped (first skipped: game 2, unreadable move "
              "Nxz9 at ply 2)\n");
    write_text("check.pgn", game("1-0", "1. e4 f6 2. Qh5+ a6 3. Qe8#"));
    EXPECT_EQ(merge_output("check.pgn"),
              "Game = 1  Ply = 3\nNot learning\n"
              "Merged check.pgn: 1 games read, 0 learned, 1 skipped (first skipped: game 1, illegal move a6 at ply 4)\n");
}

TEST_F(Learn, MergeStoresTheKnightPromotionAndPlaysOnWithTheKnight) {
    open_learn_file();
    write_text("promotion.pgn", game("1-0", "1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=N e6 6. Nc7+ Ke7"));
    EXPECT_EQ(merge_output("promotion.pgn"),
              "Game = 1  Ply = 12\nMerged promotion.pgn: 1 games read, 1 learned, 0 skipped\n");
    play_line("e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7");
    const learn_rec promotion = rec(path_node(7) ? rec(path_node(7)).child : 0);
    EXPECT_EQ(promotion.move, (move_bytes{square("b7"), square("a8"), t_wp7, promo_knight}));
    EXPECT_EQ(promotion.white_wins, 1);
    // The knight on a8 goes on to c7 with check.
    const learn_rec e6 = rec(promotion.child);
    EXPECT_EQ(e6.move.to, square("e6"));
    const learn_rec nc7 = rec(e6.child);
    EXPECT_EQ(nc7.move, (move_bytes{square("a8"), square("c7"), t_wn, 0}));
    EXPECT_EQ(rec(nc7.child).move.to, square("e7"));
    EXPECT_EQ(handed_out(), 11);
}

// The line of a tree that holds one game: at every list, the move that
// has a result counted.
std::string learned_line() {
    std::string line;
    for (std::int32_t list = 1; list != 0;) {
        std::int32_t n = list;
        while (n != 0 && rec(n).white_wins + rec(n).black_wins + rec(n).draws == 0) n = rec(n).sibling;
        if (n == 0) break;
        if (!line.empty()) line += ' ';
        line += coordinate_text(rec(n).move);
        list = rec(n).child;
    }
    return line;
}

TEST_F(Learn, MergeReadsPgnMoveTextAsWritten) {
    struct pgn_case {
        const char* what;
        const char* moves;  // move text of one game won by white
        int plies;          // "Ply =" of the game
        const char* line;   // the line learned
    };
    const std::string ruy = "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6";
    const pgn_case cases[] = {
        {"variations two deep",
         "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 (5... b5 6. Bb3 (6. Bxb5 axb5 (6... Nxe4)) d6) "
         "6. Re1 b5 7. Bb3 d6",
         14, ruy.c_str()},
        {"variation ending a line and one at the first move",
         "(1. d4 d5) 1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 (7... O-O 8. c3)",
         14, ruy.c_str()},
        {"comments holding moves and brackets",
         "1. e4 {1... c5 2. Nf3 (2. c3)} e5 2. Nf3 {[%clk 0:01:00] [Result \"0-1\"] then 2... d6} Nc6 ; 3. Bc4 Bc5\n"
         "3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6",
         14, ruy.c_str()},
        {"numeric and suffix annotations",
         "1. e4! e5?! 2. Nf3!? $1 Nc6 $14 3. Bb5!! a6?? 4. Ba4 +/- Nf6 = 5. O-O $10 Be7 6. Re1! b5 7. Bb3 d6!?",
         14, ruy.c_str()},
        {"move numbers glued, with dots for black, and an escape line",
         "1.e4 1...e5 2.Nf3 2...Nc6\n%3. d4 exd4 escaped\n3.Bb5 3... a6 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5 7.Bb3 d6", 14,
         ruy.c_str()},
        {"queen promotion with =", "1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=Q e6 6. Qxa7", 11,
         "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7 b7a8q e7e6 a8a7"},
        {"queen promotion without =", "1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8Q e6 6. Qxa7", 11,
         "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7 b7a8q e7e6 a8a7"},
        {"rook promotion", "1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=R e6 6. Rxa7", 11,
         "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7 b7a8r e7e6 a8a7"},
        {"bishop promotion without =", "1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8B e6 6. Bb7", 11,
         "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7 b7a8b e7e6 a8b7"},
        {"knight promotion with check sign", "1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=N e6 6. Nc7+", 11,
         "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7 b7a8n e7e6 a8c7"},
        {"black knight promotion", "1. a3 h5 2. g4 hxg4 3. h3 gxh3 4. Nf3 h2 5. Rg1 hxg1=N 6. Nxg1", 11,
         "a2a3 h7h5 g2g4 h5g4 h2h3 g4h3 g1f3 h3h2 h1g1 h2g1n f3g1"},
        {"black rook promotion", "1. a3 h5 2. g4 hxg4 3. h3 gxh3 4. Nf3 h2 5. Rg1 hxg1=R 6. Nxg1", 11,
         "a2a3 h7h5 g2g4 h5g4 h2h3 g4h3 g1f3 h3h2 h1g1 h2g1r f3g1"},
    };
    int round = 0;
    for (const pgn_case& c : cases) {
        SCOPED_TRACE(c.what);
        close_learn_file();
        fs::remove(learn_file_name);
        open_learn_file();
        const std::string name = "case" + std::to_string(++round) + ".pgn";
        write_text(name, game("1-0", c.moves));
        const std::string expected =
            "Game = 1  Ply = " + std::to_string(c.plies) + "\nMerged " + name + ": 1 games read, 1 learned, 0 skipped\n";
        EXPECT_EQ(merge_output(name), expected);
        EXPECT_EQ(learned_line(), c.line);
        EXPECT_EQ(worker.ply, 0);
    }
    EXPECT_EQ(merge_output("no-such-file.pgn"), "Error (cannot open): no-such-file.pgn\n");
    EXPECT_EQ(worker.ply, 0);
}

TEST_F(Learn, MergeLearnsAGameUpToAPromotionTheTreeCannotHold) {
    open_learn_file();
    const std::string start = "1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. ";
    write_text("two.pgn", game("1-0", start + "bxa8=Q e6 6. Qxa7") + game("0-1", start + "bxa8=N e6 6. Nc7+ Ke7") +
                              game("1-0", start + "bxa8=Q e5"));
    EXPECT_EQ(merge_output("two.pgn"),
              "Game = 1  Ply = 11\nGame = 2  Ply = 12\n"
              "Learned up to ply 8: the tree holds b7a8q where the game plays b7a8n\n"
              "Game = 3  Ply = 10\n"
              "Merged two.pgn: 3 games read, 3 learned, 0 skipped\n");
    play_line("e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7");
    const std::int32_t cxb7_nbd7 = path_node(7);
    EXPECT_EQ(rec(cxb7_nbd7).white_wins, 2);
    EXPECT_EQ(rec(cxb7_nbd7).black_wins, 1);  // the second game up to its promotion
    const learn_rec promotion = rec(rec(cxb7_nbd7).child);
    EXPECT_EQ(promotion.sibling, 0);
    EXPECT_EQ(coordinate_text(promotion.move), "b7a8q");
    EXPECT_EQ(promotion.white_wins, 2);
    EXPECT_EQ(promotion.black_wins, 0);
    EXPECT_EQ(list_moves_of(promotion.child).size(), 2u);  // e6 and e5, both after the queen
}

int games_in_tree();

// Games of Stockfish against itself (Debian's stockfish 15.1 at 1500 nodes
// a move, written by tools/programs/stockfish_games.cpp): every one is learned, and
// the tree walks clean with a node for each of their first 60 plies.
TEST_F(Learn, MergeLearnsEveryGameOfRealStockfishGames) {
    open_learn_file();
    fs::copy_file(KIVO_STOCKFISH_GAMES, "stockfish.pgn");
    const std::string out = merge_output("stockfish.pgn");
    EXPECT_NE(out.find("Merged stockfish.pgn: 40 games read, 40 learned, 0 skipped\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Not learning"), std::string::npos) << out;
    EXPECT_EQ(games_in_tree(), 40);
    const learn_walk_result walk = walk_learn_tree();
    EXPECT_TRUE(walk.clean) << walk.fault;
    EXPECT_EQ(walk.depth, 60);
    EXPECT_EQ(walk.games, 40);
}

TEST_F(Learn, MergeIsRefusedDuringAGameAndForOverlongNames) {
    open_learn_file();
    write_text("one.pgn", game("1-0", "1. d4"));
    const std::string name79(79, 'n');
    write_text(name79, game("1-0", "1. c4"));
    command_book("2");
    play("e2e4");
    EXPECT_EQ(merge_output("one.pgn"), "Error (merge only at the start of a game): merge\n");
    EXPECT_EQ(worker.ply, 1);
    EXPECT_EQ(learn_file.book_enabled, 2);
    EXPECT_EQ(handed_out(), 0);
    take_back();

    EXPECT_EQ(merge_output(std::string(80, 'n')), "Error (file name too long): merge\n");
    EXPECT_EQ(merge_output(std::string(300, 'n') + " more"), "Error (file name too long): merge\n");
    EXPECT_EQ(merge_output("   "), "Error (no file name): merge\n");
    EXPECT_EQ(handed_out(), 0);
    EXPECT_EQ(learn_file.book_enabled, 2);

    EXPECT_EQ(merge_output("missing.pgn"), "Error (cannot open): missing.pgn\n");
    EXPECT_EQ(handed_out(), 0);
    EXPECT_EQ(worker.ply, 0);
    EXPECT_EQ(learn_file.book_enabled, 1);  // back to the value before book 2

    command_book("2");
    EXPECT_EQ(merge_output(" " + name79 + "\n"),
              "Game = 1  Ply = 1\nMerged " + name79 + ": 1 games read, 1 learned, 0 skipped\n");
    EXPECT_EQ(rec(rec(1).sibling).move.to, square("c4"));
    EXPECT_EQ(rec(rec(1).sibling).mark, 0);  // appended: not marked
    EXPECT_EQ(learn_file.book_enabled, 1);

    // A set-up position is no place for the games of a file.
    ASSERT_EQ(parse_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"), 1);
    EXPECT_EQ(merge_output("one.pgn"), "Error (merge only at the start of a game): merge\n");
    EXPECT_EQ(handed_out(), 1);
}

TEST_F(Learn, MergeWithBookTwoMarksTheWinnersMoves) {
    open_learn_file();
    write_text("two.pgn", game("0-1", "1. e4 c5 2. Nf3 d6") + game("0-1", "1. e4 c5 2. Nf3 d6"));
    command_book("2");
    EXPECT_EQ(merge_output("two.pgn"),
              "Game = 1  Ply = 4\nGame = 2  Ply = 4\nMerged two.pgn: 2 games read, 2 learned, 0 skipped\n");
    play_line("e2e4 c7c5 g1f3 d7d6");
    EXPECT_EQ(rec(path_node(0)).mark, 0);
    EXPECT_EQ(rec(path_node(1)).mark, 1);
    EXPECT_EQ(rec(path_node(2)).mark, 0);
    EXPECT_EQ(rec(path_node(3)).mark, 1);
    EXPECT_EQ(rec(path_node(3)).black_wins, 2);
}

TEST_F(Learn, MergeReadsCarriageReturnLineEnds) {
    open_learn_file();
    write_text("crlf.pgn", "[Event \"x\"]\r\n[Result \"1-0\"]\r\n\r\n1. d4 d5 2. c4 1-0\r\n");
    EXPECT_EQ(merge_output("crlf.pgn"), "Game = 1  Ply = 3\nMerged crlf.pgn: 1 games read, 1 learned, 0 skipped\n");
    play_line("d2d4 d7d5 c2c4");
    EXPECT_EQ(rec(path_node(2)).white_wins, 1);
}

TEST_F(Learn, NewFileLearnsTheBaseLineGames) {
    write_text(baseline_pgn_name, game("1-0", "1. d4 d5") + game("1/2-1/2", "1. c4"));
    EXPECT_EQ(captured([] { open_learn_file(console_merge_report()); }),
              "Game = 1  Ply = 2\nGame = 2  Ply = 1\nMerged BaseLine.pgn: 2 games read, 2 learned, 0 skipped\n");
    ASSERT_GE(learn_file.fd, 0);
    EXPECT_EQ(learn_size(), 280000u);
    EXPECT_EQ(handed_out(), 3);
    EXPECT_EQ(rec(rec(rec(1).sibling).sibling).draws, 1);
    EXPECT_EQ(worker.ply, 0);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(".")) ++entries;
    EXPECT_EQ(entries, 2u);  // learn.dat and BaseLine.pgn, no temporary file

    // An existing file is opened, not merged again.
    EXPECT_EQ(captured([] { open_learn_file(); }), "");
    EXPECT_EQ(handed_out(), 3);
}

// ---------------------------------------------------------------- sharing

// Runs `work` in a child process on its own descriptor of the learn file.
pid_t in_child(const std::function<void()>& work) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        open_learn_file();
        work();
        close_learn_file();
        _exit(0);
    }
    return pid;
}

void wait_for(pid_t pid) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
}

// Sum of the game counters over the list of the start position: every
// learned game passes through exactly one of its moves.
int games_in_tree() {
    int games = 0;
    for (std::int32_t n = 1; n != 0; n = rec(n).sibling) games += rec(n).white_wins + rec(n).black_wins + rec(n).draws;
    return games;
}

TEST_F(Learn, TwoEnginesLearningIntoOneFileLoseNothing) {
    open_learn_file();
    const pid_t child = in_child([] { learn_random_games(1, 200, 30); });
    learn_random_games(2, 200, 30);
    wait_for(child);
    refresh_learn_size();
    EXPECT_EQ(games_in_tree(), 400);
    EXPECT_EQ(walk_whole_tree(), static_cast<std::size_t>(handed_out()) + 1);
    EXPECT_GT(handed_out(), 9999);  // the file grew while both were writing
    EXPECT_EQ(learn_size() % 280000, 0u);
    learn_rec h = header();
    EXPECT_EQ(static_cast<std::uintmax_t>(header_blocks(h)) * 280000, learn_size());
}

TEST_F(Learn, TwoEnginesCreatingTheFileTogetherShareIt) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const fs::path sub = dir_->path() / std::to_string(round);
        fs::create_directory(sub);
        fs::current_path(sub);
        write_text(baseline_pgn_name, game("1-0", knight_dance(40)) + game("0-1", knight_dance(30)));
        testing::internal::CaptureStdout();
        const pid_t child = in_child([] { learn_random_games(3, 1, 10); });
        open_learn_file();
        learn_random_games(4, 1, 10);
        wait_for(child);
        testing::internal::GetCapturedStdout();
        open_learn_file();
        EXPECT_EQ(games_in_tree(), 4);
        EXPECT_EQ(walk_whole_tree(), static_cast<std::size_t>(handed_out()) + 1);
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(".")) ++entries;
        EXPECT_EQ(entries, 2u);
        close_learn_file();
        fs::current_path(dir_->path());
    }
}

// Games of pawn pushes, whose SAN is the destination square alone.
std::string pawn_push_games(unsigned seed, int games, int plies) {
    std::mt19937 rng(seed);
    std::string text;
    const char* results[3] = {"1-0", "0-1", "1/2-1/2"};
    for (int g = 0; g < games; ++g) {
        std::string moves;
        for (int i = 0; i < plies; ++i) {
            generate_targets();
            expand_targets(worker.cur_ply->list_start);
            std::vector<move_rec> pushes;
            for (move_rec* m = worker.cur_ply->list_start; m < (worker.cur_ply + 1)->list_start; ++m)
                if (worker.piece_list[worker.board[m->from]].kind % 6 == 0 && (m->from & 7) == (m->to & 7) &&
                    legal_move(*m))
                    pushes.push_back(*m);
            if (pushes.empty()) break;
            const move_rec m = pushes[rng() % pushes.size()];
            moves += std::string{static_cast<char>('a' + (m.to & 7)), static_cast<char>('1' + (m.to >> 3))} + " ";
            make_move(m);
        }
        back_to_start();
        text += game(results[g % 3], moves);
    }
    return text;
}

// Whether process `pid` holds the lock on the learn file, as Linux lists
// the locks in /proc/locks: "ID: FLOCK ADVISORY WRITE PID MAJ:MIN:INODE
// START END", a waiter's line with "->" after the ID.
bool holds_learn_lock(pid_t pid) {
    struct stat file {};
    if (stat(data_path(learn_file_name).c_str(), &file) != 0) return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string id, kind, mode, access, where;
        long owner = 0;
        if (!(fields >> id >> kind) || kind == "->" || kind != "FLOCK") continue;
        if (!(fields >> mode >> access >> owner >> where) || owner != pid) continue;
        if (std::strtoull(where.substr(where.rfind(':') + 1).c_str(), nullptr, 10) == file.st_ino) return true;
    }
    return false;
}

// Stops the child until it is caught holding the learn file's lock, the
// lock that every change of the tree is made under, kills it there and
// reaps it. False when it ended (or went on too long) before it was caught.
bool kill_while_writing(pid_t child) {
    for (int tries = 0; tries < 20000; ++tries) {
        kill(child, SIGSTOP);
        int status = 0;
        if (waitpid(child, &status, WUNTRACED) != child) return false;
        if (!WIFSTOPPED(status)) return false;  // it ended, and is reaped
        const bool writing = holds_learn_lock(child);
        if (writing) kill(child, SIGKILL);
        kill(child, SIGCONT);
        if (writing) return waitpid(child, &status, 0) == child && WIFSIGNALED(status);
        usleep(200);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return false;
}

TEST_F(Learn, AFileKilledWhileLearningOrMergingStillWalks) {
    ASSERT_TRUE(std::ifstream("/proc/locks").good()) << "the test sees the lock's holder in /proc/locks";
    open_learn_file();
    write_text("many.pgn", pawn_push_games(5, 4000, 16));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const bool merging = round % 2 == 0;
        const pid_t child = in_child([merging] {
            if (merging) {
                std::freopen("/dev/null", "w", stdout);
                merge_pgn("many.pgn", console_merge_report());
            } else {
                learn_random_games(6, 1000000, 40);
            }
        });
        usleep(40000 + 15000 * round);
        EXPECT_TRUE(kill_while_writing(child)) << "the child was never caught changing the file";
        open_learn_file();
        const std::size_t before = walk_whole_tree();
        EXPECT_LE(before, static_cast<std::size_t>(handed_out()) + 1);
        learn_random_games(7 + round, 3, 20);
        EXPECT_GE(walk_whole_tree(), before + 1);
    }
}

// ---------------------------------------------------------------- time

#if defined(__SANITIZE_ADDRESS__)
constexpr int preload_records = 20000;
#else
constexpr int preload_records = 100000;
#endif

TEST_F(Learn, PreloadWalkOfALargeTree) {
    open_learn_file();
    std::mt19937 rng(8);
    {
        learn_lock lock;
        while (handed_out() < preload_records) {
            random_game(rng, 60);
            learn_pgn_result(1 + static_cast<int>(rng() % 3));
            back_to_start();
        }
    }
    tt_clear();
    worker.root_ply = 0;
    opening_book.draw = [] { return 0; };
    // No book move from a list whose moves are all below the bar.
    for (std::int32_t n = 1; n != 0; n = rec(n).sibling) {
        learn_rec r = rec(n);
        r.white_wins = 0;
        write_learn_rec(n, r);
    }
    move_bytes m;
    EXPECT_FALSE(book_probe(m, preload_limit{60'000'000, 100'000'000}));
    EXPECT_EQ(worker.ply, 0);
    EXPECT_FALSE(opening_book.last_preload.cut);
    EXPECT_EQ(opening_book.last_preload.complete_plies, 40);
    int stored = 0;
    for (const tt_entry& entry : tt_table()) stored += tt_read(entry).key_check != 0;
    EXPECT_GT(stored, preload_records / 2);
    // Passes to 1, 2, 4, ... plies read the records near the root again:
    // about twice the records of one walk over lines of 60 plies.
    EXPECT_LT(opening_book.last_preload.records, 3 * handed_out());

    // Within a time limit the walk stops in time, and the position is back.
    tt_clear();
    const std::uint64_t key = worker.pos_key;
    for (const std::int64_t us : {500, 3000}) {
        EXPECT_FALSE(book_probe(m, preload_limit{us, 100'000'000}));
        EXPECT_TRUE(opening_book.last_preload.cut);
        EXPECT_LT(opening_book.last_preload.us, us + 20'000) << us;  // a margin for a loaded machine
        EXPECT_EQ(worker.ply, 0);
        EXPECT_EQ(worker.pos_key, key);
    }
}

// Every position `plies` plies below the start that the tree reaches, as
// the line of moves to it.
void tree_positions(std::int32_t list, int plies, std::vector<std::vector<move_bytes>>& out,
                    std::vector<move_bytes>& line) {
    if (static_cast<int>(line.size()) == plies) {
        out.push_back(line);
        return;
    }
    for (std::int32_t n = list; n != 0; n = rec(n).sibling) {
        const learn_rec r = rec(n);
        if (r.child == 0) continue;
        line.push_back(r.move);
        tree_positions(r.child, plies, out, line);
        line.pop_back();
    }
}

TEST_F(Learn, PreloadStoresTheNearestPliesFirstWithinItsRecordCap) {
    open_learn_file();
    learn_random_games(12, 300, 40);
    tt_clear();
    worker.root_ply = 0;
    opening_book.draw = [] { return 0; };
    for (std::int32_t n = 1; n != 0; n = rec(n).sibling) {  // no book move at the start
        learn_rec r = rec(n);
        r.white_wins = 0;
        write_learn_rec(n, r);
    }
    // Enough records for the first plies several times over, far too few
    // for the 300 lines of 40 plies.
    const std::int32_t cap = 3000;
    move_bytes m;
    EXPECT_FALSE(book_probe(m, preload_limit{60'000'000, cap}));
    EXPECT_TRUE(opening_book.last_preload.cut);
    EXPECT_LE(opening_book.last_preload.records, cap);
    EXPECT_GE(opening_book.last_preload.complete_plies, 4);
    EXPECT_LT(opening_book.last_preload.complete_plies, 40);
    EXPECT_EQ(worker.ply, 0);
    // Every position of the plies the passes completed holds its learned
    // score (each record has a search depth of 3).
    for (int plies = 1; plies < opening_book.last_preload.complete_plies; ++plies) {
        std::vector<std::vector<move_bytes>> positions;
        std::vector<move_bytes> line;
        tree_positions(1, plies, positions, line);
        ASSERT_FALSE(positions.empty());
        int found = 0;
        for (const std::vector<move_bytes>& p : positions) {
            for (const move_bytes& mv : p) make_move(mv);
            found += tt_probe() != nullptr;
            back_to_start();
        }
        EXPECT_EQ(found, static_cast<int>(positions.size())) << plies << " plies";
    }
    // The far end of the lines is not reached.
    std::vector<std::vector<move_bytes>> far;
    std::vector<move_bytes> line;
    tree_positions(1, 30, far, line);
    ASSERT_FALSE(far.empty());
    int found = 0;
    for (const std::vector<move_bytes>& p : far) {
        for (const move_bytes& mv : p) make_move(mv);
        found += tt_probe() != nullptr;
        back_to_start();
    }
    EXPECT_EQ(found, 0);
}

// ---------------------------------------------------------------- engine

// Runs the engine in the test directory on a script of input lines and
// returns what it printed.
std::string run_engine(const std::string& script) {
    write_text("input.txt", script);
    const std::string command = std::string("timeout 60 ") + KIVO_BINARY + " < input.txt > output.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in("output.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Learn, TheEngineLearnsAGameAndPlaysItFromTheBook) {
    const std::string first = run_engine("xboard\nprotover 2\nforce\ne2e4\ne7e5\ng1f3\nb8c6\nresult 1-0\nquit\n");
    EXPECT_NE(first.find("Game Over"), std::string::npos) << first;
    ASSERT_TRUE(fs::exists(learn_file_name));

    const std::string second = run_engine("xboard\npr 1\npr 2\npr 3\npr 4\nnew\nforce\ne2e4\ne7e5\ngo\nquit\n");
    EXPECT_NE(second.find("Record 1 sib 0 chd 2 fs 12 ts 28 t 0 f 0 d 0 s 0 score 10 w 1 l 0 d 0\n"), std::string::npos)
        << second;
    EXPECT_NE(second.find("Record 2 sib 0 chd 3 fs 52 ts 36 "), std::string::npos) << second;
    EXPECT_NE(second.find("Record 3 sib 0 chd 4 fs 6 ts 21 "), std::string::npos) << second;
    EXPECT_NE(second.find("Record 4 sib 0 chd 0 fs 57 ts 42 "), std::string::npos) << second;
    // The book answer comes at once, without a thinking line before it.
    const std::size_t go = second.find("Record 4");
    const std::size_t move = second.find("move g1f3\n");
    ASSERT_NE(move, std::string::npos) << second;
    const std::string between = second.substr(go, move - go);
    EXPECT_EQ(std::count(between.begin(), between.end(), '\n'), 1) << between;
}


// What kivo-learn stats says of the learn file in the test directory.
std::string learn_stats() {
    const std::string command = std::string(KIVO_LEARN_BINARY) + " stats " + learn_file_name + " > stats.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in("stats.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The results learned in the starting position: white's wins, black's
// wins and draws over its list of moves.
struct start_results {
    int white = 0, black = 0, draws = 0;
    friend bool operator==(const start_results&, const start_results&) = default;
};

start_results learned_start_results() {
    open_learn_file();
    start_results s;
    learn_rec r;
    for (std::int32_t n = 1; valid_node(n) && read_learn_rec(n, r); n = r.sibling) {
        s.white += r.white_wins;
        s.black += r.black_wins;
        s.draws += r.draws;
    }
    close_learn_file();
    return s;
}

// The learning switch and the game to learn, each case a session of the
// binary with a fresh learn file: what the file then holds, what the
// learn tool says of it, and lines the engine printed (a line starting
// with "!" must not be printed).
TEST_F(Learn, TheSwitchAndTheGamesLearnedAgreeAcrossSetUpsAndGameEnds) {
    const std::string fools_mate = "f2f3\ne7e5\ng2g4\nd8h4\n";
    const std::string standard =
        "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n";
    const std::string pawn_ending = "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n";
    // Loyd's stalemate in ten moves, and the knights out and back twice
    const std::string stalemate =
        "e2e3\na7a5\nd1h5\na8a6\nh5a5\nh7h5\nh2h4\na6h6\na5c7\nf7f6\nc7d7\ne8f7\nd7b7\nd8d3\nb7b8\nd3h7\n"
        "b8c8\nf7g6\nc8e6\n";
    const std::string repetition = "g1f3\ng8f6\nf3g1\nf6g8\ng1f3\ng8f6\nf3g1\nf6g8\n";
    const std::string black_mates = "0-1 {Kivo says, Black mates}";
    struct learn_case {
        const char* name;
        std::string script;
        start_results learned;
        bool learning_on;
        std::vector<std::string> printed;
    };
    const learn_case cases[] = {
        {"xboard: after a setboard, new brings learning back",
         "xboard\nprotover 2\n" + pawn_ending + "new\nforce\n" + fools_mate + "result 0-1 {Black mates}\nquit\n",
         {0, 1, 0}, true, {"Game Over"}},
        {"xboard: a game set up with setboard is not learned, also from the standard position",
         "xboard\n" + standard + "force\n" + fools_mate + "result 0-1\nprotover 2\nquit\n", {0, 0, 0}, true,
         {"Game Over", "feature option=\"Learning -check 1\""}},
        {"xboard: learn_off is stored, new does not undo it, and the dialog says off",
         "xboard\n" + pawn_ending + "learn_off\nnew\nforce\n" + fools_mate + "result 0-1\nprotover 2\nquit\n",
         {0, 0, 0}, false, {"feature option=\"Learning -check 0\"", "!Game Over"}},
        {"xboard: option Learning off and on again across a setboard and new",
         "xboard\nprotover 2\noption Learning=0\n" + pawn_ending + "new\noption Learning=1\nforce\n" + fools_mate +
             "result 0-1\nquit\n",
         {0, 1, 0}, true, {}},
        {"xboard: the engine's claim alone is not learned", "xboard\nnew\nforce\n" + fools_mate + "quit\n", {0, 0, 0},
         true, {black_mates}},
        {"xboard: a result twice learns the game once",
         "xboard\nnew\nforce\n" + fools_mate + "result 0-1\nresult 0-1\nquit\n", {0, 1, 0}, true, {"Game Over"}},
        {"console: a mate is learned", fools_mate + "quit\n", {0, 1, 0}, true, {black_mates}},
        {"console: a result typed after the mate does not learn it again", fools_mate + "result 0-1\nquit\n",
         {0, 1, 0}, true, {black_mates, "Game Over"}},
        {"console: the mate taken back and given again is learned once", fools_mate + "undo\nd8h4\nquit\n",
         {0, 1, 0}, true, {}},
        {"console: the engine's own mating move", "sd 2\nf2f3\ne7e5\ng2g4\ngo\nquit\n", {0, 1, 0}, true,
         {"My best move is d8h4"}},
        {"console: a stalemate is learned as a draw", stalemate + "quit\n", {0, 0, 1}, true,
         {"1/2-1/2 {Kivo claims, draw by stalemate}"}},
        {"console: a repetition is learned as a draw", repetition + "quit\n", {0, 0, 1}, true,
         {"1/2-1/2 {Kivo claims, draw by repetition}"}},
        {"console: games left by new and by quit are not learned", "e2e4\ne7e5\nnew\nd2d4\nd7d5\nquit\n", {0, 0, 0},
         true, {}},
        {"console: a setboard game is not learned, the game after new is",
         standard + fools_mate + "new\n" + fools_mate + "quit\n", {0, 1, 0}, true, {}},
        {"console: donotlearn keeps the mate out, dolearn lets the next one in",
         "donotlearn\n" + fools_mate + "new\ndolearn\n" + fools_mate + "quit\n", {0, 1, 0}, true, {}},
        {"console: a result typed in a game still going learns it", "e2e4\ne7e5\nresult 1-0\nquit\n", {1, 0, 0},
         true, {"Game Over"}},
        {"uci: a FEN game is not learned, the startpos game after it is",
         "uci\nposition fen 7k/8/6K1/8/8/8/8/R7 w - - 0 1 moves a1a8\n"
         "position startpos moves f2f3 e7e5 g2g4 d8h4\nquit\n",
         {0, 1, 0}, true, {"option name Learning type check default true"}},
        {"uci after a console setboard learns its games",
         pawn_ending + "uci\nposition startpos moves f2f3 e7e5 g2g4 d8h4\nquit\n", {0, 1, 0}, true,
         {"option name Learning type check default true"}},
    };
    for (const learn_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(learn_file_name);
        const std::string out = run_engine(c.script);
        for (const std::string& line : c.printed) {
            const bool absent = line[0] == '!';
            const std::size_t at = out.find((absent ? line.substr(1) : line) + "\n");
            EXPECT_EQ(at == std::string::npos, absent) << line << "\n" << out;
        }
        EXPECT_EQ(learned_start_results(), c.learned) << out;
        const int games = c.learned.white + c.learned.black + c.learned.draws;
        const std::string stats = learn_stats();
        EXPECT_NE(stats.find(", games " + std::to_string(games) + "\n"), std::string::npos) << stats;
        EXPECT_NE(stats.find(c.learning_on ? "learning on," : "learning off,"), std::string::npos) << stats;
    }
}

TEST_F(Learn, TheEngineLearnsNoStaleSearchesAndNoSetUpGames) {
    // The search after g1f3 leaves results at plies 0 and 1; the next game
    // is played in force mode, so nothing of that search may reach its
    // nodes. Then a set-up game, with learning switched on again, is not
    // learned either; and a merge runs through the command.
    write_text("two.pgn", game("1-0", "1. c4 e5") + game("0-1", "1. c4 c5"));
    const std::string out = run_engine(
        "xboard\nnew\nsd 3\ng1f3\nnew\nforce\ne2e4\ne7e5\nresult 1-0\npr 1\npr 2\n"
        "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\nlearn_on\ne2e4\nresult 1-0\npr 1\n"
        "new\nmerge two.pgn\npr 3\npr 4\nquit\n");
    EXPECT_NE(out.find("move "), std::string::npos) << out;
    const std::string e2e4 = "Record 1 sib 0 chd 2 fs 12 ts 28 t 0 f 0 d 0 s 0 score 10 w 1 l 0 d 0\n";
    const std::size_t first = out.find(e2e4);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(e2e4, first + 1), std::string::npos) << out;
    EXPECT_NE(out.find("Record 2 sib 0 chd 0 fs 52 ts 36 t 15 f 0 d 0 s 0 score -10 w 1 l 0 d 0\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Game = 1  Ply = 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Record 3 sib 0 chd 4 fs 10 ts 26 t 0 f 0 d 0 s 0 score -10 w 1 l 1 d 0\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Record 4 sib 5 chd 0 fs 52 ts 36 t 15 f 0 d 0 s 0 score -10 w 1 l 0 d 0\n"), std::string::npos)
        << out;
}

}  // namespace
