// Move text as learn/move_text writes and reads it: the SAN of every kind
// of move read back as the move, and the SAN of random games read back by
// the PGN merge's parser.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "learn/move_text.h"
#include "learn/pgn_merge.h"
#include "movegen/generate.h"
#include "move_text_play.h"
#include "support.h"

namespace {

using namespace kivo;
using kivo_test::back_to_start;
using kivo_test::play_text;
using kivo_test::random_game;

// Each row plays its moves, then writes the tested move as SAN and reads that text back in the
// same position. The row with an empty move checks refusals instead.
TEST(MoveText, SanOfEveryKindOfMove) {
    struct { const char* moves; const char* move; const char* san; } cases[] = {
        {"", "g1f3", "Nf3"},
        {"", "e2e4", "e4"},
        {"e2e4 d7d5", "e4d5", "exd5"},
        {"e2e4 a7a6 e4e5 d7d5", "e5d6", "exd6"},  // en passant
        {"g1f3 a7a6 b1c3 a6a5 c3e4 a5a4", "e4g5", "Neg5"},  // two knights reach g5: the file
        {"b1c3 a7a6 c3e4 a6a5 e4g5 a5a4", "g1f3", "N1f3"},  // two knights on the g-file: the rank
        {"a2a4 a7a5 a1a3 h7h6 h2h4 h6h5 h1h3 b7b6 a3b3 b6b5 h3e3 b5b4 e3c3 g7g6", "c3c6", "Rc6"},
        {"h2h4 h7h5 h1h3 g7g6 h3e3 g6g5 e3e6", "d7e6", "dxe6"},
        {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "e1g1", "O-O"},
        {"d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7", "e1c1", "O-O-O"},
        {"e2e4 f7f6 d2d4 g7g5", "d1h5", "Qh5#"},
        {"e2e4 d7d6 f1b5", "", ""},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8q", "bxa8=Q"},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8r", "bxa8=R"},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8b", "bxa8=B"},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8n", "bxa8=N"},
        {"e2e4 d7d5 e4d5 e7e6 d5e6 f8e7 e6f7 e8f8 f7g8q", "f8g8", "Kxg8"},
        {"e2e4 d7d5 e4d5 e7e6 d5e6 f8e7 e6f7 e8f8", "f7g8q", "fxg8=Q+"},
    };
    kivo_test::init_engine();
    for (const auto& c : cases) {
        new_game();
        play_text(c.moves);
        if (*c.move == '\0') {
            // After 1. e4 d6 2. Bb5+ the knight move to f6 leaves the check standing, while c6
            // blocks the diagonal from b5 to e8.
            EXPECT_EQ(parse_move_text("Nf6"), null_move);  // a check must be answered
            EXPECT_EQ(parse_move_text("g8f6"), null_move);
            EXPECT_NE(parse_move_text("c6"), null_move);
        } else {
            const move_bytes m = parse_move_text(c.move);
            ASSERT_NE(m.type, t_empty) << c.move << " after " << c.moves;
            // san_text must leave the position as it found it. The read-back below relies on that
            // too, since SAN has a meaning only in the position it was written for.
            const std::uint64_t key = worker.pos_key;
            EXPECT_EQ(san_text(m), c.san) << c.move << " after " << c.moves;
            EXPECT_EQ(worker.pos_key, key);
            EXPECT_EQ(parse_move_text(c.san), m) << c.san;
        }
        back_to_start();
    }
}

// Each game is played once to collect its moves, then replayed from the start, so that every SAN
// is written and read in the position where the move was played.
TEST(MoveText, SanOfRandomGamesIsReadBackByTheMergeParser) {
    kivo_test::init_engine();
    new_game();
    // The fixed seed gives the same draws on every run.
    std::mt19937 rng(5);
    int moves = 0;
    for (int g = 0; g < 40; ++g) {
        const std::vector<move_rec> game = random_game(rng, 120);
        back_to_start();
        for (const move_rec& m : game) {
            const std::string san = san_text(m);
            // The move list is generated afresh for parse_san after san_text has run;
            // parse_move_text below is called without such a step of its own.
            generate_targets();
            expand_targets(worker.cur_ply->list_start);
            const move_bytes read = parse_san(san.c_str());
            // From and to are enough to identify the move here, because random_game leaves out
            // promotions, where four moves share both squares.
            EXPECT_EQ(read.from, m.from) << san << " in " << position_fen();
            EXPECT_EQ(read.to, m.to) << san << " in " << position_fen();
            EXPECT_EQ(parse_move_text(san), m) << san;
            make_move(m);
            ++moves;
        }
        back_to_start();
    }
    // Games may stop early when no move is left, so this guards against passing on too few moves;
    // 40 games of 120 plies give at most 4800.
    EXPECT_GT(moves, 3000);
}

}  // namespace
