// The static evaluation: its terms, and the view of the side to move.
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "eval/root_tables.h"
#include "support.h"

namespace {

using namespace kivo;

void prepare(const char* fen) {
    kivo_test::set_position(fen);
    worker.move_bonus_white = worker.move_bonus_black = 0;
    build_root_tables();
    recompute_sums();
}

TEST(Evaluate, AddsMaterialTablesPawnsBonusesAndBishopPairs) {
    prepare("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    const int base = white_material() + white_pst_sum() - black_material() - black_pst_sum() + pawn_score();
    EXPECT_EQ(evaluate_static(), base);  // both sides keep their bishop pair: the terms cancel
    worker.move_bonus_white = 7;
    worker.move_bonus_black = 3;
    EXPECT_EQ(evaluate_static(), base + 4);
    prepare("r1bqk2r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 4 4");
    const int e = white_material() + white_pst_sum() - black_material() - black_pst_sum() + pawn_score() + 32;
    EXPECT_EQ(evaluate_static(), -e);  // black to move sees white's bishop pair against it
}

}  // namespace
