// The walk of the whole learn tree: a tree the engine's own learning and
// merge wrote walks clean, and every kind of damage a file can show stops
// the walk at the record at fault.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make_move.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "learn/pgn_merge.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "shell/learn_commands.h"
#include "shell/shell.h"
#include "tree/learn_walk.h"
#include "scratch_dir.h"
#include "support.h"

namespace {

using namespace kivo;
namespace fs = std::filesystem;

using line = std::vector<move_bytes>;

// The legal moves of the side to move, listed at the start of the move
// area as the shell lists them.
std::vector<move_rec> legal_moves() {
    std::vector<move_rec> moves;
    generate_targets();
    expand_targets(worker.move_area);
    for (move_rec* m = worker.move_area; m != (worker.cur_ply + 1)->list_start; ++m)
        if (legal_move(*m)) moves.push_back(*m);
    return moves;
}

void play_text(const std::string& moves) {
    std::size_t at = 0;
    while (at < moves.size()) {
        std::size_t end = moves.find(' ', at);
        if (end == std::string::npos) end = moves.size();
        const std::string text = moves.substr(at, end - at);
        at = end + 1;
        bool played = false;
        for (const move_rec& m : legal_moves()) {
            if (text == coordinate_text(m)) {
                make_move(m);
                played = true;
                break;
            }
        }
        ASSERT_TRUE(played) << "no move " << text;
    }
}

// The moves of the game on the ply stack, as learning records them.
line game_line() {
    line l;
    for (int i = 0; i < worker.ply; ++i) l.push_back(game_move(i));
    return l;
}

void back_to_start() {
    while (worker.ply > 0) take_back();
}

// The learned games of the fixture tree, by their index in it.
enum : std::size_t { short_castling, long_castling, en_passant, knight_promotion, queen_promotion, king_walk, check };
const char* const fixture_games[] = {
    "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 d2d3 e8g8",
    "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8",
    "e2e4 a7a6 e4e5 d7d5 e5d6 c7d6",
    "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8n",
    "h2h4 g7g5 h4g5 h7h6 g5h6 f8g7 h6g7 g8f6 g7h8q",
    "e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 g1f3 g8f6 f1c4 f8c5",
    "e2e4 d7d6 f1b5 c7c6",
};

class LearnWalk : public ::testing::Test {
protected:
    void SetUp() override {
        kivo_test::init_engine();
        dir_.emplace("kivo-walk");
        new_game();
        build_tree();
    }
    void TearDown() override {
        close_learn_file();
        new_game();
        dir_.reset();
    }

public:
    // Learns the game played so far with the result code, keeps its line
    // and goes back to the start.
    void learn_game(int code) {
        lines_.push_back(game_line());
        learn_pgn_result(code);
        ++games_;
        back_to_start();
    }

    // A random legal game with search results on every ply; returns the
    // moves as generated.
    std::vector<move_rec> learn_random(std::mt19937& rng, int plies) {
        std::vector<move_rec> played;
        for (int i = 0; i < plies; ++i) {
            const std::vector<move_rec> moves = legal_moves();
            if (moves.empty()) break;
            worker.cur_ply->result_depth = 4;
            worker.cur_ply->result_score = static_cast<std::int16_t>(static_cast<int>(rng() % 300) - 150);
            played.push_back(moves[rng() % moves.size()]);
            make_move(played.back());
        }
        learn_game(1 + static_cast<int>(rng() % 3));
        return played;
    }

    // A tree with castling both ways, an en-passant capture, a knight and a
    // queen promotion, a king that walks and comes home, a check answered,
    // a merged game, a line of the full learned length and a spread of
    // random games.
    void build_tree() {
        open_learn_file();
        ASSERT_GE(learn_file.fd, 0);
        for (std::size_t g = 0; g <= check; ++g) {
            play_text(fixture_games[g]);
            learn_game(1 + static_cast<int>(g % 3));
        }
        std::ofstream("merge.pgn") << "[Event \"t\"]\n[Result \"0-1\"]\n\n1. c4 e5 2. Nc3 Nf6 3. g3 Bc5 4. Bg2 O-O 0-1\n";
        merge_pgn("merge.pgn", console_merge_report());
        ++games_;
        std::mt19937 rng(11);
        long_moves_ = learn_random(rng, 300);
        ASSERT_GE(long_moves_.size(), static_cast<std::size_t>(max_learned_plies)) << "the long game ended early";
        long_line_ = lines_.size() - 1;
        for (int g = 0; g < 30; ++g) learn_random(rng, 50);
    }

