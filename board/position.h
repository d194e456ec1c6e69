// The position: squares, bitboards, type codes, the board and piece list
// with its per-side piece sets, the per-side bitboards, counts and score
// sums, the two hash keys, the ply stack and the move area. Everything here
// is changed in place by make_move, take_back and the generator's castling
// withdrawals, and by derive_position at set-up. Each search thread has its
// own position (thread_local; the main thread's is the game's); the random
// keys and the null move are set once at start-up and shared.
#pragma once

#include <cstdint>

// What each search thread has its own copy of. MinGW-w64's GCC only
// emulates thread-local storage (every access a call, which made the whole
// search six times slower), so a Windows build by GCC keeps one copy and
// searches with one thread; clang's Windows build has native thread-local
// storage and searches with several.
// constinit spares every access from another file the check for a
// thread's first use (a call, under clang); the records are defined with
// an explicit {} so that clang takes them as constant-initialised too.
#if defined(_WIN32) && !defined(__clang__)
#define KIVO_SINGLE_SEARCH_THREAD 1
#define KIVO_PER_THREAD constinit
#else
#define KIVO_PER_THREAD constinit thread_local
#endif

namespace kivo {

using bitboard = std::uint64_t;

constexpr int no_square = 64;

// Squares named where the rules need fixed ones.
enum : int {
    sq_a1 = 0, sq_b1, sq_c1, sq_d1, sq_e1, sq_f1, sq_g1, sq_h1,
    sq_a8 = 56, sq_b8, sq_c8, sq_d8, sq_e8, sq_f8, sq_g8, sq_h8,
};

// Piece kinds, the index of every per-kind table.
enum : int {
    white_pawn_kind, white_knight_kind, white_bishop_kind, white_rook_kind,
    white_queen_kind, white_king_kind,
    black_pawn_kind, black_knight_kind, black_bishop_kind, black_rook_kind,
    black_queen_kind, black_king_kind,
};
constexpr int empty_kind = 30;  // set-up board entry of an empty square

// Type codes of pieces and moves.
enum : int {
    t_wp2 = 0, t_wp3, t_wp4, t_wp5, t_wp6, t_wp7, t_wp_ep,
    t_wn = 7, t_wb, t_wr, t_wq, t_wk, t_w_sentinel, t_w_short, t_w_long,
    t_bp7 = 15, t_bp6, t_bp5, t_bp4, t_bp3, t_bp2, t_bp_ep,
    t_bn = 22, t_bb, t_br, t_bq, t_bk, t_b_sentinel, t_b_short, t_b_long,
    t_empty = 30,  // type of the empty entry and of the null move
    // right-loss codes written over the type byte of a move already made
    loss_white_king = 31, loss_white_h1, loss_white_a1,
    loss_black_king, loss_black_h8, loss_black_a8,
};

// Piece-list indices with a fixed meaning.
enum : int {
    white_king_index = 23, white_sentinel_index = 25,
    white_short_index = 26, white_long_index = 27,
    empty_index = 31,
    black_first_index = 32, black_king_index = 55, black_sentinel_index = 57,
    black_short_index = 58, black_long_index = 59,
};

// Promotion choice in the flags of a promoting move.
constexpr std::uint8_t promo_mask = 0x78;
constexpr std::uint8_t promo_queen = 0x08;
constexpr std::uint8_t promo_rook = 0x10;
constexpr std::uint8_t promo_bishop = 0x20;
constexpr std::uint8_t promo_knight = 0x40;

extern const int kind_value[12];

// Piece-square values, rebuilt before every search, and the hash keys.
extern KIVO_PER_THREAD int pst[12][64];
extern std::uint64_t piece_keys[12][64];
extern std::uint64_t ep_keys[64];
extern std::uint64_t castle_keys[4];  // white short, white long, black short, black long
extern std::uint64_t side_key;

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

extern move_rec null_move;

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
extern KIVO_PER_THREAD side_boards sides[2];

inline bitboard& white_occ() { return sides[1].occ; }
inline bitboard& white_pawns() { return sides[1].pieces[0]; }
inline bitboard& white_knights() { return sides[1].pieces[1]; }
inline bitboard& white_bishops() { return sides[1].pieces[2]; }
inline bitboard& white_rooks() { return sides[1].pieces[3]; }
inline bitboard& white_queens() { return sides[1].pieces[4]; }
inline bitboard& white_kings() { return sides[1].pieces[5]; }
inline std::int32_t& white_pawn_count() { return sides[1].count[0]; }
inline std::int32_t& white_knight_count() { return sides[1].count[1]; }
inline std::int32_t& white_bishop_count() { return sides[1].count[2]; }
inline std::int32_t& white_rook_count() { return sides[1].count[3]; }
inline std::int32_t& white_queen_count() { return sides[1].count[4]; }
inline std::int32_t& white_king_count() { return sides[1].count[5]; }
inline std::int32_t& white_material() { return sides[1].material; }
inline std::int32_t& white_pst_sum() { return sides[1].pst_sum; }
inline bitboard& black_occ() { return sides[0].occ; }
inline bitboard& black_pawns() { return sides[0].pieces[0]; }
inline bitboard& black_knights() { return sides[0].pieces[1]; }
inline bitboard& black_bishops() { return sides[0].pieces[2]; }
inline bitboard& black_rooks() { return sides[0].pieces[3]; }
inline bitboard& black_queens() { return sides[0].pieces[4]; }
inline bitboard& black_kings() { return sides[0].pieces[5]; }
inline std::int32_t& black_pawn_count() { return sides[0].count[0]; }
inline std::int32_t& black_knight_count() { return sides[0].count[1]; }
inline std::int32_t& black_bishop_count() { return sides[0].count[2]; }
inline std::int32_t& black_rook_count() { return sides[0].count[3]; }
inline std::int32_t& black_queen_count() { return sides[0].count[4]; }
inline std::int32_t& black_king_count() { return sides[0].count[5]; }
inline std::int32_t& black_material() { return sides[0].material; }
inline std::int32_t& black_pst_sum() { return sides[0].pst_sum; }

extern KIVO_PER_THREAD std::int32_t board[64];
extern KIVO_PER_THREAD piece_rec piece_list[64];
extern KIVO_PER_THREAD bitboard piece_set[2];  // [1] white (bits 0-31), [0] black (bits 32-63)
inline bitboard& white_piece_set() { return piece_set[1]; }
inline bitboard& black_piece_set() { return piece_set[0]; }

extern KIVO_PER_THREAD std::uint64_t pos_key;
extern KIVO_PER_THREAD std::uint64_t pawn_key;

// Castling bookkeeping: the rooks that carry the rights and the global
// registers that take back uses to undo a lazy right withdrawal.
// The piece-list indices of the four castling rooks, by castling: white
// short, white long, black short, black long.
enum : int { castle_white_short, castle_white_long, castle_black_short, castle_black_long };
extern KIVO_PER_THREAD std::int32_t castle_rooks[4];
inline std::int32_t& white_short_rook() { return castle_rooks[castle_white_short]; }
inline std::int32_t& white_long_rook() { return castle_rooks[castle_white_long]; }
inline std::int32_t& black_short_rook() { return castle_rooks[castle_black_short]; }
inline std::int32_t& black_long_rook() { return castle_rooks[castle_black_long]; }
extern KIVO_PER_THREAD std::uint8_t loss_saved_type[6];  // by right-loss code 31 to 36
extern KIVO_PER_THREAD bitboard loss_saved_bits[2];      // [1] white, [0] black

extern KIVO_PER_THREAD std::int32_t white_to_move;
extern KIVO_PER_THREAD std::int32_t ply;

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

extern KIVO_PER_THREAD ply_rec ply_stack[ply_stack_size];
extern KIVO_PER_THREAD ply_rec* cur_ply;
extern KIVO_PER_THREAD move_rec move_area[move_area_size];

// Where one thread's position lives, for another thread to copy it: every
// part of the position above, and the repetition table of its path.
struct rep_entry;
struct position_view {
    const int (*pst)[64];
    const side_boards* sides;
    const std::int32_t* board;
    const piece_rec* piece_list;
    const bitboard* piece_set;
    const std::uint64_t* pos_key;
    const std::uint64_t* pawn_key;
    const std::int32_t* castle_rooks;
    const std::uint8_t* loss_saved_type;
    const bitboard* loss_saved_bits;
    const std::int32_t* white_to_move;
    const std::int32_t* ply;
    const ply_rec* ply_stack;
    const ply_rec* cur_ply;
    const move_rec* move_area;
    const rep_entry* rep_table;
};

// The calling thread's position.
position_view own_position();

// Makes the calling thread's position a copy of another's (which must not
// change meanwhile): the board, pieces, keys and castling state, the ply
// records from the first to the current one, and the repetition table;
// the records above the current one hold no en-passant square, as in any
// position. Pointers into the other thread's move area and piece-square
// tables are moved to the caller's own.
void copy_position(const position_view& from);

// The set-up description that the FEN parser writes and derivation reads.
extern std::int32_t setup_board[64];
extern std::int32_t setup_castling;  // 1 K, 2 Q, 4 k, 8 q

}  // namespace kivo
