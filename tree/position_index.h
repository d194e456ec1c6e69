// An index of the positions of the learn tree, for finding a position
// given as a FEN without searching the tree: for each move record a walk
// of the tree entered, a 32-bit fingerprint of the position after its move,
// and the record of the move before it, from which the line of records
// from the start is rebuilt. It is made once, by a walk over the whole
// tree, and holds 8 bytes per indexed record plus 4 bytes per record of
// the file; it never reads the file itself. A fingerprint can be shared by
// other positions, so a caller replays the line it gives and compares the
// position reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tree/learn_walk.h"

namespace kivo {

// The key of the position on the board with the castling rights `rights`
// (right_white_short ... bits): the engine's own Zobrist numbers of the
// pieces on their squares, the side to move and the rights held. The
// en-passant square is left out: the engine's search key carries the
// en-passant number of every double step made along the line, which
// depends on the move order, while the index stands for the position.
std::uint64_t position_index_key(int rights);

class position_index final : public learn_walk_visitor {
public:
    // Empties the index and makes room for a walk of a file of `records`
    // records; the walk then tells the index of every record it enters.
    void start(std::int32_t records);
    void entered(std::int32_t record, std::int32_t parent) override;
    // Sorts what the walk entered: the index answers from then on.
    void finish();

    // The records whose position after their move has `key`'s
    // fingerprint, in the walk's order (depth-first, each list in the
    // file's order).
    std::vector<std::int32_t> records_of(std::uint64_t key) const;

    // The records of the line from the start to `record`'s move, the first
    // ply first, in `line`; false (and `line` empty) when the record is not
    // indexed.
    bool line_to(std::int32_t record, std::vector<std::int32_t>& line) const;

    // The records indexed, and the bytes the index holds.
    std::int32_t positions() const { return static_cast<std::int32_t>(entries_.size()); }
    std::size_t bytes() const;

private:
    struct entry {
        std::uint32_t fingerprint;
        std::int32_t record;
    };
    std::vector<entry> entries_;
    // By record: the record of the move before (0 at the first ply), -1
    // for a record not indexed.
    std::vector<std::int32_t> parent_;
    // The castling rights held at each ply of the line being walked.
    std::vector<int> rights_;
    bool sorted_ = false;
};

}  // namespace kivo
