/*
 * Prints the outcome of checking a learn file and turns it into an exit code: 0 when clean, 1 for
 * a fault, 2 when the file could not be opened.
 */
#include "tools/learn_check_report.h"

#include <cerrno>
#include <cstdio>

#include "board/notation.h"
#include "learn/learn_walk.h"

namespace kivo {

int report_learn_check(const char* path) {
    const learn_file_check c = check_learn_file(path);
    if (c.open_error != 0) {
        // perror reads errno, which later calls may have changed, so the saved code is put back
        // first.
        errno = c.open_error;
        std::perror(path);
        return 2;
    }
    const learn_walk_result& r = c.walk;
    std::printf("%s: records %d, nodes %d, depth %d, games %lld\n", path, c.records, r.nodes, r.depth,
                static_cast<long long>(r.games));
    if (r.clean) {
        std::printf("clean\n");
    } else {
        std::printf("fault at record %d: %s\nline:", r.fault_record, r.fault);
        for (int i = 0; i < r.fault_ply; ++i) {
            char move[move_text_size];
            move_to_text(r.line[i], move);
            std::printf(" %s", move);
        }
        std::printf("\n");
    }
    return r.clean ? 0 : 1;
}

}  // namespace kivo
