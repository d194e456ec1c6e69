/*
 * Finds learned scores whose sign contradicts the games behind them, and negates them. The search
 * walks the tree depth first with an explicit path and judges a record only after its replies,
 * because a single reply without the trace clears the moves above it. The repair checks the tree,
 * collects the full list and only then writes. It works through the shared learn_file, which
 * stands for either the original, backed up first, or a temporary copy that is renamed at the end.
 */
#include "tree/wrapped_scores.h"

#include <utility>

#include "learn/learning.h"
#include "notation/coordinates.h"
#include "notation/legal_moves.h"
#include "platform/file.h"
#include "tree/file_copy.h"
#include "tree/learn_walk.h"

namespace kivo {

// Turns the counts to the mover's view and compares them with the sign. At ply 3, Black's move, a
// score of 7438 with one White win and no Black win counts as won 0, lost 1, so it is true; at
// 5999 it is false whatever the games. Draws have no say.
bool wrapped_sign(const learn_rec& r, int ply) {
    if (!counters_sound(r)) return false;
    const bool white = (ply & 1) == 0;
    const std::int64_t won = white ? r.white_wins : r.black_wins;
    const std::int64_t lost = white ? r.black_wins : r.white_wins;
    if (r.score >= wrapped_score_floor && r.score <= max_learned_score) return lost > 0 && won == 0;
    if (r.score <= -wrapped_score_floor && r.score >= -max_learned_score) return won > 0 && lost == 0;
    return false;
}

namespace {

// A record being walked: its reply list is read one reply at a time, and
// whether every reply finished so far carries the trace.
struct open_record {
    std::int32_t number;
    learn_rec rec;
    // The next record of the reply list to visit; 0 once the list is done or cannot be followed.
    std::int32_t next_reply;
    // Starts true, so a record without replies is judged by its own score and games alone.
    bool replies_wrapped;
};

}  // namespace

std::vector<wrapped_score> find_wrapped_scores() {
    std::vector<wrapped_score> found;
    refresh_learn_size();
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(learn_file.records), 0);
    std::vector<open_record> path;
    // Grows and shrinks with path, so at each moment it spells the moves down to the last open
    // record.
    std::vector<move_bytes> line;
    learn_rec_reader records;
    // Opens record n below the records on the path; false when it cannot
    // be followed (outside the file, unreadable, or met before).
    const auto open = [&](std::int32_t n) {
        learn_rec r;
        if (!valid_node(n) || seen[static_cast<std::size_t>(n)] || !records.read(n, r)) return false;
        seen[static_cast<std::size_t>(n)] = 1;
        path.push_back({n, r, r.child, true});
        line.push_back(r.move);
        return true;
    };
    std::int32_t top = 1;
    // Each pass handles one first move with its whole subtree; the loop ends when the next sibling
    // cannot be opened.
    while (open(top)) {
        while (!path.empty()) {
            open_record& at = path.back();
            // At the ply limit the replies are not opened, and the record is judged as the end of
            // its line.
            if (at.next_reply != 0 && path.size() < static_cast<std::size_t>(max_learned_plies)) {
                const std::int32_t reply = at.next_reply;
                learn_rec r;
                // The link onward is stored before open() runs, because open() grows path and may
                // move its elements, leaving the reference at dangling. For the same reason the
                // next line goes through path.back(), which is still this record when open()
                // fails.
                at.next_reply = valid_node(reply) && records.read(reply, r) ? r.sibling : 0;
                if (!open(reply)) path.back().next_reply = 0;
                continue;
            }
            // A copy, since the record is still needed after it is popped.
            const open_record done = at;
            const int ply = static_cast<int>(path.size()) - 1;
            const bool wrapped = done.replies_wrapped && wrapped_sign(done.rec, ply);
            if (wrapped) {
                const bool white = (ply & 1) == 0;
                found.push_back({done.number, done.rec, line, white ? done.rec.white_wins : done.rec.black_wins,
                                 white ? done.rec.black_wins : done.rec.white_wins});
            }
            path.pop_back();
            line.pop_back();
            // A finished first move leads to its sibling; any other passes its verdict to its
            // parent. With one wrapped and one sound reply the parent's flag becomes false, so the
            // parent is not wrapped, and neither is any move above it.
            if (path.empty())
                top = done.rec.sibling;
            else
                path.back().replies_wrapped = path.back().replies_wrapped && wrapped;
        }
    }
    return found;
}

// Takes at most the first moves of the line; a count beyond its length gives the whole line, and 0
// gives an empty text.
std::string line_text(const std::vector<move_bytes>& line, std::size_t moves) {
    std::string text;
    for (std::size_t i = 0; i < moves && i < line.size(); ++i) {
        if (i > 0) text += ' ';
        text += coordinate_text(playable_move(line[i]));
    }
    return text;
}

