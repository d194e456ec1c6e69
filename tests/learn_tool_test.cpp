// The learn tool's library: the book export checked against Polyglot's own
// book maker and reader, the PGN export read back by pgn-extract, the tree
// statistics, the book shares of show, and the merge of two trees. The tests that need a real
// program skip when it is not installed; CI installs them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make_move.h"
#include "engine_process.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "learn/pgn_merge.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "notation/legal_moves.h"
#include "notation/san.h"
#include "shell/learn_commands.h"
#include "shell/shell.h"
#include "tree/learn_walk.h"
#include "tree/polyglot.h"
#include "tree/tree_export.h"
#include "tree/tree_merge.h"
#include "tree/tree_report.h"
#include "learned_tree.h"
#include "move_text_play.h"
#include "scratch_dir.h"
#include "support.h"

namespace {

using namespace kivo;
namespace fs = std::filesystem;

using kivo_test::back_to_start;
using kivo_test::play_text;
using kivo_test::random_game;

// A Debian program, found on the PATH or in /usr/games; empty when missing.
std::string program(const std::string& name) {
    // The first directory holding an executable of that name wins. An empty result is the sign for
    // the calling test to skip instead of fail.
    for (const char* dir : {"/usr/bin/", "/usr/games/", "/usr/local/bin/"}) {
        const std::string path = dir + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// Returns the raw status of std::system, so callers compare it with 0, which means the command ran
// and exited with 0. Each call overwrites run.log, so its text must be read before the next run.
int run(const std::string& command) { return std::system((command + " >run.log 2>&1").c_str()); }

// Reads the file whole, line ends included, which lets tests compare files byte for byte. A file
// that cannot be opened gives an empty string, not an error.
std::string read_text(const std::string& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The game on the ply stack as PGN move text in Kivo's SAN.
std::string san_line() {
    std::vector<move_bytes> moves;
    // The moves are copied out first, because taking them back empties the stack they are read
    // from. They are then replayed from the start, as each SAN text needs the position before its
    // move.
    for (int i = 0; i < worker.ply; ++i) moves.push_back(game_move(i));
    back_to_start();
    std::string text;
    for (const move_bytes& m : moves) {
        // White's moves get the number: ply 0 gives "1. ", ply 2 gives "2. ". Black's replies
        // follow without one. No result is added here; that is left to the caller.
        if (worker.white_to_move) text += std::to_string(worker.ply / 2 + 1) + ". ";
        text += san_text(m) + " ";
        // The move is made again after its text is written, so on return the whole game is back on
        // the stack and the caller has to take it back.
        make_move(playable_move(m));
    }
    return text;
}

// ---------------------------------------------------------------- trees

// A scratch directory with a fresh learn file and helpers to learn games.
class LearnTool : public kivo_test::learned_tree_test {
protected:
    LearnTool() : learned_tree_test("kivo-learntool") {}

    // Random games written to a PGN file with Kivo's SAN, with random
    // results, then merged into the open learn file by the engine's merge.
    void merge_random_games(const std::string& pgn, int games, int plies, unsigned seed) {
        // The seed fixes both the moves and the results. The result is drawn independently of the
        // play, so all three outcomes occur however short the games are.
        std::mt19937 rng(seed);
        const char* results[] = {"1-0", "0-1", "1/2-1/2"};
        std::ofstream out(pgn);
        for (int g = 0; g < games; ++g) {
            // The game is passed on through the ply stack: random_game leaves it there, san_line
            // turns it into text and puts it back, and back_to_start clears it for the next round.
            random_game(rng, plies);
            const std::string moves = san_line();
            back_to_start();
            const char* result = results[rng() % 3];
            out << "[Event \"random " << g << "\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"" << g
                << "\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"" << result << "\"]\n\n"
                << moves << result << "\n\n";
        }
        // Closing writes out what is still buffered. Without it the merge below could read a file
        // whose last games are missing.
        out.close();
        ASSERT_EQ(merge_pgn(pgn.c_str(), console_merge_report()), merge_status::merged);
        // The merge has to leave the board at the start, because the tests go on from there to
        // read the tree.
        ASSERT_EQ(worker.ply, 0);
    }

};

TEST_F(LearnTool, BookExportHoldsEveryMoveOfPolyglotsOwnBookOfTheSameGames) {
    const std::string polyglot = program("polyglot");
    if (polyglot.empty()) GTEST_SKIP() << "polyglot is not installed (Debian package polyglot)";
    merge_random_games("games.pgn", 300, 40, 17);
    ASSERT_TRUE(walk_learn_tree().clean);
    // The limits are the same as in the call of learned_book_entries below, 20 plies and a minimum
    // of one game. With different limits the two sets of moves could not be equal.
    ASSERT_EQ(run(polyglot + " make-book -pgn games.pgn -bin theirs.bin -max-ply 20 -min-game 1"), 0)
        << read_text("run.log");
    const std::vector<polyglot_entry> ours = learned_book_entries(20, 1);
    ASSERT_TRUE(write_polyglot_book("ours.bin", ours));
    std::vector<polyglot_entry> theirs, read_back;
    ASSERT_TRUE(read_polyglot_book("theirs.bin", theirs));
    ASSERT_TRUE(read_polyglot_book("ours.bin", read_back));
    // The list is equal without being sorted here, so learned_book_entries already returns its
    // entries in the order in which the writer stores them.
    EXPECT_EQ(read_back, ours);
    // Guards against an empty comparison: if Polyglot had read few or none of the games, the
    // checks below would pass without showing anything.
    ASSERT_GT(theirs.size(), 1000u);
    // Position and move together identify an entry. The sets drop weights and order, so a size
    // smaller than the list reveals an entry that was written twice.
    std::set<std::pair<std::uint64_t, std::uint16_t>> our_moves, their_moves;
    for (const polyglot_entry& e : ours) our_moves.insert({e.key, e.move});
    for (const polyglot_entry& e : theirs) their_moves.insert({e.key, e.move});
    EXPECT_EQ(our_moves.size(), ours.size()) << "one entry per position and move";
    // All missing entries are counted, but just the first five are reported one by one, so a broad
    // failure does not flood the log.
    int missing = 0;
    for (const auto& km : their_moves)
        if (!our_moves.count(km) && ++missing <= 5)
            ADD_FAILURE() << std::hex << "polyglot's entry " << km.first << " " << km.second << " is not ours";
    EXPECT_EQ(missing, 0);
    // Both leave out the moves that scored no half point, and count the
    // same games: the same moves, and for the merged games (no search
    // scores) weights in the same proportions within a position.
    EXPECT_EQ(our_moves, their_moves);
    std::map<std::pair<std::uint64_t, std::uint16_t>, int> their_weight;
    for (const polyglot_entry& e : theirs) their_weight[{e.key, e.move}] = e.weight;
    // Writing i + 1 < size instead of i < size - 1 keeps the loop from running on an empty list,
    // where the unsigned subtraction would wrap round.
    for (std::size_t i = 0; i + 1 < ours.size(); ++i) {
        ASSERT_LE(ours[i].key, ours[i + 1].key) << "sorted by key";
        if (ours[i].key != ours[i + 1].key) continue;
        EXPECT_GE(ours[i].weight, ours[i + 1].weight) << "heaviest first";
        const long a = their_weight[{ours[i].key, ours[i].move}], b = their_weight[{ours[i + 1].key, ours[i + 1].move}];
        // Proportions are compared by cross multiplication, which needs no division or rounding.
        // Weights of 16 and 8 against 4 and 2 agree, as 16 * 2 = 8 * 4. The products are taken as
        // long because two 16 bit weights can exceed an int.
        EXPECT_EQ(long{ours[i].weight} * b, long{ours[i + 1].weight} * a);
    }
    // Polyglot's reader takes the book: lines for both colours from the start.
    ASSERT_EQ(run(polyglot + " info-book -bin ours.bin"), 0);
    const std::string info = read_text("run.log");
    EXPECT_NE(info.find("Lines for white"), std::string::npos) << info;
    // The label alone would also be found with a count of zero, so the line with a zero count is
    // ruled out separately.
    EXPECT_EQ(info.find("Lines for white                :        0"), std::string::npos) << info;
    ASSERT_EQ(run(polyglot + " dump-book -bin ours.bin -color white -out white.txt"), 0);
    EXPECT_NE(read_text("white.txt").find("1: 1. "), std::string::npos) << read_text("white.txt");
}

TEST_F(LearnTool, BookWeightsFollowResultsAndScoresAndHonourTheLimits) {
    // 1. e4: a win and a loss; 1. d4: one draw searched at +400 (factor
    // 2 / (1 + 1/10)); 1. c4: a loss only; 1. Nf3 two wins.
    learn("e2e4 e7e5", 1);
    learn("e2e4 c7c5 g1f3", 2);
    learn("d2d4 d7d5", 3, 6, 400);
    learn("c2c4", 2);
    learn("g1f3", 1);
    learn("g1f3", 1);
    const std::uint64_t start = polyglot_key();
    auto weights = [](const std::vector<polyglot_entry>& book, std::uint64_t key) {
        std::map<std::string, int> w;
        for (const polyglot_entry& e : book) {
            if (e.key != key) continue;
            const int from = e.move >> 6 & 63, to = e.move & 63;
            const std::string text{char('a' + (from & 7)), char('1' + (from >> 3)), char('a' + (to & 7)), char('1' + (to >> 3))};
            w[text] = e.weight;
        }
        return w;
    };
    // d4's node holds a search at depth 6 scoring +400 for white.
    learn_rec r;
    std::int32_t last = 0;
    const std::int32_t d4_node = find_sibling(1, parse_move_text("d2d4"), last);
    ASSERT_TRUE(read_learn_rec(d4_node, r));
    EXPECT_EQ(r.depth, 6);
    r.score = 400;
    ASSERT_TRUE(write_learn_rec(d4_node, r));
    const double d4 = 1 * 2.0 / (1.0 + 0.1);
    const std::map<std::string, int> expected = {
        {"e2e4", 2 * 8}, {"d2d4", static_cast<int>(std::lround(d4 * 8))}, {"g1f3", 4 * 8}};
    const std::vector<polyglot_entry> book = learned_book_entries(240, 1);
    EXPECT_EQ(weights(book, start), expected);
    // --min-games 2 keeps only the moves played twice; --max-ply 1 only
    // the first moves.
    EXPECT_EQ(weights(learned_book_entries(240, 2), start), (std::map<std::string, int>{{"e2e4", 16}, {"g1f3", 32}}));
    std::set<std::uint64_t> keys;
    for (const polyglot_entry& e : learned_book_entries(1, 1)) keys.insert(e.key);
    EXPECT_EQ(keys, std::set<std::uint64_t>{start});
    EXPECT_TRUE(learned_book_entries(0, 1).empty());
    // After 1. e4: black's e5 lost and c5 won.
    play_text("e2e4");
    const std::uint64_t after_e4 = polyglot_key();
    back_to_start();
    EXPECT_EQ(weights(book, after_e4), (std::map<std::string, int>{{"c7c5", 16}}));
}

// Weights held to the entry's 16 bits: the heaviest move of a position at
// 65535 however many games it won, a far lighter one that scored at 1, not
// rounded away to 0.
TEST_F(LearnTool, BookWeightsSaturateAtTheirSixteenBits) {
    learn("e2e4", 1);
    learn("d2d4", 1);
    struct weight_case {
        std::int32_t e4_wins;
        std::uint16_t e4_weight, d4_weight;
    };
    for (const weight_case c : {weight_case{INT32_MAX, 65535, 1}, {100000, 65535, 1}, {4096, 65535, 16}, {3, 48, 16}}) {
        learn_rec r;
        ASSERT_TRUE(read_learn_rec(1, r));
        r.white_wins = c.e4_wins;
        ASSERT_TRUE(write_learn_rec(1, r));
        std::map<int, std::uint16_t> weight;
        for (const polyglot_entry& e : learned_book_entries(1, 1)) weight[e.move >> 6 & 63] = e.weight;
        EXPECT_EQ(weight[12], c.e4_weight) << c.e4_wins;
        EXPECT_EQ(weight[11], c.d4_weight) << c.e4_wins;
    }
}

TEST_F(LearnTool, TranspositionsAddUpInOneBookEntry) {
    learn("g1f3 g8f6 b1c3 b8c6", 1);
    learn("b1c3 g8f6 g1f3 b8c6", 1);
    play_text("g1f3 g8f6 b1c3");
    const std::uint64_t key = polyglot_key();
    const std::uint16_t nc6 = polyglot_move(parse_move_text("b8c6"));
    back_to_start();
    int found = 0;
    for (const polyglot_entry& e : learned_book_entries(240, 1)) {
        if (e.key != key) continue;
        ++found;
        EXPECT_EQ(e.move, nc6);
    }
    EXPECT_EQ(found, 0) << "black lost both games: no entry";
    learn("b1c3 g8f6 g1f3 b8c6", 2);
    found = 0;
    // three games, no node of which holds more than two
    for (const polyglot_entry& e : learned_book_entries(240, 3)) found += e.key == key && e.move == nc6;
    EXPECT_EQ(found, 1) << "the games of both move orders in one entry";
}

// The lines from the start to each leaf of the tree, in coordinates.
void tree_lines(std::int32_t first, std::vector<std::string>& line, std::set<std::string>& out, int max_ply) {
    // Each call has its own record, so r.sibling is still valid after the recursion into the
    // children has returned. A link of 0 ends a list of siblings and marks a node without replies.
    learn_rec r;
    for (std::int32_t n = first; n != 0; n = r.sibling) {
        EXPECT_TRUE(read_learn_rec(n, r));
        line.push_back(coordinate_text(r.move));
        // A line is also cut when it reaches max_ply, as the export does. The node there counts as
        // a leaf even if the tree goes on below it.
        if (r.child == 0 || static_cast<int>(line.size()) == max_ply) {
            std::string text;
            for (const std::string& m : line) text += (text.empty() ? "" : " ") + m;
            out.insert(text);
        } else {
            tree_lines(r.child, line, out, max_ply);
        }
        // Takes the move off again, so the shared line holds just the moves leading to this list
        // of siblings when the next one is added.
        line.pop_back();
    }
}

TEST_F(LearnTool, PgnExportIsReadBackByPgnExtractLineForLine) {
    const std::string extract = program("pgn-extract");
    if (extract.empty()) GTEST_SKIP() << "pgn-extract is not installed (Debian package pgn-extract)";
    // The four fixed games make sure of castling on both wings by both sides, an en passant
    // capture, and branches at different depths. Random games alone might lack some of these.
    learn("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 d2d3 e8g8", 1);
    learn("d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8", 2);
    learn("e2e4 a7a6 e4e5 d7d5 e5d6 c7d6", 3);
    learn("e2e4 e7e5 g1f3 g8f6", 3);
    merge_random_games("games.pgn", 60, 30, 23);
    // The first limit lies far above the longest game of 30 plies and exports the whole tree. The
    // second cuts lines in the middle, after a move by White.
    for (const int max_ply : {240, 7}) {
        std::FILE* f = std::fopen("tree.pgn", "w");
        ASSERT_NE(f, nullptr);
        const std::int64_t written = write_learned_pgn(f, max_ply);
        std::fclose(f);
        ASSERT_GT(written, 0);
        // The export plays through the tree on the shared board and has to return to the start, or
        // the second round would begin in the wrong position.
        EXPECT_EQ(worker.ply, 0);
        // Splitting the variations gives each line of the tree as a game of its own, and the large
        // width keeps such a game on one text line, which the loop below relies on.
        ASSERT_EQ(run(extract + " --splitvariants -Wlalg -s --notags --noresults -w 1000 tree.pgn -otree_lines.txt"), 0)
            << read_text("run.log");
        std::set<std::string> read;
        std::istringstream in(read_text("tree_lines.txt"));
        std::string text;
        while (std::getline(in, text)) {
            std::istringstream words(text);
            std::string w, line;
            while (words >> w) {
                // Move numbers and the closing star are dropped, and check and mate signs are
                // stripped below, which leaves the bare coordinates that tree_lines writes.
                if (w.back() == '.' || w == "*") continue;
                while (w.back() == '+' || w.back() == '#') w.pop_back();
                // The cast to unsigned char is needed because tolower is undefined for negative
                // values other than EOF, and plain char may be signed.
                for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                line += (line.empty() ? "" : " ") + w;
            }
            if (!line.empty()) read.insert(line);
        }
        std::set<std::string> tree;
        std::vector<std::string> line;
        tree_lines(1, line, tree, max_ply);
        // Sets are compared because the order of the lines is of no interest. A lost line, an
        // extra one or a single wrong move makes them differ.
        EXPECT_EQ(read, tree) << "max ply " << max_ply;
        // Leaving out the first letter finds both Error and error in the messages of the program.
        EXPECT_EQ(read_text("run.log").find("rror"), std::string::npos) << read_text("run.log");
    }
}

TEST_F(LearnTool, StatisticsCountNodesGamesLengthsAndSwitches) {
    learn("e2e4 e7e5 g1f3 b8c6", 1);        // ends at ply 4
    // The first game ends inside this one. The node at ply 4 then has two games and its child one,
    // so a game that ended in the middle of a longer line must still be counted.
    learn("e2e4 e7e5 g1f3 b8c6 f1c4", 2);   // goes one ply further: 5
    learn("d2d4", 3);                        // 1
    std::string longer;
    // Knights go out and back, which gives a legal line of any length: six rounds of four plies
    // make 24. Repeated positions get nodes of their own, as the tree follows moves and not
    // positions.
    for (int i = 0; i < 6; ++i) longer += "g1f3 g8f6 f3g1 f6g8 ";
    learn(longer, 1);                        // 24 plies
    set_book(0);
    const learn_tree_stats s = learn_tree_statistics();
    EXPECT_EQ(s.games, 4);
    EXPECT_EQ(s.nodes, 5 + 1 + 24);
    EXPECT_EQ(s.depth, 24);
    EXPECT_EQ(s.records, learn_block_records);
    EXPECT_EQ(s.file_bytes, std::int64_t{learn_block_records} * learn_rec_bytes);
    EXPECT_EQ(s.handed_out, s.nodes - 1);  // record 1 comes with the file
    // Two records are not available: record 0, whose number means no link, and record 1, which
    // comes with the file. With 29 handed out and a block of 10000, 9969 remain free.
    EXPECT_EQ(s.free_records, learn_block_records - 2 - s.handed_out);
    EXPECT_TRUE(s.learning_on);
    EXPECT_FALSE(s.book_on);
    std::int64_t expected[length_bins] = {};
    // The bins are ten plies wide and start at 1: lengths 1 to 10 fall into bin 0, and 24 falls
    // into bin 2, which covers 21 to 30.
    expected[0] = 3;  // 4, 5 and 1 plies
    expected[2] = 1;  // 24 plies
    for (int i = 0; i < length_bins; ++i) EXPECT_EQ(s.by_length[i], expected[i]) << "bin " << i;
}

// The book's verdicts on the moves of the start position.
std::map<std::string, std::pair<bool, double>> book_verdicts(double& none) {
    bool found = false;
    std::map<std::string, std::pair<bool, double>> out;
    for (const learned_move& m : learned_moves_here(found, none, 4000))
        out[m.coordinates] = {m.book_possible, m.book_share};
    EXPECT_TRUE(found);
    return out;
}

TEST_F(LearnTool, ShowReportsWhatTheBooksOwnChoiceMakesOfEachMove) {
    // 100 games of 1. e4 (lg 6) then 3 of 1. d4 (lg 1): d4 is never scored
    // against e4, however it did.
    // 45 wins in 100: 45 + 6 + a draw beats white's bar of 55 from a draw of 5 up.
    for (int i = 0; i < 45; ++i) learn("e2e4", 1);
    for (int i = 0; i < 55; ++i) learn("e2e4", 2);
    for (int i = 0; i < 3; ++i) learn("d2d4", 1);
    double none = 0;
    auto v = book_verdicts(none);
    EXPECT_TRUE(v["e2e4"].first);
    EXPECT_NEAR(v["e2e4"].second, 0.5, 0.05);
    EXPECT_FALSE(v["d2d4"].first);
    EXPECT_EQ(v["d2d4"].second, 0);
    EXPECT_NEAR(none, 0.5, 0.05);
    // A marked move is chosen over every unmarked one, whatever its results.
    learn_rec r;
    ASSERT_TRUE(read_learn_rec(1, r));
    const std::int32_t d4 = r.sibling;
    ASSERT_TRUE(read_learn_rec(d4, r));
    r.mark = 1;
    r.white_wins = 0;
    r.black_wins = 3;
    ASSERT_TRUE(write_learn_rec(d4, r));
    v = book_verdicts(none);
    EXPECT_EQ(v["d2d4"], std::make_pair(true, 1.0));
    EXPECT_FALSE(v["e2e4"].first);
    EXPECT_EQ(none, 0);
    // Following the line: after 1. e4 nothing was learned; off the tree
    // there is no list.
    play_text("e2e4");
    bool found = true;
    EXPECT_TRUE(learned_moves_here(found, none).empty());
    back_to_start();
    play_text("a2a3");
    EXPECT_TRUE(learned_moves_here(found, none).empty());
    EXPECT_FALSE(found);
    back_to_start();
    EXPECT_EQ(opening_book.draw, &std::rand) << "the book's own generator is put back";
}

// ---------------------------------------------------------------- merge

// Damages a closed learn file: the reply list of its record 1 (e2e4) points
// outside the file.
void damage_first_reply(const char* path) {
    learn_file.fd = open(path, O_RDWR);
    refresh_learn_size();
    learn_rec r;
    ASSERT_TRUE(read_learn_rec(1, r));
    r.child = learn_file.records + 5;
    ASSERT_TRUE(write_learn_rec(1, r));
    close_learn_file();
}

// No file of the working directory is a temporary one left behind.
void expect_no_temporary_files() {
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path() << " left behind";
}

// Every node of a tree by the line of moves that leads to it.
using tree_dump = std::map<std::vector<int>, learn_rec>;

// Walks siblings in the loop and children by recursion, storing each node under the complete line
// that leads to it. The number of a record plays no part, so trees that store the same moves in a
// different order give equal dumps.
void dump_tree(std::int32_t first, std::vector<int>& line, tree_dump& out) {
    learn_rec r;
    for (std::int32_t n = first; n != 0; n = r.sibling) {
        ASSERT_TRUE(read_learn_rec(n, r));
        // Origin and target are packed into one number per move. The promotion piece is not part
        // of it, which is enough here because the games of the merge test contain no promotions.
        line.push_back(r.move.from * 64 + r.move.to);
        learn_rec kept = r;
        // The links are cleared because they are record numbers, which may differ between two
        // files that hold the same tree.
        kept.sibling = kept.child = 0;
        out[line] = kept;
        if (r.child != 0) dump_tree(r.child, line, out);
        line.pop_back();
    }
}

tree_dump dump_file(const std::string& path) {
    close_learn_file();
    learn_file.fd = open(path.c_str(), O_RDONLY);
    refresh_learn_size();
    tree_dump out;
    std::vector<int> line;
    if (learn_file.fd >= 0) dump_tree(1, line, out);
    close_learn_file();
    return out;
}

bool same_record(const learn_rec& a, const learn_rec& b) {
    // Compares what a node has learned and leaves out the sibling and child links, which depend on
    // where the records happen to lie.
    return a.move == b.move && a.depth == b.depth && a.mark == b.mark && a.score == b.score &&
           a.white_wins == b.white_wins && a.black_wins == b.black_wins && a.draws == b.draws;
}

TEST_F(LearnTool, MergeAddsCountsKeepsTheDeeperScoreAndLeavesItsInputsAlone) {
    // A: games at search depth 4, some marked; B: overlapping games at
    // depth 6 and some of depth 2, new lines, and a longer tree.
    learn("e2e4 e7e5 g1f3", 1, 4, 30);
    learn("e2e4 c7c5", 2, 4, -20);
    learn_file.book_enabled = 2;
    learn("d2d4 d7d5 c2c4", 1, 4, 15);
    learn_file.book_enabled = 1;
    merge_random_games("a.pgn", 40, 30, 31);
    close_learn_file();
    fs::rename(learn_file_name, "A.dat");
    open_learn_file();
    learn("e2e4 e7e5 g1f3 b8c6", 3, 6, 5);
    learn("e2e4 c7c5", 1, 2, 70);
    learn("c2c4 e7e5", 2, 6, -40);
    merge_random_games("b.pgn", 40, 30, 37);
    close_learn_file();
    fs::rename(learn_file_name, "B.dat");
    const std::string a_bytes = read_text("A.dat"), b_bytes = read_text("B.dat");
    const tree_dump a = dump_file("A.dat"), b = dump_file("B.dat");

    new_game();
    const tree_merge_result r = merge_learn_trees("A.dat", "B.dat", "OUT.dat");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read_text("A.dat"), a_bytes);
    EXPECT_EQ(read_text("B.dat"), b_bytes);
    EXPECT_EQ(learn_file.fd, -1);

    tree_dump expected = a;
    std::int64_t joined = 0;
    for (const auto& [line, rb] : b) {
        auto it = expected.find(line);
        if (it == expected.end()) {
            expected[line] = rb;
            continue;
        }
        ++joined;
        learn_rec& t = it->second;
        t.white_wins += rb.white_wins;
        t.black_wins += rb.black_wins;
        t.draws += rb.draws;
        if (rb.depth > t.depth) {
            t.depth = rb.depth;
            t.score = rb.score;
        }
        t.mark = std::max(t.mark, rb.mark);
    }
    EXPECT_EQ(r.joined, joined);
    EXPECT_EQ(r.added, static_cast<std::int64_t>(b.size()) - joined);
    EXPECT_GT(r.added, 100);
    const tree_dump out = dump_file("OUT.dat");
    ASSERT_EQ(out.size(), expected.size());
    for (const auto& [line, rec] : expected) {
        auto it = out.find(line);
        ASSERT_NE(it, out.end());
        EXPECT_TRUE(same_record(it->second, rec)) << "node at ply " << line.size();
    }
    // The output is a sound learn file: it walks clean, keeps A's switches,
    // and the engine opens it and goes on learning into it.
    close_learn_file();
    learn_file.fd = open("OUT.dat", O_RDONLY);
    new_game();
    const learn_walk_result w = walk_learn_tree();
    EXPECT_TRUE(w.clean) << w.fault;
    close_learn_file();
    std::error_code ec;
    EXPECT_EQ(fs::file_size("OUT.dat") % (learn_block_records * learn_rec_bytes), 0u);
    fs::rename("OUT.dat", learn_file_name, ec);
    ASSERT_FALSE(ec);
    open_learn_file();
    learn("h2h4 h7h5", 1);
    EXPECT_TRUE(walk_learn_tree().clean);
}

TEST_F(LearnTool, MergeRefusesMissingDamagedOrOverwrittenInputs) {
    learn("e2e4 e7e5", 1);
    close_learn_file();
    fs::copy_file(learn_file_name, "A.dat");
    fs::copy_file(learn_file_name, "B.dat");
    damage_first_reply("B.dat");
    const std::string b_bytes = read_text("B.dat");
    struct { const char* a; const char* b; const char* out; const char* error; } cases[] = {
        {"missing.dat", "A.dat", "OUT.dat", "cannot open missing.dat"},
        {"A.dat", "B.dat", "OUT.dat", "B.dat: the tree does not walk clean"},
        {"A.dat", learn_file_name, "A.dat", "the output A.dat is one of the inputs"},
        {"A.dat", learn_file_name, learn_file_name, "is one of the inputs"},
    };
    for (const auto& c : cases) {
        new_game();
        const tree_merge_result m = merge_learn_trees(c.a, c.b, c.out);
        EXPECT_FALSE(m.ok) << c.error;
        EXPECT_NE(m.error.find(c.error), std::string::npos) << m.error;
        EXPECT_FALSE(fs::exists("OUT.dat"));
    }
    EXPECT_EQ(read_text("B.dat"), b_bytes);
    expect_no_temporary_files();
}

}  // namespace

// ---------------------------------------------------------------- the binary

namespace {

struct tool_run {
    int status;
    std::string out;
};

tool_run learn_tool(const std::string& args, const char* binary = KIVO_LEARN_BINARY) {
    const int rc = std::system((std::string(binary) + " " + args + " >tool.out 2>&1").c_str());
    // Gives the exit status of the program, or -1 if it did not end by exiting, for example after
    // a signal. Both output streams go to the same file, so out holds error messages too.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_text("tool.out")};
}

// The score column of a show line of the move given in coordinates.
std::optional<int> shown_score(const std::string& out, const std::string& coordinates) {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string san, coord;
        int score = 0;
        // Legends and headings drop out by themselves: a line counts only if its third word is a
        // number and its second the wanted move. If no line fits, the caller gets nullopt, which
        // differs from a score of 0.
        if (words >> san >> coord >> score && coord == coordinates) return score;
    }
    return std::nullopt;
}

// The learned score of a move (coordinates) that kivo-learn show lists in
// the file after the moves given.
std::optional<int> shown_learned_score(const std::string& file, const std::string& moves, const std::string& move) {
    return shown_score(learn_tool("show " + file + " " + moves).out, move);
}

TEST_F(LearnTool, ShowGivesScoresAndResultsForTheSideToMoveWithALegend) {
    // Searched games: every ply keeps the score of its own mover, as the
    // think driver leaves it. White wins with 1. e4 (White saw +150) and
    // loses with 1. d4 (White saw -90); Black's 1... e5 lost (-150 for
    // Black), 1... d5 won (+90 for Black).
    const auto game = [&](const char* moves, std::initializer_list<int> scores, int code) {
        std::istringstream in(moves);
        std::string text;
        auto score = scores.begin();
        while (in >> text) {
            const move_bytes m = parse_move_text(text);
            ASSERT_NE(m.type, t_empty) << text;
            worker.cur_ply->result_depth = 6;
            worker.cur_ply->result_score = static_cast<std::int16_t>(*score++);
            make_move(m);
        }
        learn_pgn_result(code);
        back_to_start();
    };
    for (int i = 0; i < 3; ++i) {
        game("e2e4 e7e5", {150, -150}, 1);
        game("d2d4 d7d5", {-90, 90}, 2);
    }
    // The file is closed before the separate program opens it by name.
    close_learn_file();
    // An empty good or bad means that there is no such move to check. After 1. d4 the reply d5
    // shows three wins, though White lost those games: the counts change sides with the mover.
    struct {
        const char* moves;
        const char* good;  // the side to move's better move: score above 0
        const char* bad;   // and the worse: below 0
        const char* side;
        const char* counts;  // won, drawn, lost of the good move
    } cases[] = {
        {"", "e2e4", "d2d4", "White", "      3       0       0"},
        {"e4", "", "e7e5", "Black", ""},
        {"d4", "d7d5", "", "Black", "      3       0       0"},
    };
    for (const auto& c : cases) {
        const tool_run show = learn_tool(std::string("show learn.dat ") + c.moves);
        ASSERT_EQ(show.status, 0) << show.out;
        if (*c.good) {
            const std::optional<int> score = shown_score(show.out, c.good);
            ASSERT_TRUE(score) << c.good << "\n" << show.out;
            EXPECT_GT(*score, 0) << c.good << "\n" << show.out;
            EXPECT_NE(show.out.find(c.counts), std::string::npos) << show.out;
        }
        if (*c.bad) {
            const std::optional<int> score = shown_score(show.out, c.bad);
            ASSERT_TRUE(score) << c.bad << "\n" << show.out;
            EXPECT_LT(*score, 0) << c.bad << "\n" << show.out;
        }
        const std::string side = c.side;
        for (const std::string& line :
             {"score: learned centipawns for " + side + ", the side to move (above 0 is good for " + side + ")",
              "won, drawn, lost: games through the move, counted for " + side,
              std::string("mark 1: a preferred book move, played before any unmarked one"),
              std::string("book: how often the book plays the move here")})
            EXPECT_NE(show.out.find(line), std::string::npos) << line << "\n" << show.out;
    }
}

TEST(BookShareSentence, SaysPlainlyHowOftenTheSearchDecides) {
    // Exactly 0 and exactly 1 have sentences of their own. Values close to them must not look the
    // same through rounding: 0.0004 would print as 0.0% and 0.9996 as 100.0%, so they are worded
    // as less than and more than.
    struct { double none; bool off; const char* text; } cases[] = {
        {0, false, "The book always plays one of these moves here.\n"},
        {0.125, false, "Here the book finds no move to play in 12.5% of its choices (the search decides).\n"},
        {0.0004, false, "Here the book finds no move to play in less than 0.1% of its choices (the search decides).\n"},
        {0.9996, false, "Here the book finds no move to play in more than 99.9% of its choices (the search decides).\n"},
        {1, false, "The book plays none of these moves here: the search decides.\n"},
        {0.5, true,
         "Here the book finds no move to play in 50.0% of its choices (the search decides).\n"
         "The book is switched off in this file, so the search decides every move while it stays off.\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(book_share_sentence(c.none, c.off), c.text) << c.none;
}

TEST_F(LearnTool, ShowWordsTheBooksShareForAlwaysSometimesAndNever) {
    // 1. e4 won three times: the book always plays it. After it Black only
    // lost: no move for Black. 45 wins and 55 losses of 1. Nf3 with three
    // of 1. c4 after it: about half the time the book plays nothing.
    for (int i = 0; i < 3; ++i) learn("e2e4 e7e5", 1);
    close_learn_file();
    // The tree is renamed, not copied, so the open_learn_file below starts again with an empty
    // learn.dat for the second set of games.
    fs::rename(learn_file_name, "always.dat");
    new_game();
    open_learn_file();
    for (int i = 0; i < 45; ++i) learn("g1f3", 1);
    for (int i = 0; i < 55; ++i) learn("g1f3", 2);
    for (int i = 0; i < 3; ++i) learn("c2c4", 1);
    close_learn_file();
    struct { const char* args; const char* sentence; } cases[] = {
        {"always.dat", "\nThe book always plays one of these moves here.\n"},
        {"always.dat e4", "\nThe book plays none of these moves here: the search decides.\n"},
        {"learn.dat", "\nHere the book finds no move to play in "},
    };
    for (const auto& c : cases) {
        const tool_run show = learn_tool(std::string("show ") + c.args);
        ASSERT_EQ(show.status, 0) << show.out;
        const std::size_t at = show.out.find(c.sentence);
        ASSERT_NE(at, std::string::npos) << c.args << "\n" << show.out;
        EXPECT_EQ(show.out.find("The book plays no move here in"), std::string::npos) << show.out;
        // Only the sentence that begins with Here ends in front of a number. atof starts reading
        // directly behind the matched text and stops at the percent sign.
        if (std::strstr(c.sentence, "Here")) {
            const double share = std::atof(show.out.c_str() + at + std::strlen(c.sentence));
            EXPECT_NEAR(share, 50, 5) << show.out;
            EXPECT_NE(show.out.find("% of its choices (the search decides).\n", at), std::string::npos) << show.out;
        }
    }
    // Switched off in the file: the shares stand, and the line says so.
    new_game();
    open_learn_file();
    // The switch is stored in the learn file, which is how the separate program run below gets to
    // know of it.
    set_book(0);
    close_learn_file();
    const tool_run off = learn_tool("show learn.dat");
    EXPECT_NE(off.out.find("\nThe book is switched off in this file, so the search decides every move while it stays off.\n"),
              std::string::npos) << off.out;
}

TEST_F(LearnTool, TheCommandLineAnswersEverySubcommand) {
    learn("e2e4 e7e5 g1f3", 1);
    learn("e2e4 e7e5 g1f3", 1);
    learn("e2e4 c7c5", 3);
    learn("d2d4 d7d5", 2);
    close_learn_file();
    // check: the counts and "clean"
    const tool_run check = learn_tool("check learn.dat");
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "learn.dat: records 10000, nodes 6, depth 3, games 4\nclean\n");
    // show: the position and one line per learned move
    const tool_run show = learn_tool("show learn.dat e2e4 e5");
    EXPECT_EQ(show.status, 0) << show.out;
    EXPECT_NE(show.out.find("Position: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2\n"),
              std::string::npos) << show.out;
    EXPECT_NE(show.out.find("\nNf3      g1f3  "), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("      2       0       0    0 always\n"), std::string::npos) << show.out;
    EXPECT_EQ(learn_tool("show learn.dat e2e5").status, 2);
    // stats, exports and merge
    const tool_run stats = learn_tool("stats learn.dat");
    EXPECT_EQ(stats.status, 0);
    EXPECT_NE(stats.out.find("nodes 6, marked 0, depth 3, games 4\n"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("    1-10          4 ####"), std::string::npos) << stats.out;
    const tool_run book = learn_tool("export learn.dat out.bin --max-ply 2 --min-games 2");
    EXPECT_EQ(book.status, 0) << book.out;
    std::vector<polyglot_entry> entries;
    ASSERT_TRUE(read_polyglot_book("out.bin", entries));
    EXPECT_EQ(book.out, "out.bin: " + std::to_string(entries.size()) + " entries\n");
    EXPECT_EQ(entries.size(), 1u);  // e4, 2.5 of 3 points; e5 lost twice, c5 drew once, d4 lost
    EXPECT_EQ(learn_tool("export learn.dat out.pgn --max-ply 2").out, "out.pgn: 5 moves\n");
    EXPECT_NE(read_text("out.pgn").find("\n1. e4 (1. d4 d5) 1... e5 (1... c5) *\n"), std::string::npos)
        << read_text("out.pgn");
    const tool_run merged = learn_tool("merge learn.dat learn.dat both.dat");
    EXPECT_EQ(merged.status, 0) << merged.out;
    EXPECT_NE(merged.out.find("both.dat: records 10000, nodes 6, depth 3, games 8\nclean\n"), std::string::npos)
        << merged.out;
    // wrong use
    for (const char* args : {"", "nothing learn.dat", "export learn.dat out.txt", "export learn.dat out.pgn --min-games 2",
                             "export learn.dat out.bin --max-ply", "merge learn.dat learn.dat"})
        EXPECT_EQ(learn_tool(args).status, 2) << args;
    EXPECT_NE(learn_tool("merge learn.dat missing.dat x.dat").status, 0);
    EXPECT_NE(learn_tool("stats missing.dat").status, 0);
}

// ---------------------------------------------------------------- wrapped mate scores

// Learn files written by Kivo before learned scores were held to +-8000 as
// whole numbers, when a mate score plus the result's pull went through 16
// bits first, and by the fixed Kivo from the same games. Each fixture holds
// the records up to the header's first free one; the rest of the file's one
// block is the free chain, each record naming the next. Made with kivo
// built at each version in a fresh folder:
// - learn_f3_mate_wrapped.head, at the console: f2f3, go (Kivo played
//   e7e5), g2g4 (Kivo mated with Qh4#), quit;
// - learn_f3_mate_wrapped_mode1.head, the same game learned by the learning
//   mode 1 an earlier Kivo had ("*learning_mode 1" in kivo.per), given as
//   force, f2f3, e7e5, g2g4, go;
// - learn_wrapped_mates.head and learn_sound_mates.head, Kivo playing
//   itself at the console at sd 3, three games from two-move openings with
//   go at every move; the first ends in a mate found ten plies before it.
void write_fixture(const std::string& head, const std::string& out) {
    std::string bytes = read_text(std::string(KIVO_TEST_DATA) + "/" + head);
    ASSERT_EQ(bytes.size() % learn_rec_bytes, 0u) << head;
    for (std::size_t n = bytes.size() / learn_rec_bytes; n < learn_block_records; ++n) {
        std::string rec(learn_rec_bytes, '\0');
        const std::uint32_t next = n + 1 < learn_block_records ? static_cast<std::uint32_t>(n + 1) : 0;
        for (int b = 0; b < 4; ++b) rec[static_cast<std::size_t>(b)] = static_cast<char>(next >> (8 * b));
        bytes += rec;
    }
    std::ofstream(out, std::ios::binary) << bytes;
}

TEST_F(LearnTool, CheckNamesTheWrappedMateScoresOfAnOlderFile) {
    close_learn_file();
    // The learning mode 1 of an earlier Kivo weighed the wrapped score
    // against the game's result.
    struct check_case {
        const char* head;
        int score;  // of the mating move, for Black
    };
    for (const check_case& c : {check_case{"learn_f3_mate_wrapped.head", -8000}, {"learn_f3_mate_wrapped_mode1.head", -7438}}) {
        SCOPED_TRACE(c.head);
        write_fixture(c.head, "old.dat");
        const tool_run check = learn_tool("check old.dat");
        EXPECT_EQ(check.status, 3);
        EXPECT_EQ(check.out,
                  "old.dat: records 10000, nodes 5, depth 4, games 1\n"
                  "2 records hold a mate score wrapped to the wrong sign by an older Kivo (links and moves are sound):\n"
                  "  record 5, ply 4: d8h4 after f2f3 e7e5 g2g4: score " + std::to_string(c.score) +
                      " for its mover, who won 1 and lost 0 of its games\n"
                      "  record 4, ply 3: g2g4 after f2f3 e7e5: score " + std::to_string(-c.score) +
                      " for its mover, who won 0 and lost 1 of its games\n"
                      "repair them with: kivo-learn repair-mates old.dat\n");
        const tool_run repair = learn_tool("repair-mates old.dat new.dat");
        EXPECT_EQ(repair.status, 0) << repair.out;
        EXPECT_EQ(shown_learned_score("new.dat", "f2f3 e7e5 g2g4", "d8h4"), -c.score);
        EXPECT_EQ(shown_learned_score("new.dat", "f2f3 e7e5", "g2g4"), c.score);
    }
}

// The repair gives the wrapped records the sign of their games and changes
// nothing else: the older file becomes, byte for byte, the file the fixed
// Kivo wrote from the same games, in place (after a backup) or into a new
// file; a sound file stays as it is.
TEST_F(LearnTool, RepairMatesGivesAnOlderFileTheScoresOfTheFixedOne) {
    close_learn_file();
    write_fixture("learn_wrapped_mates.head", "old.dat");
    write_fixture("learn_sound_mates.head", "sound.dat");
    const std::string old_bytes = read_text("old.dat"), sound_bytes = read_text("sound.dat");
    ASSERT_NE(old_bytes, sound_bytes);
    const tool_run check = learn_tool("check old.dat");
    EXPECT_EQ(check.status, 3) << check.out;
    EXPECT_NE(check.out.find("\n10 records hold a mate score wrapped to the wrong sign"), std::string::npos) << check.out;
    EXPECT_EQ(learn_tool("check sound.dat").out, "sound.dat: records 10000, nodes 469, depth 162, games 3\nclean\n");

    struct repair_case {
        const char* input;
        const char* args;    // after the command word
        const char* result;  // the file holding the repair
        const char* backup;  // the backup it leaves, or null
        const char* says;
    };
    const repair_case cases[] = {
        {"old.dat", "old.dat new.dat", "new.dat", nullptr, "repaired 10 records in new.dat\n"},
        {"old.dat", "old.dat", "old.dat", "old.dat.bak",
         "repaired 10 records in old.dat; the file as it was is kept as old.dat.bak\n"},
        {"sound.dat", "sound.dat", "sound.dat", nullptr, "no wrapped mate scores: sound.dat is unchanged\n"},
        {"sound.dat", "sound.dat copy.dat", "copy.dat", nullptr,
         "no wrapped mate scores: sound.dat is unchanged, copied to copy.dat\n"},
    };
    for (const repair_case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string before = read_text(c.input);
        const tool_run repair = learn_tool(std::string("repair-mates ") + c.args);
        EXPECT_EQ(repair.status, 0) << repair.out;
        EXPECT_NE(repair.out.find(c.says), std::string::npos) << repair.out;
        EXPECT_NE(repair.out.find(std::string(c.result) + ": records 10000, nodes 469, depth 162, games 3\nclean\n"),
                  std::string::npos) << repair.out;
        EXPECT_TRUE(read_text(c.result) == sound_bytes) << c.result;
        if (c.backup) {
            EXPECT_TRUE(read_text(c.backup) == old_bytes);
        } else {
            EXPECT_FALSE(fs::exists(std::string(c.input) + ".bak"));
        }
        if (std::strcmp(c.result, c.input) != 0) {
            EXPECT_TRUE(read_text(c.input) == before) << "the input changed";
        }
    }
    // Each repaired record is listed with its old and new score.
    write_fixture("learn_f3_mate_wrapped.head", "f3.dat");
    EXPECT_NE(learn_tool("repair-mates f3.dat f3-new.dat")
                  .out.find("record 5, ply 4, d8h4: score -8000 -> 8000\nrecord 4, ply 3, g2g4: score 8000 -> -8000\n"),
              std::string::npos);
    expect_no_temporary_files();
}

TEST_F(LearnTool, RepairMatesRefusesToOverwriteItsBackupOrInputAndADamagedTree) {
    close_learn_file();
    write_fixture("learn_f3_mate_wrapped.head", "old.dat");
    const std::string old_bytes = read_text("old.dat");
    std::ofstream("old.dat.bak") << "an earlier backup";
    write_fixture("learn_f3_mate_wrapped.head", "damaged.dat");
    damage_first_reply("damaged.dat");
    const std::string damaged_bytes = read_text("damaged.dat");
    struct refusal_case {
        const char* args;
        int status;
        const char* says;
    };
    const refusal_case cases[] = {
        {"repair-mates old.dat", 1, "kivo-learn: repair-mates: old.dat.bak exists: move it away first"},
        {"repair-mates old.dat old.dat", 1, "the output old.dat is the input: leave it out to repair in place"},
        {"repair-mates damaged.dat", 1, "damaged.dat: the tree is damaged at record 1"},
        {"repair-mates damaged.dat out.dat", 1, "repair-mates: damaged.dat: the tree is damaged at record 1"},
        {"repair-mates missing.dat", 1, "cannot open missing.dat"},
        {"repair-mates", 2, "usage:"},
        {"repair-mates a.dat b.dat c.dat", 2, "usage:"},
    };
    for (const refusal_case& c : cases) {
        const tool_run run = learn_tool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
    }
    EXPECT_TRUE(read_text("old.dat") == old_bytes);
    EXPECT_EQ(read_text("old.dat.bak"), "an earlier backup");
    EXPECT_TRUE(read_text("damaged.dat") == damaged_bytes);
    EXPECT_FALSE(fs::exists("out.dat"));
    expect_no_temporary_files();
}

// The repair in place takes the learn file's lock, which a learning engine
// holds while it writes a game: while another process holds it, the repair
// waits and writes nothing; it runs once the lock is free.
TEST_F(LearnTool, RepairMatesInPlaceWaitsForTheLearnFilesLock) {
    close_learn_file();
    write_fixture("learn_f3_mate_wrapped.head", "old.dat");
    const std::string old_bytes = read_text("old.dat");
    const int holder = open("old.dat", O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const tool_run blocked = learn_tool("repair-mates old.dat", ("timeout 2 " + std::string(KIVO_LEARN_BINARY)).c_str());
    EXPECT_EQ(blocked.status, 124) << blocked.out;  // killed by timeout while waiting
    EXPECT_TRUE(read_text("old.dat") == old_bytes);
    EXPECT_FALSE(fs::exists("old.dat.bak"));
    flock(holder, LOCK_UN);
    close(holder);
    const tool_run free = learn_tool("repair-mates old.dat");
    EXPECT_EQ(free.status, 0) << free.out;
    EXPECT_FALSE(read_text("old.dat") == old_bytes);
}

// ---------------------------------------------------------------- learned mates

// A game that ends in a mate found by the search, learned through the
// binary: at the console, in xboard and in UCI mode, by the PGN merge onto
// a line that holds the search's mate score, and joined by the tree merge. The mating move's learned score is a win for
// its mover and the move that walked into the mate a loss for its mover,
// so that a depth-3 search with that learn file no longer plays into it.

// A script step: a line to send, or (starting with '@') a pattern of a
// line to wait for.
using script = std::vector<std::string>;

// Runs the engine in `dir` on the script; false when a wait ran out or the
// engine did not end at the end of its input.
bool run_script(const std::string& dir, const script& steps, std::string& transcript) {
    kivo_test::engine e({}, dir);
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
};

TEST(LearnedMates, TheMateIsLearnedAsAWinForTheMatingSideInEveryInterface) {
    const mate_case cases[] = {
        {"console", &console_game}, {"xboard", &xboard_game}, {"uci", &uci_game}, {"pgn merge", &merged_game}};
    for (const mate_case& c : cases) {
        SCOPED_TRACE(c.name);
        const kivo_test::scratch_dir dir("kivo-learned-mate");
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
            const std::optional<int> into = shown_learned_score(file, "f2f3 e7e5", "g2g4");
            const std::optional<int> mate = shown_learned_score(file, "f2f3 e7e5 g2g4", "d8h4");
            ASSERT_TRUE(into && mate) << transcript << learn_tool(std::string("show ") + file + " f2f3 e7e5").out;
            EXPECT_EQ(*into, -8000) << "the move into the mate, for White";
            EXPECT_EQ(*mate, 8000) << "the mating move, for Black";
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
