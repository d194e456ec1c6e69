// The records a position is made of: a piece, a move, a side's bitboards
// and sums, a ply of the game or the search line, a repetition entry, and
// the sizes of the tables that hold them. The position (board/position.h)
// and the search thread's object that holds it (board/worker.h) are built
// from them.
#pragma once

#include <cstdint>

namespace kivo {

using bitboard = std::uint64_t;

// A piece of the piece list: its type code, kind, value and square, and
// its kind's rows of the piece-square values and of the hash keys.
struct piece_rec {
    std::int32_t type;
    std::int32_t kind;
    std::int32_t value;
    std::int32_t square;
    int* pst;
    const std::uint64_t* keys;
};

// The four bytes of a move as stored in a ply, a killer slot or a table.
struct move_bytes {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const move_bytes&, const move_bytes&) = default;
};

// A move of a generated list: the four bytes and an ordering score.
struct move_rec : move_bytes {
    std::int32_t score = 0;
};

// Per-side bitboards, counts and sums. Index 1 is white, 0 black, as in
// white_to_move; pieces[] and count[] are indexed by kind within the side
// (pawn, knight, bishop, rook, queen, king).
struct side_boards {
    bitboard occ;
    bitboard pieces[6];
    std::int32_t count[6];
    std::int32_t material;
    std::int32_t pst_sum;
};

// Limits of a game and of a search line. A game holds at most
// max_game_plies plies; a search line adds at most max_line_plies on top
// (main search plus quiescence, bounded by the searches themselves).
constexpr int max_game_plies = 2000;
constexpr int max_search_depth = 64;
constexpr int max_line_plies = 128;
constexpr int ply_stack_size = max_game_plies + max_line_plies + 8;
constexpr int max_moves_per_ply = 320;
constexpr int move_area_size = ply_stack_size * max_moves_per_ply;
constexpr int pv_size = 40;

struct tt_entry;  // a transposition-table entry (search/tt.h)

struct ply_rec {
    move_bytes move;
    move_bytes killer1;
    move_bytes killer2;
    move_rec* list_start;
    move_rec* list_cur;
    move_rec pv[pv_size];
    tt_entry* tt_entry_ref;
    std::uint64_t saved_pos_key;
    std::uint64_t saved_pawn_key;
    std::int32_t captured;
    std::int32_t ep_square;
    std::int32_t static_eval;
    std::int32_t fifty;
    std::int32_t stage;
    std::int32_t moves_searched;
    std::int32_t rep_slot;
    std::int32_t pv_length;
    bitboard attack_union;
    bitboard target_set[64];
    std::int32_t learn_node;
    std::int8_t result_depth;
    std::int16_t result_score;
};

struct rep_entry {
    std::uint32_t key_hi;  // second half of pos_key; 0 marks a free entry
    std::int32_t count;    // occurrences beyond the first
};

// Larger than the longest path the ply stack can hold, so a probe always
// meets a free entry; the home slot is taken from the low bits of the first
// key half.
constexpr int rep_table_size = 4096;
static_assert(rep_table_size > ply_stack_size && (rep_table_size & (rep_table_size - 1)) == 0);

}  // namespace kivo
