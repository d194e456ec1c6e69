// One learn tree from two: the trees of two learn files, learned on
// different machines, joined into a third file. A and B are only read.
#pragma once

#include <cstdint>
#include <string>

namespace kivo {

struct tree_merge_result {
    bool ok = false;
    std::string error;            // why the merge was refused or failed
    std::int64_t joined = 0;      // B's nodes added onto a node A holds
    std::int64_t added = 0;       // B's nodes new to A's tree
};

// Writes to out_path A's file with B's tree merged in: a node both trees
// hold gets the sum of their game counts, the score and depth of the
// deeper search (A's when the depths are equal) and the mark of either; a
// node only B holds is added with its counts, score and mark. The header
// switches are A's. Both trees must walk clean first, and out_path must
// name neither input. The output is built under a temporary name and
// takes its place only when complete. The current position must be the
// standard starting position at ply 0; the open learn file, if any, is
// closed.
tree_merge_result merge_learn_trees(const char* a_path, const char* b_path, const char* out_path);

}  // namespace kivo
