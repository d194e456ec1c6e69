// kivo-random-tree: makes a learn tree of random games for measuring the
// book and its preload, and measures the preload on it.
//
//   kivo-random-tree make GAMES [PLIES] [SEED] [--no-results]
//       learns GAMES random legal games of up to PLIES plies (default 60)
//       into learn.dat in the current directory, or in the folder the
//       variable KIVO_DIR names, as the engine does (made when missing), each
//       ply with a random search depth and score; results are random, or
//       none with --no-results (then the book never offers a move and the
//       engine preloads at every move inside the tree).
//   kivo-random-tree probe MS [LINES] [SEED]
//       follows LINES random lines of 0 to 7 plies into the tree of
//       learn.dat and runs the book call with the preload limit of a move
//       budget of MS milliseconds, as the think driver gives it; prints
//       the worst and mean preload time and records read.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/tables.h"
#include "engine/state.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "movegen/generate.h"
#include "platform/data_dir.h"
#include "search/game_start.h"
#include "search/search.h"
#include "search/think.h"
#include "search/tt.h"
#include "shell/command_line.h"
#include "shell/learn_commands.h"

namespace {

using namespace kivo;

void back_to_start() {
    while (worker.ply > 0) take_back();
}

void random_game(std::mt19937& rng, int plies) {
    std::vector<move_rec> legal;
    for (int i = 0; i < plies; ++i) {
        generate_targets();
        expand_targets(worker.cur_ply->list_start);
        legal.clear();
        for (move_rec* m = worker.cur_ply->list_start; m < (worker.cur_ply + 1)->list_start; ++m)
            if (legal_move(*m)) legal.push_back(*m);
        if (legal.empty()) return;
        worker.cur_ply->result_depth = static_cast<std::int8_t>(1 + rng() % 12);
        worker.cur_ply->result_score = static_cast<std::int16_t>(static_cast<int>(rng() % 400) - 200);
        make_move(legal[rng() % legal.size()]);
    }
}

int make_tree(int games, int plies, unsigned seed, bool results) {
    open_learn_file(console_merge_report());
    if (learn_file.fd < 0) return 1;
    std::mt19937 rng(seed);
    const auto start = std::chrono::steady_clock::now();
    for (int g = 0; g < games; ++g) {
        random_game(rng, plies);
        if (results) {
            learn_pgn_result(1 + static_cast<int>(rng() % 3));
        } else {
            game_learning.white_won = game_learning.black_won = game_learning.draw = 0;
            learn_from_game();
        }
        back_to_start();
        if ((g + 1) % 5000 == 0) std::printf("%d games\n", g + 1);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    refresh_learn_size();
    learn_rec h;
    read_learn_rec(0, h);
    std::printf("learn.dat: %d games learned, %d records handed out, %.1f s\n", games, header_handed_out(h), s);
    close_learn_file();
    return 0;
}

int probe(int ms, int lines, unsigned seed) {
    open_learn_file(console_merge_report());
    if (learn_file.fd < 0) return 1;
    std::mt19937 rng(seed);
    search_limits clock;
    clock.use_clock = true;
    clock.move_time = ms;
    const preload_limit limit = preload_budget(clock);
    std::int64_t worst_us = 0, sum_us = 0, worst_records = 0;
    int probes = 0, cut = 0, book_moves = 0;
    for (int l = 0; l < lines; ++l) {
        const int plies = static_cast<int>(rng() % 8);
        for (int i = 0; i < plies; ++i) {
            // A random recorded move of the position, if the tree has one.
            walk_game_to_node();
            std::vector<move_bytes> moves;
            learn_rec r;
            for (std::int32_t n = opening_book.cursor; n != 0 && read_learn_rec(n, r); n = r.sibling)
                if (legal_move(r.move)) moves.push_back(r.move);
            if (moves.empty()) break;
            make_move(moves[rng() % moves.size()]);
        }
        tt_clear();
        worker.root_ply = worker.ply;
        move_bytes m;
        if (book_probe(m, limit)) {
            ++book_moves;
        } else {
            ++probes;
            cut += opening_book.last_preload.cut;
            sum_us += opening_book.last_preload.us;
            if (opening_book.last_preload.us > worst_us) worst_us = opening_book.last_preload.us;
            if (opening_book.last_preload.records > worst_records) worst_records = opening_book.last_preload.records;
        }
        back_to_start();
    }
    std::printf("move budget %d ms: preload limit %lld us, %d records\n", ms, static_cast<long long>(limit.max_us),
                limit.max_records);
    std::printf("%d preloads (%d cut by the limit), %d book moves: worst %.3f ms, mean %.3f ms, most records %lld\n",
                probes, cut, book_moves, static_cast<double>(worst_us) / 1000.0,
                probes ? static_cast<double>(sum_us) / probes / 1000.0 : 0.0, static_cast<long long>(worst_records));
    close_learn_file();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // the engine's folder, when KIVO_DIR names one
    if (const char* dir = std::getenv(data_dir_variable); dir && *dir) {
        std::string why;
        if (!set_data_dir(dir, why)) {
            std::fprintf(stderr, "kivo-random-tree: cannot make the folder %s: %s\n", dir, why.c_str());
            return 1;
        }
    }
    build_tables();
    make_keys();
    start_new_game();
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0) {
        bool results = true;
        std::vector<const char*> numbers;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--no-results") == 0)
                results = false;
            else
                numbers.push_back(argv[i]);
        }
        const int games = std::atoi(numbers[0]);
        const int plies = numbers.size() > 1 ? std::atoi(numbers[1]) : 60;
        const unsigned seed = numbers.size() > 2 ? static_cast<unsigned>(std::atoi(numbers[2])) : 1;
        return make_tree(games, plies, seed, results);
    }
    if (argc >= 3 && std::strcmp(argv[1], "probe") == 0)
        return probe(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 200,
                     argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 1);
    std::fprintf(stderr,
                 "usage: kivo-random-tree make GAMES [PLIES] [SEED] [--no-results]\n"
                 "       kivo-random-tree probe MS [LINES] [SEED]\n");
    return 2;
}
