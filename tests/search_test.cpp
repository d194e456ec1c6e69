// The search and the think driver: mates, legality of every reported move,
// the clock, the fallbacks when no move was searched, and the bounded PV.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/repetition.h"
#include "eval/evaluate.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "platform/clock.h"
#include "search/poll.h"
#include "search/root.h"
#include "search/search.h"
#include "search/think.h"
#include "search/tt.h"
#include "shell/shell.h"
#include "shell/think_output.h"
#include "play.h"
#include "support.h"

namespace {

using namespace kivo;

// Legal moves of the side to move, by the engine's own rule.
std::vector<move_rec> legal_moves() {
    std::vector<move_rec> out;
    // A position in which the side to move could take the enemy king cannot arise by legal play,
    // so it counts as having no moves and nothing is expanded.
    if (generate_targets() == king_capturable) return out;
    move_rec* begin = worker.cur_ply->list_start;
    expand_targets(begin);
    // The next ply's list_start marks the end of this list. Both bounds are read before the loop
    // because make_move advances cur_ply.
    move_rec* end = (worker.cur_ply + 1)->list_start;
    for (move_rec* m = begin; m < end; ++m) {
        make_move(*m);
        // The generator also yields moves that leave their own king attacked. Such a move shows
        // when the opponent, now to move, could capture the king.
        if (generate_targets() != king_capturable) out.push_back(*m);
        take_back();
    }
    return out;
}

// An empty move list alone would also fit stalemate; the check test tells the two apart.
bool side_to_move_mated() { return legal_moves().empty() && in_check(worker.white_to_move); }

// Does the side to move force mate within n of its own moves after m?
bool forces_mate(const move_rec& m, int n) {
    // The move passes if it mates at once, or if every reply leaves at least one move that forces
    // mate within n - 1. With n = 1 only an immediate mate counts. Every make_move has its
    // take_back on each path, so the position is unchanged on return.
    make_move(m);
    bool mated = side_to_move_mated();
    if (!mated && n > 1) {
        const auto replies = legal_moves();
        // Without replies and without mate the position is stalemate, which must not pass as a
        // forced mate.
        mated = !replies.empty();
        for (const move_rec& r : replies) {
            make_move(r);
            bool found = false;
            for (const move_rec& next : legal_moves())
                if ((found = forces_mate(next, n - 1))) break;
            // The reply is taken back before the result is looked at, so leaving the loop early
            // does not leave it on the board.
            take_back();
            if (!found) {
                mated = false;
                break;
            }
        }
    }
    take_back();
    return mated;
}

std::set<std::string> mating_moves(int n) {
    std::set<std::string> out;
    for (const move_rec& m : legal_moves())
        if (forces_mate(m, n)) {
            out.insert(coordinate_text(m));
        }
    return out;
}

std::set<std::string> legal_move_texts() {
    std::set<std::string> out;
    for (const move_rec& m : legal_moves()) {
        out.insert(coordinate_text(m));
    }
    return out;
}

// Runs think in the current position without reading input (and, unless
// asked to, without printing).
think_result think_quietly(int depth, bool clock = false, std::int64_t ms = unlimited_move_time, bool prints = false) {
    search_limits limits;
    limits.depth = depth;
    limits.use_clock = clock;
    limits.move_time = ms;
    limits.prints = prints;
    limits.reads_input = false;
    return think(limits);
}

struct mate_case {
    const char* fen;
    int moves;
};

TEST(Think, FindsMatesForBothColours) {
    // The cases come in pairs: the second is the first with the board flipped and the colours
    // exchanged, so a mistake in one side's scoring fails its half.
    const mate_case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1},
        {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 1},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2},
        {"1r4k1/r7/8/8/8/8/8/7K b - - 0 1", 2},
        {"6k1/6pp/8/8/8/8/1Q4PP/1R4K1 w - - 0 1", 3},
        {"1r4k1/1q4pp/8/8/8/8/6PP/6K1 b - - 0 1", 3},
    };
    for (const mate_case& c : cases) {
        kivo_test::set_position(c.fen);
        const auto expected = mating_moves(c.moves);
        ASSERT_FALSE(expected.empty()) << c.fen;
        if (c.moves > 1) {
            // forces_mate accepts shorter mates too, so this makes sure that the table names the
            // shortest one.
            ASSERT_TRUE(mating_moves(c.moves - 1).empty()) << c.fen;
        }
        // Mate in n takes 2n - 1 plies, so three are left to spare: for n = 3 the mate needs 5 and
        // the search gets 8.
        const think_result r = think_quietly(2 * c.moves + 2);
        EXPECT_EQ(r.outcome, think_outcome::move) << c.fen;
        EXPECT_GT(worker.ply_stack[worker.root_ply].result_score, 32000) << c.fen;
        EXPECT_TRUE(expected.count(r.move_text)) << c.fen << " played " << r.move_text;
    }
}

