// Perft counts of the reference file, up to a few million nodes per line so
// that the sanitizer build stays fast (the release tool checks every line).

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
    }
    EXPECT_GT(lines, 80);
}

}  // namespace
