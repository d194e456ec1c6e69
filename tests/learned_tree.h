// Learn files made by the tests of the learn tools: a fixture that works in
// a scratch directory with a fresh learn file, and games learned into it
// move by move with the search results given.
#pragma once

#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/make_move.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "notation/san.h"
#include "shell/shell.h"
#include "scratch_dir.h"
#include "support.h"

namespace kivo_test {

class learned_tree_test : public ::testing::Test {
protected:
    explicit learned_tree_test(const char* dir_prefix) : prefix_(dir_prefix) {}
    void SetUp() override {
        init_engine();
        dir_.emplace(prefix_);
        kivo::new_game();
        kivo::open_learn_file();
        ASSERT_GE(kivo::learn_file.fd, 0);
    }
    void TearDown() override {
        kivo::close_learn_file();
        kivo::new_game();
        dir_.reset();
    }

    // Learns the moves (coordinates or SAN) with result code 1 white won,
    // 2 black won, 3 draw; every ply gets the search depth given and the
    // score given plus score_per_ply for each ply before it.
    void learn(const std::string& moves, int code, int depth = 0, int score = 0, int score_per_ply = 0) {
        std::istringstream in(moves);
        std::string text;
        while (in >> text) {
            const kivo::move_bytes m = kivo::parse_move_text(text);
            ASSERT_NE(m.type, kivo::t_empty) << text;
            kivo::worker.cur_ply->result_depth = static_cast<std::int8_t>(depth);
            kivo::worker.cur_ply->result_score = static_cast<std::int16_t>(score + score_per_ply * kivo::worker.ply);
            kivo::make_move(m);
        }
        kivo::learn_pgn_result(code);
        while (kivo::worker.ply > 0) kivo::take_back();
    }

    std::optional<scratch_dir> dir_;

private:
    const char* prefix_;
};

}  // namespace kivo_test
