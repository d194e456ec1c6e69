// Shared set-up for the unit tests: the start-up tables, once per process,
// and a position from a FEN.
#pragma once

#include <gtest/gtest.h>

#include "board/tables.h"
#include "shell/setup.h"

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

}  // namespace kivo_test
