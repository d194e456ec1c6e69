// kivo-learncheck FILE: opens a learn file read-only and walks its whole
// tree with the engine's own record reader and move rules. Prints the
// node count, the depth of the longest line and the number of games the
// tree has learned; exits 0 only when the walk is clean.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "board/tables.h"
#include "learn/learn_file.h"
#include "learn/learn_walk.h"
#include "shell/notation.h"
#include "shell/setup.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    using namespace kivo;
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivo-learncheck FILE\n");
        return 2;
    }
    learn_fd = open(argv[1], O_RDONLY);
    if (learn_fd < 0) {
        std::perror(argv[1]);
        return 2;
    }
    build_tables();
    make_keys();
    new_game();
    const learn_walk_result r = walk_learn_tree();
    std::printf("%s: records %d, nodes %d, depth %d, games %lld\n", argv[1], learn_records, r.nodes, r.depth,
                static_cast<long long>(r.games));
    if (r.clean) {
        std::printf("clean\n");
    } else {
        std::printf("fault at record %d: %s\nline:", r.fault_record, r.fault);
        for (int i = 0; i < r.fault_ply; ++i) {
            format_move(r.line[i]);
            std::printf(" %s", command_word);
        }
        std::printf("\n");
    }
    close_learn_file();
    return r.clean ? 0 : 1;
}
