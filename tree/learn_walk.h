// A soundness check of the whole learn tree in the open learn file: the
// header against the file's size, then every node reached from record 1,
// each recorded move replayed on the board in the position where the tree
// records it. Only reads the file.
#pragma once

#include <cstdint>
#include <vector>

#include "board/position.h"
#include "learn/learning.h"
#include "tree/wrapped_scores.h"

namespace kivo {

struct learn_walk_result {
    bool clean = true;
    std::int32_t nodes = 0;  // move records reached from record 1
    int depth = 0;           // plies of the longest line in the tree
    std::int64_t games = 0;  // results counted in the list of the starting position
    // Where the walk stopped when it is not clean: the record at fault (the
    // one holding a bad link, or the one whose move cannot be played), what
    // is wrong, and the line of moves leading to that record's position.
    std::int32_t fault_record = 0;
    const char* fault = "";
    int fault_ply = 0;
    move_bytes line[max_learned_plies];
};

// What a walk tells about each record it enters, in the walk's order
// (depth-first, each list in the file's order): called with the record's
// move made on the board, and the record of the move before it (0 for a
// move of the starting position's list).
class learn_walk_visitor {
public:
    virtual void entered(std::int32_t record, std::int32_t parent) = 0;

protected:
    ~learn_walk_visitor() = default;
};

// Walks the tree of the open learn file from the standard starting
// position, which must be the current position at ply 0, telling `visitor`
// (when given) of every sound record it enters. Each record is visited at
// most once, so the walk ends on any file. The position is left as it was
// found.
learn_walk_result walk_learn_tree(learn_walk_visitor* visitor = nullptr);

// The check of a learn file by name (kivo-learn check):
// opens it read-only, walks it from a new game's starting position and
// closes it again. The tools print what it found.
struct learn_file_check {
    int open_error = 0;        // the errno of a file that cannot be opened, 0 when it was walked
    std::int32_t records = 0;  // whole records the file holds
    learn_walk_result walk;
    // When the walk is clean: the records whose scores were wrapped to the
    // wrong sign (find_wrapped_scores).
    std::vector<wrapped_score> wrapped;
};
learn_file_check check_learn_file(const char* path);

}  // namespace kivo
