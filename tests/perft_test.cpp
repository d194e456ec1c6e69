// Perft counts of the reference file, up to a few million nodes per line so
// that the sanitizer build stays fast (the release tool checks every line).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/perft.h"
#include "support.h"

namespace {

struct perft_case {
    std::string fen;
    int depth;
    std::uint64_t count;
};

std::vector<perft_case> reference_cases(std::uint64_t max_count) {
    std::vector<perft_case> cases;
    std::ifstream in(KIVO_PERFT_FILE);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string fen, depth, count;
        std::getline(fields, fen, ';');
        std::getline(fields, depth, ';');
        std::getline(fields, count, ';');
        const std::uint64_t n = std::stoull(count);
        if (n <= max_count) cases.push_back({fen, std::stoi(depth), n});
    }
    return cases;
}

TEST(Perft, ReferenceCountsWithQueenAndKnightPromotions) {
    const auto cases = reference_cases(2'000'000);
    ASSERT_GT(cases.size(), 80u);
    for (const perft_case& c : cases) {
        kivo_test::set_position(c.fen.c_str());
        EXPECT_EQ(kivo::perft(c.depth), c.count) << c.fen << " depth " << c.depth;
    }
}

}  // namespace
