// What the think driver tells the front end: each finished iteration, a
// move taken from the book and the move chosen. Each front end (the
// console, xboard, UCI) writes them in its own form through one
// think_output; the search itself prints nothing.
#pragma once

#include <cstdint>

namespace kivo {

// A finished iteration, or the interrupted one after an abort.
struct iteration_report {
    int depth;
    int score;               // the root search's result, from the side to move
    int first_record_score;  // the first root record's: the best move's after the
                             // reordering, the first move's own in an interrupted iteration
    std::int64_t elapsed_ms;
    std::int64_t nodes;
    const char* pv;  // the moves, each followed by a space
};

// The move a think chose.
struct move_report {
    const char* move;  // coordinate text
    bool searched;     // a root search returned: score is its result
    int score;
    std::int64_t elapsed_ms;
    std::int64_t nodes;
    std::int64_t total_think_ms;  // over all searches since start-up
};

struct think_output {
    void (*iteration)(const iteration_report&);
    void (*book_move)();
    // Writes the chosen move; the think driver then waits for the helper
    // threads to stop. Null for a front end that writes the move itself
    // after think returns (UCI's bestmove waits for stop and names the
    // expected reply): it parks the helpers once the move is out.
    void (*move)(const move_report&);
};

}  // namespace kivo
