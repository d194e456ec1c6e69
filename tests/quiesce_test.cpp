// The quiescence search: stand-pat margins, the check penalty and the
// selection order.
#include "board/attacks.h"
#include "board/make_move.h"
#include "eval/evaluate.h"
#include "eval/root_tables.h"
#include "search/quiesce.h"
#include "search/search.h"
#include "support.h"

namespace {

using namespace kivo;

void prepare(const char* fen) {
    kivo_test::set_position(fen);
    worker.root_ply = worker.ply;
    worker.move_bonus_white = worker.move_bonus_black = 0;
    build_root_tables();
    recompute_sums();
}

TEST(Quiesce, StandPatMargins) {
    // No captures anywhere: beta within 20 of the evaluation stands pat
    // before any generation, one more point searches (and finds nothing).
    prepare("4k3/pppp4/8/8/8/8/4PPPP/4K3 w - - 0 1");
    const int e = evaluate_static();
    move_rec* const marker = worker.move_area + 4321;
    (worker.cur_ply + 1)->list_start = marker;
    const std::int64_t before = worker.qnode_count;
    EXPECT_EQ(quiesce(e - 100, e + 20), e + 20);
    EXPECT_EQ((worker.cur_ply + 1)->list_start, marker);
    EXPECT_EQ(worker.qnode_count, before + 1);
    EXPECT_EQ(quiesce(e - 100, e + 21), e);
    EXPECT_NE((worker.cur_ply + 1)->list_start, marker);
    // without captures the evaluation is returned even below alpha
    EXPECT_EQ(quiesce(e + 5, e + 200), e);
}

TEST(Quiesce, InCheckWithoutCapturesReturnsTheEvaluationLess80) {
    prepare("4r1k1/8/8/8/8/8/8/4K3 w - - 0 1");
    ASSERT_TRUE(in_check(worker.white_to_move));
    const int e = evaluate_static();
    EXPECT_EQ(quiesce(-40000, 40000), e - 80);
    EXPECT_EQ(quiesce(-40000, e - 60), e - 60);  // far enough above beta it still stands
    EXPECT_EQ(quiesce(-40000, e - 59), e - 80);
}

TEST(Quiesce, EqualCapturesAreSearchedInListOrder) {
    // The queen can take either undefended rook (both score 550); the first
    // in list order (the lower square) is searched and cuts off.
    prepare("7k/8/8/2r1P1r1/8/4Q3/8/K7 w - - 0 1");
    const int e = evaluate_static();
    const int result = quiesce(e, e + 21);
    EXPECT_EQ(result, e + 21);
    const move_rec* list = worker.cur_ply->list_start;
    ASSERT_EQ((worker.cur_ply + 1)->list_start - list, 2);
    EXPECT_EQ(list[0].to, 34);       // c5, searched: its score is the search result
    EXPECT_NE(list[0].score, 550);
    EXPECT_EQ(list[1].to, 38);       // g5, never searched
    EXPECT_EQ(list[1].score, 550);
}

TEST(Quiesce, IllegalPositionScoresTheKingCapture) {
    // The white king steps next to the black queen; black can take it.
    prepare("4k3/8/8/8/8/3q4/8/4K3 w - - 0 1");
    make_move(move_bytes{sq_e1, 12, t_wk, 0});
    worker.cur_ply->list_start = worker.move_area + 100;  // where the root's list would end
    worker.root_ply = worker.ply - 3;
    EXPECT_EQ(quiesce(-40000, 40000), mate_value - 3);
}

}  // namespace
