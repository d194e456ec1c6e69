/*
 * Merges by copying A whole and then adding B's tree to the copy node by node. Both inputs are
 * opened and walked before the output is created, so a refused merge leaves nothing behind. The
 * merge reads a node through B's view, then finds or allocates its counterpart through the
 * output's view. All record calls go through the shared learn_file, so the right view must be made
 * current before each group of them.
 */
#include "tree/tree_merge.h"


#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "board/saturate.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "platform/file.h"
#include "tree/file_copy.h"
#include "tree/learn_walk.h"

namespace kivo {

namespace {

// One of the files taking part: its descriptor and its record count. The
// engine's record functions work on the one open learn file, so each
// access first makes this file that one.
struct learn_view {
    int fd = -1;
    std::int32_t records = 0;
    void use() const {
        learn_file.fd = fd;
        learn_file.records = records;
    }
    // Takes the record count from the file itself; use() later restores that stored count without
    // measuring again.
    void open_as_learn_file() {
        learn_file.fd = fd;
        refresh_learn_size();
        records = learn_file.records;
    }
    // After a write that may have grown the file.
    void keep() { records = learn_file.records; }
};

// Walks whichever file learn_file stands for, so the caller opens it there first; path only names
// it in the message. An empty string means a clean walk.
std::string walk_fault(const char* path) {
    const learn_walk_result r = walk_learn_tree();
    if (r.clean) return "";
    return std::string(path) + ": the tree does not walk clean (record " + std::to_string(r.fault_record) +
           ": " + r.fault + ")";
}

// The sum is formed in 64 bits, so it cannot overflow before it is narrowed: 2147483000 + 1000
// gives 2147483647.
std::int32_t saturated_sum(std::int32_t a, std::int32_t b) { return saturate_to<std::int32_t>(std::int64_t{a} + b); }

// B's node r joins the node t of the output.
void join(learn_rec& t, const learn_rec& r) {
    t.white_wins = saturated_sum(t.white_wins, r.white_wins);
    t.black_wins = saturated_sum(t.black_wins, r.black_wins);
    t.draws = saturated_sum(t.draws, r.draws);
    // Depth and score move together, since a score means little without the depth it came from.
    if (r.depth > t.depth) {
        t.depth = r.depth;
        t.score = r.score;
    }
    t.mark = std::max(t.mark, r.mark);
}

// Walks B's tree and writes every node into the output: the stack holds
// pairs of a B record still to merge and the output record whose reply
// list receives it (0 for the list of the starting position).
bool merge_into(learn_view& b, learn_view& out, tree_merge_result& result) {
    std::vector<std::pair<std::int32_t, std::int32_t>> stack{{1, 0}};
    std::int64_t steps = 0;
    while (!stack.empty()) {
        const auto [bn, parent] = stack.back();
        stack.pop_back();
        if (bn == 0) continue;
        // A walk without loops takes at most one step per record, so more steps than records means
        // the links loop. Zero links are skipped above and do not count.
        if (++steps > b.records) {
            result.error = "B's tree is longer than its file";
            return false;
        }
        learn_rec r;
        b.use();
        if (!read_learn_rec(bn, r)) {
            result.error = "cannot read record " + std::to_string(bn) + " of B";
            return false;
        }
        out.use();
        learn_rec p;
        // The starting position's list begins at record 1. Head can therefore be 0 only when there
        // is a parent, and p has then been read.
        std::int32_t head = 1;
        if (parent != 0) {
            if (!read_learn_rec(parent, p)) return false;
            head = p.child;
        }
        // When the move is not in the list, last is the record the new one is linked behind.
        std::int32_t last = 0, target = head ? find_sibling(head, r.move, last) : 0;
        learn_rec t;
        if (target != 0) {
            if (!read_learn_rec(target, t)) return false;
            join(t, r);
            ++result.joined;
        } else {
            target = alloc_learn_rec();
            if (target == 0) {
                result.error = "no record can be added to the output";
                return false;
            }
            // B's links are record numbers of B's file and mean nothing in the output; the new
            // node's own links are set as its replies and later siblings are merged.
            t = r;
            t.sibling = 0;
            t.child = 0;
            learn_rec link;
            if (head == 0) {
                p.child = target;  // the first reply: the parent was read above
                if (!write_learn_rec(parent, p)) return false;
            } else if (!read_learn_rec(last, link) || (link.sibling = target, !write_learn_rec(last, link))) {
                return false;
            }
            ++result.added;
        }
        if (!write_learn_rec(target, t)) return false;
        // Without this the next out.use() would bring back the old count and leave out a record
        // just added.
        out.keep();
        // The sibling goes into the same reply list, the child into the list of the node just
        // written. The child is popped first, so a node's replies are merged before its next
        // sibling, and target is already written when they look it up as their parent.
        stack.push_back({r.sibling, parent});
        stack.push_back({r.child, target});
    }
    return true;
}

}  // namespace

tree_merge_result merge_learn_trees(const char* a_path, const char* b_path, const char* out_path) {
    tree_merge_result result;
    // learn_file is about to be pointed at other descriptors, which would lose the one it holds.
    close_learn_file();
    learn_view a, b, out;
    a.fd = file_open(a_path, false);
    b.fd = file_open(b_path, false);
    std::string temp_name;
    // Each return after this point goes through here. A message already set by merge_into is kept
    // over the general one passed in, and the temporary file is removed as long as temp_name is
    // set.
    auto finish = [&](const std::string& error) {
        for (int fd : {a.fd, b.fd, out.fd})
            if (fd >= 0) file_close(fd);
        learn_file.fd = -1;
        learn_file.records = 0;
        if (!temp_name.empty()) file_remove(temp_name.c_str());
        result.ok = error.empty();
        if (!error.empty() && result.error.empty()) result.error = error;
        return result;
    };
    if (a.fd < 0) return finish(std::string("cannot open ") + a_path);
    if (b.fd < 0) return finish(std::string("cannot open ") + b_path);
    if (file_size(a.fd) < 0 || file_size(b.fd) < 0) return finish("cannot read the inputs' sizes");
    if (file_is(a.fd, out_path) || file_is(b.fd, out_path))
        return finish(std::string("the output ") + out_path + " is one of the inputs");
    a.open_as_learn_file();
    std::string fault = walk_fault(a_path);
    if (!fault.empty()) return finish(fault);
    b.open_as_learn_file();
    fault = walk_fault(b_path);
    if (!fault.empty()) return finish(fault);

    temp_name = std::string(out_path) + "." + std::to_string(process_id()) + ".tmp";
    out.fd = file_create(temp_name.c_str());
    if (out.fd < 0) {
        temp_name.clear();
        return finish(std::string("cannot create ") + out_path);
    }
    // A byte copy keeps A's record numbers, so its header and links hold in the output unchanged.
    if (!copy_file_bytes(a.fd, out.fd)) return finish(std::string("cannot copy ") + a_path);
    out.open_as_learn_file();
    {
        learn_lock lock;
        out.keep();
        if (!merge_into(b, out, result)) return finish("cannot write the merged tree");
    }
    // The data is synced before the rename, so the final name does not come to stand for contents
    // still unwritten.
    if (!file_sync(out.fd) || !file_replace(temp_name.c_str(), out_path))
        return finish(std::string("cannot put the output in place as ") + out_path);
    temp_name.clear();
    return finish("");
}

}  // namespace kivo
