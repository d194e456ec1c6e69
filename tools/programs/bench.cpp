// kivo-bench [DEPTH [THREADS]]: searches a fixed set of positions to a
// fixed depth with the clock and the book off and without reading standard
// input. The node total of one thread (the default) is the search's
// fingerprint: a change that alters it changed what the engine does. With
// more threads the figures are those of the parallel search: nodes over
// all threads (they vary from run to run), the time to the depth and the
// speed.
//
// kivo-bench budget: the engine's own time budget, for the tools that
// check the time Kivo took (tools/measure/gui_move_times.sh). Reads lines
// "CLOCK_MS PLY MOVES INC_MS" (the clock, the game ply, the moves per
// control with 0 for the whole game, the increment) and prints for each the
// milliseconds time_budget gives the move, as the xboard front end asks it
// after "level" and "time".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>

#include "board/fen.h"
#include "board/tables.h"
#include "engine/state.h"
#include "engine/time_control.h"
#include "learn/learn_file.h"
#include "platform/clock.h"
#include "search/game_start.h"
#include "search/poll.h"
#include "search/search.h"
#include "search/think.h"

namespace {

constexpr int default_depth = 11;

const char* const bench_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
    "rnbqkbnr/ppp2ppp/4p3/3pP3/3P4/8/PPP2PPP/RNBQKBNR b KQkq - 0 3",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP3PPP/R1BQKB1R b KQ - 1 5",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "r1bqk2r/pp1nbppp/2p1pn2/3p4/2PP4/2N1PN2/PPQ2PPP/R1B1KB1R b KQkq - 1 7",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/2NPPN2/PPPQ1PPP/R4RK1 w - - 0 10",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7",
    "r1bqr1k1/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 b - - 4 6",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/2P2N1P/PPB2PP1/RNBQR1K1 w - - 0 12",
    "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11",
    "r4rk1/pp3ppp/2n1b3/q1pp4/8/P1P1PN2/1P1NBPPP/R2QK2R w KQ - 0 11",
    "4r1k1/p4ppp/1p6/2p5/2P5/1P3N2/P4PPP/4R1K1 b - - 0 1",
    "3r2k1/pp3pp1/4b2p/8/2P5/1P2B1P1/P4P1P/3R2K1 w - - 0 22",
    "6k1/pp4pp/2p5/3p4/3P1q2/2P2P2/PP3QPP/6K1 b - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/5k2/8/4P3/4K3/8/8/R6r w - - 0 1",
    "8/8/8/4k3/8/8/4PK2/8 w - - 0 1",
    "8/7k/8/8/3Q4/8/5q2/K7 w - - 0 1",
    "8/8/3bk3/8/3NK3/8/5P2/8 b - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "8/p7/8/8/8/8/7P/k6K w - - 0 1",
    "8/8/1p1k4/p1p5/P1P1K3/1P6/8/8 w - - 0 1",
    "8/8/8/4k3/8/8/8/4K2Q w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
};

int print_budgets() {
    using namespace kivo;
    long long clock = 0, increment = 0;
    int ply = 0, moves = 0;
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::sscanf(line, "%lld %d %d %lld", &clock, &ply, &moves, &increment) != 4 || clock < 0 || ply < 0 ||
            moves < 0 || increment < 0) {
            std::fprintf(stderr, "kivo-bench budget: want CLOCK_MS PLY MOVES INC_MS, not: %s", line);
            return 2;
        }
        game_clock c;
        c.time_left = static_cast<int>(std::min<long long>(clock, std::numeric_limits<int>::max()));
        c.moves_per_control = moves;
        c.time_increment = static_cast<int>(std::min<long long>(increment, std::numeric_limits<int>::max()));
        std::printf("%lld\n", static_cast<long long>(time_budget(c, ply)));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kivo;
    if (argc > 1 && std::strcmp(argv[1], "budget") == 0) return print_budgets();
    const int depth = argc > 1 ? std::atoi(argv[1]) : default_depth;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    build_tables();
    make_keys();
    learn_file.book_enabled = 0;
    std::int64_t total = 0;
    const std::int64_t start = clock_ms();
    int n = 0;
    for (const char* fen : bench_positions) {
        start_new_game();
        if (!parse_fen(fen)) {
            std::printf("refused: %s\n", fen);
            return 1;
        }
        search_limits limits;
        limits.depth = depth;
        limits.prints = false;
        limits.reads_input = false;
        set_search_threads(threads);
        think(limits);
        const std::int64_t nodes = search_nodes();
        total += nodes;
        std::printf("Position %2d: %lld nodes\n", ++n, static_cast<long long>(nodes));
    }
    const std::int64_t ms = clock_ms() - start;
    if (settings.search_threads > 1) std::printf("Threads: %d\n", settings.search_threads);
    std::printf("Nodes: %lld\n", static_cast<long long>(total));
    std::printf("Time: %lld ms\n", static_cast<long long>(ms));
    std::printf("NPS: %lld\n", static_cast<long long>(ms > 0 ? total * 1000 / ms : total));
    return 0;
}
