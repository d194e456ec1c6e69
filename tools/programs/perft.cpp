// kivo-perft [--engine] DEPTH [FEN]: counts the leaves of the legal move
// tree with the engine's own generator, make and take back, one line per
// root move. The standard tree (all four promotion pieces) by default, the
// engine's own tree (queen and knight promotions) with --engine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/fen.h"
#include "board/tables.h"
#include "movegen/perft.h"
#include "notation/coordinates.h"
#include "search/game_start.h"

int main(int argc, char** argv) {
    using namespace kivo;
    perft_tree tree = perft_tree::standard;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--engine") {
        tree = perft_tree::engine;
        first = 2;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: kivo-perft [--engine] DEPTH [FEN]\n");
        return 1;
    }
    const int depth = std::atoi(argv[first]);
    std::string fen;
    for (int i = first + 1; i < argc; ++i) fen += std::string(i > first + 1 ? " " : "") + argv[i];
    build_tables();
    make_keys();
    start_new_game();
    if (!fen.empty() && !parse_fen(fen.c_str())) {
        std::fprintf(stderr, "refused FEN: %s\n", fen.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t nodes = perft_divide(depth, [](const move_bytes& m, std::uint64_t count) {
        char move[move_text_size];
        move_to_text(m, move);
        std::printf("%s: %llu\n", move, static_cast<unsigned long long>(count));
    }, tree);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("Nodes: %llu\n", static_cast<unsigned long long>(nodes));
    std::printf("Time: %lld ms\n", static_cast<long long>(ms));
    std::printf("NPS: %llu\n", static_cast<unsigned long long>(ms > 0 ? nodes * 1000 / ms : nodes * 1000));
    return 0;
}
