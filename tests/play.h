// Playing moves by their coordinate text in the tests: the move is looked
// up in the generated list of the side to move, as the shell will do; and a
// game in progress made so.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/make_move.h"
#include "board/repetition.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "support.h"

namespace kivo_test {

inline int square_of(const char* s) { return (s[0] - 'a') + 8 * (s[1] - '1'); }

// A stored move (from, to, type) written as coordinate text, e.g. e2e4.
inline kivo::move_bytes move_of(const char* text, int type) {
    kivo::move_bytes m;
    m.from = static_cast<std::uint8_t>(square_of(text));
    m.to = static_cast<std::uint8_t>(square_of(text + 2));
    m.type = static_cast<std::uint8_t>(type);
    return m;
}

// The generated record of the move (e2e4, e7e8n); type 255 when there is none.
inline kivo::move_rec find_move(const std::string& text) {
    using namespace kivo;
    move_rec none;
    none.type = 255;
    if (generate_targets() != 0) return none;
    expand_targets(worker.cur_ply->list_start);
    for (move_rec* m = worker.cur_ply->list_start; m != (worker.cur_ply + 1)->list_start; ++m)
        if (coordinate_text(*m) == text || (text.size() == 4 && coordinate_text(*m) == text + 'q')) return *m;
    return none;
}

// Makes the move and asserts that it was generated and is legal.
inline void play(const std::string& text) {
    const kivo::move_rec m = find_move(text);
    ASSERT_NE(m.type, 255) << text << " is not generated";
    kivo::make_move(m);
    ASSERT_NE(kivo::generate_targets(), kivo::king_capturable) << text << " leaves the king capturable";
}

// A game in progress: ply 3, its moves in the repetition table, cur_ply
// above ply 0, a half-move clock running.
inline void game_in_progress() {
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 17 30");
    for (const char* m : {"g1f3", "g8f6", "b1c3"}) {
        play(m);
        kivo::rep_insert();
    }
    ASSERT_EQ(kivo::worker.ply, 3);
    ASSERT_EQ(kivo::worker.cur_ply->fifty, 20);
}

}  // namespace kivo_test
