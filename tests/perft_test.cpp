// Perft counts of the reference file, up to a few million nodes per line so
// that the sanitizer build stays fast (the release tool checks every line):
// the engine's own tree (queen and knight promotions) and the standard tree.

#include "movegen/perft.h"
#include "support.h"

namespace {

TEST(Perft, ReferenceCountsWithQueenAndKnightPromotions) {
    int lines = 0;
    for (const kivo_test::reference_line& c : kivo_test::reference_lines()) {
        if (c.count > 2'000'000) continue;
        ++lines;
        kivo_test::set_position(c.fen.c_str());
        EXPECT_EQ(kivo::perft(c.depth), c.count) << c.fen << " depth " << c.depth;
        EXPECT_EQ(kivo::perft(c.depth, kivo::perft_tree::engine), c.count) << c.fen << " depth " << c.depth;
    }
    EXPECT_GT(lines, 80);
}

TEST(Perft, StandardCountsWithAllFourPromotionPieces) {
    int lines = 0, differing = 0;
    for (const kivo_test::reference_line& c : kivo_test::reference_lines()) {
        if (c.standard_count > 2'000'000) continue;
        ++lines;
        differing += c.standard_count != c.count;
        kivo_test::set_position(c.fen.c_str());
        EXPECT_EQ(kivo::perft(c.depth, kivo::perft_tree::standard), c.standard_count) << c.fen << " depth " << c.depth;
    }
    EXPECT_GT(lines, 80);
    EXPECT_GT(differing, 10);  // lines where underpromotions count
}

TEST(Perft, PublishedStandardCounts) {
    struct published { const char* fen; int depth; std::uint64_t count; };
    const published cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197'281},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4'085'603},  // Kiwipete
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62'379},               // position 5
    };
    for (const published& c : cases) {
        kivo_test::set_position(c.fen);
        EXPECT_EQ(kivo::perft(c.depth, kivo::perft_tree::standard), c.count) << c.fen;
    }
    // The divide of position 5 at depth 1: 44 moves, d7c8 with four pieces.
    kivo_test::set_position(cases[2].fen);
    int promotions = 0, moves = 0;
    const std::uint64_t total = kivo::perft_divide(
        1,
        [&](const kivo::move_bytes& m, std::uint64_t n) {
            ++moves;
            promotions += m.type == kivo::t_wp7;
            EXPECT_EQ(n, 1u);
        },
        kivo::perft_tree::standard);
    EXPECT_EQ(total, 44u);
    EXPECT_EQ(moves, 44);
    EXPECT_EQ(promotions, 4);
}

}  // namespace
