// Playing games in move text in the tests of learn/: a line of coordinate
// or SAN moves read as the notation reads them, and random legal games.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "notation/legal_moves.h"
#include "notation/position_text.h"
#include "notation/san.h"

namespace kivo_test {

inline void back_to_start() {
    while (kivo::worker.ply > 0) kivo::take_back();
}

// Plays moves given as coordinates or SAN from the current position.
inline void play_text(const std::string& moves) {
    std::istringstream in(moves);
    std::string text;
    while (in >> text) {
        const kivo::move_bytes m = kivo::parse_move_text(text);
        ASSERT_NE(m.type, kivo::t_empty) << "no move " << text << " in " << kivo::position_fen();
        kivo::make_move(m);
    }
}

// A random game of legal moves without promotions, played from the start.
inline std::vector<kivo::move_rec> random_game(std::mt19937& rng, int plies) {
    std::vector<kivo::move_rec> played;
    for (int i = 0; i < plies; ++i) {
        std::vector<kivo::move_rec> moves = kivo::legal_move_list();
        std::erase_if(moves, [](const kivo::move_rec& m) { return m.type == kivo::t_wp7 || m.type == kivo::t_bp2; });
        if (moves.empty()) break;
        played.push_back(moves[rng() % moves.size()]);
        kivo::make_move(played.back());
    }
    return played;
}

}  // namespace kivo_test
