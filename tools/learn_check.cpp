// kivo-learncheck FILE: the old name of `kivo-learn check FILE`, kept for
// the scripts that call it. Walks the whole tree of a learn file read-only
// with the engine's own record reader and move rules; prints the node
// count, the depth of the longest line and the number of games the tree
// has learned; exits 0 only when the walk is clean and no mate score is
// wrapped to the wrong sign (3 when some are: kivo-learn repair-mates
// repairs them).
#include <cstdio>

#include "board/tables.h"
#include "tools/learn_check_report.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivo-learncheck FILE\n");
        return 2;
    }
    kivo::build_tables();
    kivo::make_keys();
    return kivo::report_learn_check(argv[1]);
}