TEST(Think, EveryReportedMoveIsLegal) {
    // Self-play from varied positions: each move think reports must be one
    // of the legal moves of its position.
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
    };
    for (const char* fen : fens) {
        kivo_test::set_position(fen);
        for (int n = 0; n < 12; ++n) {
            const auto legal = legal_move_texts();
            if (legal.empty()) break;
            const think_result r = think_quietly(3);
            ASSERT_TRUE(legal.count(r.move_text)) << fen << " ply " << worker.ply << " played " << r.move_text;
            kivo_test::play(r.move_text);
        }
    }
}

TEST(Think, PositionWithoutLegalMoveReportsNothing) {
    // The first position is checkmate, the second stalemate; both must give the outcome none and
    // an empty move text.
    for (const char* fen : {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
                            "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        kivo_test::set_position(fen);
        const think_result r = think_quietly(5);
        EXPECT_EQ(r.outcome, think_outcome::none) << fen;
        EXPECT_STREQ(r.move_text, "") << fen;
    }
}

TEST(Think, NoIterationReportsTheFirstLegalRootRecord) {
    // The white pawn d2 is pinned, so the first records of the root list
    // (its steps) are illegal.
    kivo_test::set_position("4k3/8/8/b7/8/8/3P4/4K3 w - - 0 1");
    generate_targets();
    expand_targets(worker.cur_ply->list_start);
    // Checks the premise of the test: the list really starts with d2d3, which opens the diagonal
    // from a5 to the king.
    ASSERT_EQ(coordinate_text(*worker.cur_ply->list_start), "d2d3");
    const think_result r = think_quietly(0);
    EXPECT_EQ(r.outcome, think_outcome::move);
    EXPECT_TRUE(legal_move_texts().count(r.move_text)) << r.move_text;
}

TEST(Think, ReturnsWithinItsTimeBudget) {
    // The deadline is looked at every few thousand nodes of either search,
    // so the engine overshoots its budget by a few milliseconds at most
    // (the margin allows for a slow sanitizer build).
    for (std::int64_t budget : {50, 200, 600}) {
        kivo_test::set_position("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/2NPPN2/PPPQ1PPP/R4RK1 w - - 0 10");
        const auto legal = legal_move_texts();
        const std::int64_t start = clock_ms();
        const think_result r = think_quietly(max_search_depth, true, budget);
        const std::int64_t took = clock_ms() - start;
        EXPECT_LE(took, budget + 60) << budget;
        EXPECT_TRUE(legal.count(r.move_text)) << budget << " " << r.move_text;
    }
}

TEST(Think, NoNewIterationAfterTwoThirdsOfTheBudget) {
    const std::int64_t budget = 900;
    kivo_test::set_position("r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7");
    testing::internal::CaptureStdout();
    settings.xboard_mode = false;
    settings.front_end_output = &console_output;
    const std::int64_t start = clock_ms();
    think_quietly(max_search_depth, true, budget, true);
    const std::int64_t took = clock_ms() - start;
    settings.front_end_output = nullptr;
    const std::string out = testing::internal::GetCapturedStdout();
    // console thinking lines: depth, milliseconds, score, variation
    std::vector<long> times;
    std::size_t pos = 0;
    while (pos < out.size()) {
        const std::size_t end = out.find('\n', pos);
        const std::string line = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        int depth;
        long ms;
        if (std::sscanf(line.c_str(), "%d %ld", &depth, &ms) == 2) times.push_back(ms);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    ASSERT_FALSE(times.empty()) << out;
    // Each time but the last was followed by further thinking output, so it has to lie within two
    // thirds of the budget: 3 * t <= 2 * 900, that is at most 600 ms.
    for (std::size_t i = 0; i + 1 < times.size(); ++i) EXPECT_LE(3 * times[i], 2 * budget) << out;
    // If even the last line came by 600 ms, another iteration was still allowed to start, so the
    // run must have lasted until the full 900 ms.
    if (3 * times.back() <= 2 * budget) {
        EXPECT_GE(took, budget) << out;  // then it was the deadline
    }
    EXPECT_NE(out.find("My best move is "), std::string::npos) << out;
}

TEST(Think, RootMoveIntoAnEarlierPositionScoresTheDrawScore) {
    kivo_test::set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    rep_insert();
    for (const char* text : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
        kivo_test::play(text);
        rep_insert();
    }
    think_quietly(1);
    const move_rec* end = worker.ply_stack[worker.root_ply + 1].list_start;
    bool seen = false;
    for (const move_rec* m = worker.ply_stack[worker.root_ply].list_start; m < end; ++m) {
        if (coordinate_text(*m) == "g1f3") {
            // The four knight moves led back to the start, so g1f3 now repeats the position after
            // the first of them. In integer arithmetic the expected score is 5 / 2 - 100 = -98.
            EXPECT_EQ(m->score, (4 + 1) / 2 - 100);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

TEST(Search, PrincipalVariationCopyIsCutToTheArray) {
    kivo_test::set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ply_rec& node = worker.ply_stack[10];
    ply_rec& child = worker.ply_stack[11];
    // The child's line is already full and its scores serve as index marks. With the new move in
    // front only pv_size - 1 of them fit, so the last kept mark is pv_size - 2.
    child.pv_length = pv_size;
    for (int i = 0; i < pv_size; ++i) child.pv[i].score = i;
    move_rec m;
    m.score = -7;
    copy_pv(node, m);
    EXPECT_EQ(node.pv_length, pv_size);
    EXPECT_EQ(node.pv[0].score, -7);
    EXPECT_EQ(node.pv[pv_size - 1].score, pv_size - 2);
}

}  // namespace

namespace {

using namespace kivo;

// Sets up a node three plies below a made-up root (the FEN's side to
// move), away from the root and leftmost-line rules, with empty tables.
void prepare_node(const char* fen, int iteration) {
    kivo_test::set_position(fen);
    // Two null moves leave the FEN's side to move again and put two plies above the node, whose
    // moves_searched can then be set to zero below.
    make_move(null_move);
    make_move(null_move);
    rep_insert();
    worker.root_ply = worker.ply - 3;
    worker.iteration_depth = iteration;
    worker.null_nesting = worker.presearch_nesting = 0;
    (worker.cur_ply - 1)->moves_searched = 0;
    (worker.cur_ply - 2)->moves_searched = 0;
    worker.cur_ply->list_start = worker.move_area + 1000;
    current_search.limits = search_limits{};
    current_search.limits.reads_input = false;
}

int stored_depth() {
    const tt_entry* e = tt_probe();
    return e ? tt_read(*e).depth : -1;
}

TEST(Search, DepthOneStandsOnAStaticScoreAtBeta) {
    prepare_node("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3", 4);
    const int e = evaluate_static();
    const std::int64_t nodes = worker.node_count;
    // A static score equal to beta is enough to return at once, with just this one node counted.
    EXPECT_EQ(search(e - 50, e, 1, 0), e);
    EXPECT_EQ(worker.node_count, nodes + 1);
    EXPECT_EQ(stored_depth(), -1);  // neither probed, generated nor stored
    search(e - 50, e + 50, 1, 0);
    EXPECT_EQ(stored_depth(), 1);
}

TEST(Search, DepthTwoAtBetaIsSearchedAsDepthOne) {
    prepare_node("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3", 4);
    const int e = evaluate_static();
    // The static score is 200 above beta here, so the entry shows depth 1 although 2 was asked
    // for. Below, with the score under alpha, the depth stays 2.
    search(e - 300, e - 200, 2, 0);
    EXPECT_EQ(stored_depth(), 1);
    // Without this the entry of the first search could answer for the second.
    tt_clear();
    search(e + 200, e + 300, 2, 0);
    EXPECT_EQ(stored_depth(), 2);
}

TEST(Search, CheckExtensions) {
    // Black is in check; the node's stored depth shows the extension.
    struct extension_case {
        // The expected depth is the asked one plus the extension. Only the first case gains two
        // plies (1 to 3); one more ply of depth, a node six plies down or iteration 4 instead of
        // 10 each leave a gain of one.
        int iteration, plies_below_root, depth, expected;
    } cases[] = {
        {10, 3, 1, 3}, {10, 3, 2, 3}, {10, 6, 1, 2}, {10, 6, 3, 4}, {4, 3, 1, 2},
    };
    for (const extension_case& c : cases) {
        prepare_node("rnbqkbnr/ppp2ppp/3p4/1B2p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3", c.iteration);
        worker.root_ply = worker.ply - c.plies_below_root;
        search(-40000, 40000, c.depth, 0);
        EXPECT_EQ(stored_depth(), c.expected) << c.iteration << " " << c.plies_below_root << " " << c.depth;
    }
}

TEST(RootSearch, FirstMoveAndCapturesAtDepthLessOneOtherMovesAtDepthLessTwo) {
    kivo_test::set_position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    worker.root_ply = worker.ply;
    worker.iteration_depth = 4;
    current_search.limits = search_limits{};
    current_search.limits.reads_input = false;
    generate_targets();
    expand_targets(worker.cur_ply->list_start);
    root_search(-40000, 40000, 4);
    int later_quiet = 0;
    for (const move_rec* m = worker.cur_ply->list_start; m < (worker.cur_ply + 1)->list_start; ++m) {
        make_move(*m);
        const bool reset = worker.cur_ply->fifty == 0;  // capture, pawn move or castling
        const int d = stored_depth();
        take_back();
        // The iteration depth is 4, so a child searched at depth less one is stored with at least
        // 3 and a later quiet move with at most 2. A child without an entry reads as -1 and passes
        // only the second bound.
        if (m == worker.cur_ply->list_start || reset) {
            EXPECT_GE(d, 3) << int(m->from) << "-" << int(m->to);
        } else {
            EXPECT_LE(d, 2) << int(m->from) << "-" << int(m->to);
            ++later_quiet;
        }
    }
    // Keeps the test from passing with hardly any quiet moves checked.
    EXPECT_GT(later_quiet, 10);
}

}  // namespace
