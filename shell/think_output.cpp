/*
 * Prints what the think driver reports, the finished iterations and the chosen move, as text on
 * standard output. Each protocol has a constant table of callbacks, and shell_output looks at
 * settings.xboard_mode on every call, so a table fetched before a mode switch keeps the old form.
 * Both tables share the empty no_book_line, so neither form says anything there.
 */
#include "shell/think_output.h"

#include <cstdio>

#include "board/derive.h"
#include "engine/state.h"
#include "eval/personality.h"
#include "search/think.h"

namespace kivo {

namespace {

// A score as the xboard protocol writes it: centipawns, or 100000 plus the
// moves to mate (negative when the engine is mated).
int protocol_score(int s) {
    // Zero means that s is no mate score and passes unchanged; 3 moves to mate give 100003, and -3
    // gives -100003.
    const int n = mate_in_moves(s);
    return n > 0 ? 100000 + n : n < 0 ? n - 100000 : s;
}

// depth, milliseconds, score, variation
void console_iteration(const iteration_report& r) {
    std::printf("%d %d %d %s\n", r.depth, static_cast<int>(r.elapsed_ms), r.score, r.pv);
    std::fflush(stdout);
}

// depth, score, centiseconds, nodes, variation
void xboard_iteration(const iteration_report& r) {
    std::printf("%2d %5d %6d %.0f %s\n", r.depth, protocol_score(r.first_record_score),
                static_cast<int>(r.elapsed_ms / 10), static_cast<double>(r.nodes), r.pv);
    std::fflush(stdout);
}

void no_book_line() {}

void console_move(const move_report& r) {
    const double nodes = static_cast<double>(r.nodes);
    // An elapsed time of 0 counts as 1 ms here, so the division below has no zero divisor: 500
    // nodes in 0 ms print as 500000 nps.
    const double seconds = static_cast<double>(r.elapsed_ms > 0 ? r.elapsed_ms : 1) / 1000.0;
    std::printf("Nodes = %.0f,  msec. = %d, nps = %.2f, time = %d\n", nodes, static_cast<int>(r.elapsed_ms),
                nodes / seconds, static_cast<int>(r.total_think_ms));
    std::printf("My best move is %s", r.move);
}

void xboard_move(const move_report& r) {
    std::printf("move %s\n", r.move);
    if (r.searched && resign && r.score < board_setup.resign_threshold) std::printf("resign\n");
}

}  // namespace

const think_output console_output = {console_iteration, no_book_line, console_move};
const think_output xboard_output = {xboard_iteration, no_book_line, xboard_move};

const think_output& shell_output() { return settings.xboard_mode ? xboard_output : console_output; }

}  // namespace kivo
