// What a search may do: its depth, its clock, its node count, the root
// moves it may choose from, whether it is for a move of the engine's own,
// the side the engine plays, and whether it prints and reads input. Each
// front end fills one value and hands it to the think driver, which holds
// it for the search's length.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace kivo {

// The depth of a search without a clock until a command sets another.
constexpr int default_depth_limit = 12;
// The depth limit of searches that the clock or input ends: pondering,
// analysis, play under a clock.
constexpr int open_depth = 60;
// The time per move until a clock sets one: in effect none (2.8 hours).
constexpr std::int64_t unlimited_move_time = 10'000'000;
constexpr int max_root_choices = 256;

struct search_limits {
    int depth = default_depth_limit;  // the highest iteration; below 1, none
    bool use_clock = false;           // the search stops move_time after its start
    std::int64_t move_time = unlimited_move_time;  // milliseconds
    // The search takes all of move_time (UCI's movetime): no iteration is
    // left unstarted because it would likely not finish in the time left.
    bool whole_time = false;
    // Nodes of all threads after which the search stops and plays its best
    // move; 0: no limit. It is looked at with the input, every few
    // thousand nodes.
    std::int64_t nodes = 0;
    // A search on the opponent's time: no book move, and no move when it
    // ends, by itself or by input.
    bool ponder = false;
    // Analysis: as pondering, and a mate found does not end it.
    bool analysis = false;
    // The root moves the search may choose from (origin and destination,
    // and the promotion piece in flags); none: every move.
    move_bytes root_choices[max_root_choices]{};
    int root_choice_count = 0;
    // The side the engine plays in the game (the evaluation and the move
    // bonuses favour it), as the front end's mode has it.
    played_side engine_side = played_side::neither;
    // Off for the bench and tests: the think driver prints no thinking
    // lines and no move report, and the poll never reads standard input.
    bool prints = true;
    bool reads_input = true;
};

}  // namespace kivo