namespace {

// Finds and negates the wrapped scores of the open learn file, whose lock
// the caller holds: each record is read again and written whole. `path`
// names the file in messages (and, with backup_first, the backup). False
// when the tree does not walk clean or a write fails.
bool repair_open_file(wrapped_repair_result& result, const char* path, bool backup_first) {
    // The search passes over broken links silently and would return a partial list, so damage has
    // to be caught first.
    const learn_walk_result walk = walk_learn_tree();
    if (!walk.clean) {
        result.error = std::string(path) + ": the tree is damaged at record " + std::to_string(walk.fault_record) +
                       ": " + walk.fault + " (kivo-learn check " + path + " shows where)";
        return false;
    }
    std::vector<wrapped_score> found = find_wrapped_scores();
    // Returns before the backup and before any write, so such a file is not touched.
    if (found.empty()) return true;
    if (backup_first) {
        const std::string backup = std::string(path) + ".bak";
        const std::string temp = backup + "." + std::to_string(process_id()) + ".tmp";
        const int fd = file_create(temp.c_str());
        // The backup is written and synced under a temporary name and gets its real name only when
        // whole, all before the first score changes.
        const bool copied = fd >= 0 && copy_file_bytes(learn_file.fd, fd) && file_sync(fd);
        if (fd >= 0) file_close(fd);
        if (!copied) {
            file_remove(temp.c_str());
            result.error = "cannot write the backup " + backup;
            return false;
        }
        if (!file_place(temp.c_str(), backup.c_str())) {
            result.error = backup + " exists: move it away first, or write the repaired file elsewhere "
                                    "(kivo-learn repair-mates " + path + " OUT.dat)";
            return false;
        }
        result.backup = backup;
    }
    for (const wrapped_score& w : found) {
        learn_rec r;
        if (!read_learn_rec(w.record, r)) {
            result.error = "cannot read record " + std::to_string(w.record);
            return false;
        }
        // A score of -7438 with one win and no loss becomes 7438, which wrapped_sign no longer
        // matches, so a second repair leaves it alone.
        r.score = static_cast<std::int16_t>(-r.score);
        if (!write_learn_rec(w.record, r)) {
            result.error = "cannot write record " + std::to_string(w.record);
            return false;
        }
    }
    if (!file_sync(learn_file.fd)) {
        result.error = std::string("cannot write ") + path + " through to the disk";
        return false;
    }
    // Filled only after the sync, so a failed repair reports no records as repaired; the entries
    // still hold the old scores.
    result.repaired = std::move(found);
    return true;
}

}  // namespace

wrapped_repair_result repair_wrapped_scores(const char* path, const char* out_path) {
    wrapped_repair_result result;
    close_learn_file();
    std::string temp_name;
    int in_fd = -1;
    // repair_open_file leaves its message in result.error, so finish with an empty text still
    // reports failure when one is set there.
    auto finish = [&](const std::string& error) {
        if (in_fd >= 0 && in_fd != learn_file.fd) file_close(in_fd);
        close_learn_file();
        if (!temp_name.empty()) file_remove(temp_name.c_str());
        result.ok = error.empty() && result.error.empty();
        if (!error.empty() && result.error.empty()) result.error = error;
        return result;
    };
    if (!out_path) {
        learn_file.fd = file_open(path, true);
        if (learn_file.fd < 0) return finish(std::string("cannot open ") + path + " for writing");
        {
            learn_lock lock;
            // The return value is not needed, since finish judges by result.error. The block ends
            // first, so the lock is released before the file is closed.
            repair_open_file(result, path, true);
        }
        return finish("");
    }
    in_fd = file_open(path, false);
    if (in_fd < 0) return finish(std::string("cannot open ") + path);
    if (file_is(in_fd, out_path))
        return finish(std::string("the output ") + out_path + " is the input: leave it out to repair in place");
    temp_name = std::string(out_path) + "." + std::to_string(process_id()) + ".tmp";
    const int out_fd = file_create(temp_name.c_str());
    if (out_fd < 0) {
        // Nothing was created under this name, so finish must not remove it.
        temp_name.clear();
        return finish(std::string("cannot create ") + out_path);
    }
    // the input's lock, as a learning engine takes it, for a copy that no
    // learning is halfway through
    file_lock(in_fd);
    const bool copied = copy_file_bytes(in_fd, out_fd);
    file_unlock(in_fd);
    if (!copied) {
        // The copy is not yet learn_file, so finish would not close it; from the assignment below
        // on, it does.
        file_close(out_fd);
        return finish(std::string("cannot copy ") + path);
    }
    learn_file.fd = out_fd;
    refresh_learn_size();
    if (!repair_open_file(result, path, false)) return finish("");
    // This sync also covers a copy without wrapped scores, for which repair_open_file returns
    // before its own.
    if (!file_sync(out_fd) || !file_replace(temp_name.c_str(), out_path))
        return finish(std::string("cannot put the output in place as ") + out_path);
    temp_name.clear();
    return finish("");
}

}  // namespace kivo