    // The record of the move at ply i of a kept line.
    std::int32_t node_of(std::size_t game, int i) {
        std::int32_t list = 1, last = 0, n = 0;
        for (int k = 0; k <= i; ++k) {
            n = find_sibling(list, lines_[game][k], last);
            learn_rec r;
            if (n == 0 || !read_learn_rec(n, r)) return 0;
            list = r.child;
        }
        return n;
    }

    std::optional<kivo_test::scratch_dir> dir_;
    std::vector<line> lines_;
    std::vector<move_rec> long_moves_;
    std::size_t long_line_ = 0;
    int games_ = 0;
};

learn_rec rec(std::int32_t n) {
    learn_rec r;
    EXPECT_TRUE(read_learn_rec(n, r)) << n;
    return r;
}

void rewrite(std::int32_t n, const std::function<void(learn_rec&)>& change) {
    learn_rec r = rec(n);
    change(r);
    ASSERT_TRUE(write_learn_rec(n, r));
}

std::int32_t handed_out() {
    learn_rec h = rec(0);
    return header_handed_out(h);
}

// A free record, never handed out, that now holds a move: the first move
// listed in the position after the fixture game.
std::int32_t unhanded_record_after(std::size_t game) {
    play_text(fixture_games[game]);
    const move_rec reply = legal_moves().at(0);
    back_to_start();
    const std::int32_t n = learn_file.records - 1;
    rewrite(n, [&reply](learn_rec& r) { r.move = reply; });
    return n;
}

TEST_F(LearnWalk, ATreeTheEngineLearnedWalksClean) {
    const std::uint64_t key = worker.pos_key;
    const learn_walk_result r = walk_learn_tree();
    EXPECT_TRUE(r.clean) << r.fault << " at record " << r.fault_record;
    EXPECT_EQ(r.nodes, handed_out() + 1);
    EXPECT_EQ(r.games, games_);
    EXPECT_EQ(r.depth, max_learned_plies);
    EXPECT_EQ(worker.ply, 0);
    EXPECT_EQ(worker.pos_key, key);
    // The walk only reads: a second one finds the same.
    const learn_walk_result again = walk_learn_tree();
    EXPECT_TRUE(again.clean);
    EXPECT_EQ(again.nodes, r.nodes);
}

TEST_F(LearnWalk, TheWalkStartsOnlyFromTheStartingPosition) {
    play_text("e2e4");
    const learn_walk_result r = walk_learn_tree();
    EXPECT_FALSE(r.clean);
    EXPECT_EQ(worker.ply, 1);
}

struct damage_case {
    const char* name;
    // Damages the file; returns the record the walk must blame.
    std::function<std::int32_t(LearnWalk&)> damage;
    const char* fault;
};

// A link to record `to` in record n's child or sibling field.
std::int32_t link_child(std::int32_t n, std::int32_t to) {
    rewrite(n, [to](learn_rec& r) { r.child = to; });
    return n;
}

std::int32_t set_move(std::int32_t n, move_bytes m) {
    rewrite(n, [m](learn_rec& r) { r.move = m; });
    return n;
}

std::int32_t last_of_root_list() {
    std::int32_t n = 1;
    while (rec(n).sibling != 0) n = rec(n).sibling;
    return n;
}

constexpr char outside[] = "a link leads outside the file";
constexpr char reached[] = "a link leads to a record already reached (a loop or a shared node)";
constexpr char illegal[] = "the recorded move is not legal in its position";

TEST_F(LearnWalk, EveryDamageStopsTheWalkAtTheRecordAtFault) {
    const std::vector<damage_case> cases = {
        {"child link beyond the file", [](LearnWalk&) { return link_child(1, learn_file.records + 3); }, outside},
        {"negative sibling link",
         [](LearnWalk&) {
             const std::int32_t n = rec(1).child;
             rewrite(n, [](learn_rec& r) { r.sibling = -7; });
             return n;
         },
         outside},
        {"sibling chain looping to its head",
         [](LearnWalk&) {
             const std::int32_t n = last_of_root_list();
             rewrite(n, [](learn_rec& r) { r.sibling = 1; });
             return n;
         },
         reached},
        {"child link back to the root list", [](LearnWalk& t) { return link_child(t.node_of(short_castling, 5), 1); },
         reached},
        {"one reply list under two moves",
         [](LearnWalk& t) {
             // The replies to 1.e4 e5 hang under 1.e4 a6 as well, which the
             // walk meets later in the list of replies to 1.e4.
             const std::int32_t replies = rec(t.node_of(short_castling, 1)).child;
             return link_child(t.node_of(en_passant, 1), replies);
         },
         reached},
        {"move of a piece that is not there",
         [](LearnWalk& t) { return set_move(t.node_of(short_castling, 2), {27, 21, t_wn, 0}); }, illegal},
        {"move for the side not to move",
         [](LearnWalk& t) { return set_move(t.node_of(long_castling, 1), {10, 26, t_wp2, 0}); }, illegal},
        {"castling through its own pieces",
         [](LearnWalk& t) { return set_move(t.node_of(short_castling, 6), {4, 2, t_w_long, 0}); }, illegal},
        {"castling after the king has walked and come home",
         [](LearnWalk& t) {
             const std::int32_t c = alloc_learn_rec();
             set_move(c, {4, 6, t_w_short, 0});
             link_child(t.node_of(king_walk, 9), c);
             return c;
         },
         illegal},
        {"move leaving the king in check",
         [](LearnWalk& t) { return set_move(t.node_of(check, 3), {48, 40, t_bp7, 0}); }, illegal},
        {"a free record linked in",
         [](LearnWalk& t) {
             learn_rec h = rec(0);
             const std::int32_t free_rec = header_first_free(h);
             link_child(t.node_of(knight_promotion, 8), free_rec);
             return free_rec;
         },
         illegal},
        {"the same move twice in a list",
         [](LearnWalk&) { return set_move(rec(1).sibling, rec(1).move); }, "a list holds the same move twice"},
        {"a line longer than a learned game",
         [](LearnWalk& t) {
             for (int i = 0; i < max_learned_plies; ++i) {
                 legal_moves();  // withdraws castling rights as the game did
                 make_move(t.long_moves_[i]);
             }
             const move_rec reply = legal_moves().at(0);
             back_to_start();
             const std::int32_t c = alloc_learn_rec();
             set_move(c, reply);
             link_child(t.node_of(t.long_line_, max_learned_plies - 1), c);
             return c;
         },
         "a line is longer than a learned game"},
        {"a linked record never handed out",
         [](LearnWalk& t) {
             link_child(t.node_of(queen_promotion, 8), unhanded_record_after(queen_promotion));
             return 0;
         },
         "the tree holds more nodes than records handed out"},
        {"header block count unlike the file",
         [](LearnWalk&) {
             rewrite(0, [](learn_rec& h) { header_blocks(h) = 2; });
             return 0;
         },
         "the header's block count is not the file's"},
        {"header first free record outside the file",
         [](LearnWalk&) {
             rewrite(0, [](learn_rec& h) { header_first_free(h) = learn_file.records; });
             return 0;
         },
         "the header's first free record lies outside the file"},
        {"file cut inside a block",
         [](LearnWalk&) {
             EXPECT_EQ(ftruncate(learn_file.fd, static_cast<off_t>(learn_file.records - 1) * learn_rec_bytes), 0);
             return 0;
         },
         "the file is not a whole number of record blocks"},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t blamed = c.damage(*this);
        const learn_walk_result r = walk_learn_tree();
        EXPECT_FALSE(r.clean);
        EXPECT_STREQ(r.fault, c.fault);
        EXPECT_EQ(r.fault_record, blamed);
        EXPECT_EQ(worker.ply, 0);
        // A fresh tree for the next case.
        close_learn_file();
        fs::remove(learn_file_name);
        lines_.clear();
        games_ = 0;
        build_tree();
    }
}

}  // namespace
