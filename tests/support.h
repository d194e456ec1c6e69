// Shared set-up for the unit tests: the start-up tables, once per process,
// and a position from a FEN.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/tables.h"
#include "shell/shell.h"

namespace kivo_test {

inline void init_engine() {
    static bool done = false;
    if (done) return;
    kivo::build_tables();
    kivo::make_keys();
    done = true;
}

// A new game, then the FEN; fails the test when the FEN is refused.
inline void set_position(const char* fen) {
    init_engine();
    kivo::new_game();
    ASSERT_EQ(kivo::parse_fen(fen), 1) << fen;
}

// A line of the reference perft file: a position, a depth and the number
// of leaves of its legal move tree (queen and knight promotions only), and
// of the standard tree (all four promotion pieces).
struct reference_line {
    std::string fen;
    int depth;
    std::uint64_t count;
    std::uint64_t standard_count;
};

inline std::vector<reference_line> reference_lines() {
    std::vector<reference_line> lines;
    std::ifstream in(KIVO_PERFT_FILE);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string fen, depth, count, standard;
        std::getline(fields, fen, ';');
        std::getline(fields, depth, ';');
        std::getline(fields, count, ';');
        std::getline(fields, standard, ';');
        lines.push_back({fen, std::stoi(depth), std::stoull(count), std::stoull(standard)});
    }
    return lines;
}

// The distinct positions of the reference file, in file order.
inline std::vector<std::string> reference_fens() {
    std::vector<std::string> fens;
    for (const reference_line& l : reference_lines())
        if (fens.empty() || fens.back() != l.fen) fens.push_back(l.fen);
    return fens;
}

}  // namespace kivo_test
