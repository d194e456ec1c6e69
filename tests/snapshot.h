// A copy of every field of the position, and a field-by-field comparison
// that names what differs: the tests that make and take back moves, or
// refuse a set-up, compare the whole state with it, not just the keys.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "board/position.h"

namespace kivo_test {

// How far above the current ply a snapshot looks for en-passant squares, so that a square left
// behind by a deeper line shows up as a difference. take_snapshot reads cur_ply[1] to cur_ply[4],
// so four more records must exist above the current ply.
constexpr int plies_above_checked = 4;

// The arrays, keys and counters are copies, but cur_ply and the pst and keys pointers inside the
// pieces are kept as addresses, so those compare by where they point and not by what is stored
// there. That is why the current ply's en-passant square and fifty count are copied out
// separately.
struct position_snapshot {
    std::int32_t board[64];
    kivo::piece_rec pieces[64];
    kivo::bitboard piece_set[2];
    kivo::side_boards sides[2];
    std::uint64_t pos_key;
    std::uint64_t pawn_key;
    std::int32_t white_to_move;
    std::int32_t ply;
    const kivo::ply_rec* cur_ply;
    std::int32_t ep_square;                       // of the current ply
    std::int32_t fifty;                           // of the current ply
    std::int32_t ep_above[plies_above_checked];   // of the next plies
    std::int32_t castle_rooks[4];
};

// Reads the worker of the calling thread. Two snapshots meant to be compared should come from the
// same thread, since cur_ply points into that thread's own stack of plies.
inline position_snapshot take_snapshot() {
    using namespace kivo;
    // Starts uninitialised, so each field has to be filled below. A field added to the struct
    // needs a line here and two in differences: one in the quick test and one in the report.
    position_snapshot s;
    for (int i = 0; i < 64; ++i) {
        s.board[i] = worker.board[i];
        s.pieces[i] = worker.piece_list[i];
    }
    for (int side = 0; side < 2; ++side) {
        s.piece_set[side] = worker.piece_set[side];
        s.sides[side] = worker.sides[side];
    }
    s.pos_key = worker.pos_key;
    s.pawn_key = worker.pawn_key;
    s.white_to_move = worker.white_to_move;
    s.ply = worker.ply;
    s.cur_ply = worker.cur_ply;
    s.ep_square = worker.cur_ply->ep_square;
    s.fifty = worker.cur_ply->fifty;
    for (int i = 0; i < plies_above_checked; ++i) s.ep_above[i] = worker.cur_ply[i + 1].ep_square;
    // The order fixes what an index in the report means: castle_rook[2] is the black short rook.
    s.castle_rooks[0] = white_short_rook();
    s.castle_rooks[1] = white_long_rook();
    s.castle_rooks[2] = black_short_rook();
    s.castle_rooks[3] = black_long_rook();
    return s;
}

namespace detail {

// Writes nothing for equal values. A negative index marks a plain field and leaves out the
// brackets: board, 12, 1 and 0 give "board[12]: 1 became 0; ".
template <typename T>
void compare_field(std::ostringstream& out, const char* name, int index, const T& a, const T& b) {
    if (a == b) return;
    out << name;
    if (index >= 0) out << '[' << index << ']';
    out << ": " << a << " became " << b << "; ";
}

inline void compare_side(std::ostringstream& out, const char* name, const kivo::side_boards& a,
                         const kivo::side_boards& b) {
    const std::string n(name);
    // The joined name is a temporary that lives to the end of the call, long enough because
    // compare_field writes it out at once.
    compare_field(out, (n + ".occ").c_str(), -1, a.occ, b.occ);
    for (int k = 0; k < 6; ++k) {
        compare_field(out, (n + ".pieces").c_str(), k, a.pieces[k], b.pieces[k]);
        compare_field(out, (n + ".count").c_str(), k, a.count[k], b.count[k]);
    }
    compare_field(out, (n + ".material").c_str(), -1, a.material, b.material);
    compare_field(out, (n + ".pst_sum").c_str(), -1, a.pst_sum, b.pst_sum);
}

}  // namespace detail

// Empty when every field is equal, else the fields that differ. The
// records hold no padding, so equal bytes mean equal fields; the names are
// only worked out when something differs.
inline std::string differences(const position_snapshot& a, const position_snapshot& b) {
    using detail::compare_field;
    // A field added to either record changes its size and stops the build here, a reminder to name
    // it in the report as well.
    static_assert(sizeof(kivo::piece_rec) == 16 + 2 * sizeof(void*));
    static_assert(sizeof(kivo::side_boards) == 88);
    // A field left out of this condition would go unreported when it alone differs, because the
    // function returns before the detailed comparison.
    if (std::memcmp(a.board, b.board, sizeof a.board) == 0 && std::memcmp(a.pieces, b.pieces, sizeof a.pieces) == 0 &&
        std::memcmp(a.sides, b.sides, sizeof a.sides) == 0 && a.piece_set[0] == b.piece_set[0] &&
        a.piece_set[1] == b.piece_set[1] && a.pos_key == b.pos_key && a.pawn_key == b.pawn_key &&
        a.white_to_move == b.white_to_move && a.ply == b.ply && a.cur_ply == b.cur_ply &&
        a.ep_square == b.ep_square && a.fifty == b.fifty &&
        std::memcmp(a.ep_above, b.ep_above, sizeof a.ep_above) == 0 &&
        std::memcmp(a.castle_rooks, b.castle_rooks, sizeof a.castle_rooks) == 0)
        return {};
    std::ostringstream out;
    for (int i = 0; i < 64; ++i) {
        compare_field(out, "board", i, a.board[i], b.board[i]);
        const kivo::piece_rec &p = a.pieces[i], &q = b.pieces[i];
        compare_field(out, "piece.type", i, p.type, q.type);
        compare_field(out, "piece.kind", i, p.kind, q.kind);
        compare_field(out, "piece.value", i, p.value, q.value);
        compare_field(out, "piece.square", i, p.square, q.square);
        // Cast to a void pointer so that the address is compared and printed, whatever the table's
        // element type.
        compare_field(out, "piece.pst", i, static_cast<const void*>(p.pst), static_cast<const void*>(q.pst));
        compare_field(out, "piece.keys", i, static_cast<const void*>(p.keys), static_cast<const void*>(q.keys));
    }
    // Index 1 is white and 0 is black, as in the two calls that follow.
    compare_field(out, "piece_set", 1, a.piece_set[1], b.piece_set[1]);
    compare_field(out, "piece_set", 0, a.piece_set[0], b.piece_set[0]);
    detail::compare_side(out, "white", a.sides[1], b.sides[1]);
    detail::compare_side(out, "black", a.sides[0], b.sides[0]);
    compare_field(out, "pos_key", -1, a.pos_key, b.pos_key);
    compare_field(out, "pawn_key", -1, a.pawn_key, b.pawn_key);
    compare_field(out, "white_to_move", -1, a.white_to_move, b.white_to_move);
    compare_field(out, "ply", -1, a.ply, b.ply);
    compare_field(out, "cur_ply", -1, static_cast<const void*>(a.cur_ply), static_cast<const void*>(b.cur_ply));
    compare_field(out, "cur_ply.ep_square", -1, a.ep_square, b.ep_square);
    compare_field(out, "cur_ply.fifty", -1, a.fifty, b.fifty);
    // Labelled by distance from the current ply: ep_above[0] is reported as "ep_square above[1]",
    // the ply right after it.
    for (int i = 0; i < plies_above_checked; ++i) compare_field(out, "ep_square above", i + 1, a.ep_above[i], b.ep_above[i]);
    for (int i = 0; i < 4; ++i) compare_field(out, "castle_rook", i, a.castle_rooks[i], b.castle_rooks[i]);
    return out.str();
}

}  // namespace kivo_test
