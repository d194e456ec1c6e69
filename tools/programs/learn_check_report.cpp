/*
 * Runs one check of a learn file and turns its outcome into printed lines and an exit status. The
 * outcomes are tried from worst to mildest: an open error, then a fault in the walk, then wrapped
 * scores, then clean, and the first that applies ends the report. Wrapped scores are therefore
 * listed only for a tree whose walk found no fault. The summary line comes before the last three
 * outcomes, so it is printed for a faulty tree as well.
 */
#include "tools/programs/learn_check_report.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "notation/coordinates.h"
#include "tree/learn_walk.h"

namespace kivo {

namespace {

// Wrapped scores listed one by one up to this many; the rest are counted.
constexpr std::size_t wrapped_listed = 20;
// Moves of the line before a wrapped record shown, the last ones.
constexpr std::size_t shown_moves = 8;

// Each line must hold at least one move, since its last one is the wrapped record's own and the
// rest lead to it.
void report_wrapped(const char* path, const std::vector<wrapped_score>& wrapped) {
    std::printf("%zu record%s a mate score wrapped to the wrong sign by an older Kivo (links and moves are sound):\n",
                wrapped.size(), wrapped.size() == 1 ? " holds" : "s hold");
    for (std::size_t i = 0; i < wrapped.size() && i < wrapped_listed; ++i) {
        const wrapped_score& w = wrapped[i];
        const std::size_t before = w.line.size() - 1;
        // a long line is shown by its last moves
        const std::size_t from = before > shown_moves ? before - shown_moves : 0;
        // The end stops one short to leave out the record's own move. With 12 moves in the line,
        // before is 11 and from is 3, so the 8 moves at indexes 3 to 10 follow the "... " and the
        // record is at ply 12.
        const std::vector<move_bytes> tail(w.line.begin() + static_cast<std::ptrdiff_t>(from), w.line.end() - 1);
        const std::string after = before == 0 ? "the start" : (from > 0 ? "... " : "") + line_text(tail, tail.size());
        std::printf("  record %d, ply %zu: %s after %s: score %d for its mover, who won %lld and lost %lld of its games\n",
                    w.record, before + 1, line_text({w.line.back()}, 1).c_str(), after.c_str(), w.rec.score,
                    static_cast<long long>(w.won), static_cast<long long>(w.lost));
    }
    if (wrapped.size() > wrapped_listed) std::printf("  and %zu more\n", wrapped.size() - wrapped_listed);
    std::printf("repair them with: kivo-learn repair-mates %s\n", path);
}

}  // namespace

int report_learn_check(const char* path) {
    const learn_file_check c = check_learn_file(path);
    if (c.open_error != 0) {
        // perror takes its text from errno, so the error kept by the check is put back first.
        errno = c.open_error;
        std::perror(path);
        return 2;
    }
    const learn_walk_result& r = c.walk;
    std::printf("%s: records %d, nodes %d, depth %d, games %lld\n", path, c.records, r.nodes, r.depth,
                static_cast<long long>(r.games));
    if (!r.clean) {
        std::printf("fault at record %d: %s\nline:", r.fault_record, r.fault);
        for (int i = 0; i < r.fault_ply; ++i) {
            char move[move_text_size];
            move_to_text(r.line[i], move);
            std::printf(" %s", move);
        }
        std::printf("\n");
        return 1;
    }
    if (!c.wrapped.empty()) {
        report_wrapped(path, c.wrapped);
        return 3;
    }
    std::printf("clean\n");
    return 0;
}

}  // namespace kivo
