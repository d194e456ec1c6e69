/*
 * Collects position fingerprints during a walk of the learn tree and answers lookups from them.
 * The calls go in the order start, entered for the records as the walk plays their moves, then
 * finish; until finish has run, records_of returns an empty list. entered relies on worker
 * standing after the record's move and on a parent being entered before its children. Lookups then
 * use two tables: records_of searches the sorted entries, and line_to climbs the parent links.
 */
#include "tree/position_index.h"

#include <algorithm>

#include "board/position.h"
#include "board/tables.h"
#include "learn/learning.h"
#include "notation/position_text.h"

namespace kivo {

namespace {

std::uint32_t fingerprint_of(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }

}  // namespace

std::uint64_t position_index_key(int rights) {
    std::uint64_t key = worker.white_to_move ? 0 : side_key;
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 6; ++k) {
            const int kind = side == 1 ? k : k + 6;  // sides[1] is White
            for (bitboard b = worker.sides[side].pieces[k]; b; b &= b - 1) key ^= piece_keys[kind][first_bit(b)];
        }
    for (int i = 0; i < 4; ++i)
        if (rights & (1 << i)) key ^= castle_keys[i];
    return key;
}

void position_index::start(std::int32_t records) {
    entries_.clear();
    entries_.shrink_to_fit();
    entries_.reserve(static_cast<std::size_t>(std::max(records, 0)));
    parent_.assign(static_cast<std::size_t>(std::max(records, 0)), -1);
    parent_.shrink_to_fit();
    rights_.assign(max_learned_plies + 2, all_castling_rights);
    sorted_ = false;
}

void position_index::entered(std::int32_t record, std::int32_t parent) {
    const int ply = worker.ply;  // the record's move is made
    if (record <= 0 || static_cast<std::size_t>(record) >= parent_.size() || ply < 1 ||
        ply >= static_cast<int>(rights_.size()))
        return;
    const move_bytes& m = worker.ply_stack[ply - 1].move;
    // Slot ply - 1 still holds the parent's rights, because a depth-first walk overwrites only
    // deeper slots until it leaves that parent. Both squares are applied, so a move onto a square
    // can change the rights as well as a move off it.
    rights_[ply] = castling_rights_after(castling_rights_after(rights_[ply - 1], m.from), m.to);
    parent_[static_cast<std::size_t>(record)] = parent;
    entries_.push_back({fingerprint_of(position_index_key(rights_[ply])), record});
}

void position_index::finish() {
    // By fingerprint, a byte at a time from the lowest (a radix sort: a
    // tenth of the time of a comparison sort on a tree of a million
    // records). Each pass is stable, so the records of one fingerprint
    // stay in the walk's order.
    std::vector<entry> spare(entries_.size());
    for (int shift = 0; shift < 32; shift += 8) {
        // Counts go one slot up, so that after the running sum start[d] is the number of entries
        // with a smaller byte: for the bytes 2, 0, 2 the 0 goes to place 0 and the 2s, in their
        // old order, to places 1 and 2.
        std::size_t start[257] = {};
        for (const entry& e : entries_) ++start[((e.fingerprint >> shift) & 0xff) + 1];
        for (int d = 0; d < 256; ++d) start[d + 1] += start[d];
        for (const entry& e : entries_) spare[start[(e.fingerprint >> shift) & 0xff]++] = e;
        entries_.swap(spare);
    }
    entries_.shrink_to_fit();  // room was made for every record of the file
    rights_.clear();
    rights_.shrink_to_fit();
    sorted_ = true;
}

std::vector<std::int32_t> position_index::records_of(std::uint64_t key) const {
    std::vector<std::int32_t> out;
    if (!sorted_) return out;
    const std::uint32_t f = fingerprint_of(key);
    auto at = std::lower_bound(entries_.begin(), entries_.end(), f,
                               [](const entry& e, std::uint32_t v) { return e.fingerprint < v; });
    for (; at != entries_.end() && at->fingerprint == f; ++at) out.push_back(at->record);
    return out;
}

bool position_index::line_to(std::int32_t record, std::vector<std::int32_t>& line) const {
    line.clear();
    for (std::int32_t n = record; n != 0;) {
        // A parent of -1 marks a record the walk did not enter; the length limit ends the climb
        // even if the links formed a loop.
        if (n < 0 || static_cast<std::size_t>(n) >= parent_.size() || parent_[static_cast<std::size_t>(n)] < 0 ||
            static_cast<int>(line.size()) >= max_learned_plies) {
            line.clear();
            return false;
        }
        line.push_back(n);
        n = parent_[static_cast<std::size_t>(n)];
    }
    std::reverse(line.begin(), line.end());
    // Record 0 skips the loop and leaves the line empty, so it gives false too.
    return !line.empty();
}

std::size_t position_index::bytes() const {
    return entries_.capacity() * sizeof(entry) + parent_.capacity() * sizeof(std::int32_t);
}

}  // namespace kivo
