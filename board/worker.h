// A search thread's own state, in one object: its position (board, piece
// list, bitboards, keys, castling registers, the ply stack and the move
// area), the repetition table of its path, its piece-square tables, the
// search's counters and nesting levels, the move statistics it keeps from
// search to search, and its place among the search threads. The position
// code, the generator, the evaluation and the search all work on the
// calling thread's `worker`. Being one object, a thread's state is handed
// to another as a whole (a helper copies the main thread's root position
// and statistics from it), and what a thread owns is read in one place.
#pragma once

#include <cstdint>

#include "board/records.h"

// What each search thread has its own copy of. MinGW-w64's GCC only
// emulates thread-local storage (every access a call, which made the whole
// search six times slower), so a Windows build by GCC keeps one copy and
// searches with one thread; clang's Windows build has native thread-local
// storage and searches with several.
// constinit spares every access from another file the check for a
// thread's first use (a call, under clang); every member is initialised
// (an explicit {} at the least) so that the compilers take the object as
// constant-initialised. Every member starts at zero: the object then lives
// in the zero-filled thread storage (.tbss, or .bss in the one-thread
// build) rather than as an image of several megabytes in every executable
// that each new thread copies.
#if defined(_WIN32) && !defined(__clang__)
#define KIVO_SINGLE_SEARCH_THREAD 1
#define KIVO_PER_THREAD constinit
#else
#define KIVO_PER_THREAD constinit thread_local
#endif

namespace kivo {

// The side the engine plays in the game, as its front end hands it to a
// search in its limits: neither in force mode, in analysis and in a
// console search.
enum class played_side : std::uint8_t { neither, white, black };

// Nodes of either search between two looks at the clock and the input.
// The fuzz targets' build looks more often (KIVO_POLL_INTERVAL), so that
// their searches can be capped at a few hundred nodes and still read the
// lines waiting during a search.
#ifdef KIVO_POLL_INTERVAL
constexpr int poll_interval = KIVO_POLL_INTERVAL;
#else
constexpr int poll_interval = 4096;
#endif

struct search_worker {
    // --- the position (board/position.h) ---
    // The piece list comes first: the compilers add a member's offset to a
    // computed index into it (an instruction at every access), at offset 0
    // there is none to add.
    piece_rec piece_list[64]{};
    std::int32_t white_to_move{};  // 1 white, 0 black
    std::int32_t ply{};
    ply_rec* cur_ply = nullptr;
    std::uint64_t pos_key{};
    std::uint64_t pawn_key{};
    std::int32_t board[64]{};  // piece-list index by square
    bitboard piece_set[2]{};  // [1] white (bits 0-31), [0] black (bits 32-63)
    side_boards sides[2]{};
    // The piece-list indices of the four castling rooks (white short,
    // white long, black short, black long), and the registers that take
    // back uses to undo a lazy right withdrawal.
    std::int32_t castle_rooks[4]{};
    std::uint8_t loss_saved_type[6]{};  // by right-loss code 31 to 36
    bitboard loss_saved_bits[2]{};      // [1] white, [0] black
    // Piece-square values, rebuilt before every search; piece_rec::pst
    // points into them.
    int pst[12][64]{};

    // --- the search's counters and nesting levels (search/search.h) ---
    int root_ply = 0;         // ply when the search started
    int iteration_depth = 0;  // nominal depth of the current iteration (0 before the first)
    std::int64_t node_count = 0;
    std::int64_t qnode_count = 0;
    int null_nesting = 0;
    // Nodes of either search since the last look at the clock and the
    // input; the main and root search look when it reaches poll_interval.
    int nodes_since_poll = 0;
    int presearch_nesting = 0;
    // Evaluation terms priced from the square statistics of the root move
    // and of the reply one ply below it.
    int move_bonus_white = 0;
    int move_bonus_black = 0;
    // Set for a search with more than one thread: moves into positions
    // that another thread is searching are left for last.
    bool defer_busy_moves = false;
    // The side the engine plays, from the search's limits (set when the
    // thread's search starts): the evaluation judges its pawns more
    // severely and prices the move bonuses for it.
    played_side engine_side{};
    // Root moves whose search did not show them illegal, in the last call
    // of root_search (search/root.h).
    int root_legal_moves = 0;
    // Set when root_search has put a move of this search into the root pv.
    bool root_move_found = false;

    // --- the threads (search/threads.h) ---
    // Set in a helper thread: its polls look at the stop flag only.
    bool helper_thread = false;
    // A helper's place in the pool: 1 for the first helper, 0 in the main
    // thread.
    int helper_index = 0;

    // --- the move statistics, by kind, origin and destination ---
    std::uint32_t history_tries[12][64][64]{};
    std::uint32_t history_good[12][64][64]{};
    std::uint32_t square_count[12][64]{};
    std::uint32_t square_gain[12][64]{};
    move_bytes countermove[12][64][64]{};
    // How many times this thread cleared its statistics (once a new game);
    // in a helper, whether it has copied another thread's yet and that
    // thread's count at the last copy.
    std::uint64_t statistics_clears = 0;
    bool statistics_copied = false;
    std::uint64_t copied_clears = 0;

    // --- the path: the ply records and their moves (board/position.h),
    // the repetition table (board/repetition.h) ---
    ply_rec ply_stack[ply_stack_size]{};
    move_rec move_area[move_area_size]{};
    rep_entry rep_table[rep_table_size]{};
};

// The calling thread's search state.
extern KIVO_PER_THREAD search_worker worker;

}  // namespace kivo
