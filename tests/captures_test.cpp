// The capture generator: the records and scores of hand-made positions,
// and agreement with the full generator over whole move trees.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "movegen/captures.h"
#include "movegen/generate.h"
#include "support.h"

namespace {

using namespace kivo;

// Files count 1 and ranks 8, so "a1" is 0, "d5" is 3 + 32 = 35 and "h8" is 63. Only the first two
// characters are read, which lets move_of pass the whole move text and then the same text from its
// third character.
int square_of(const char* s) { return (s[0] - 'a') + 8 * (s[1] - '1'); }

// A move by its coordinate text, with the type of the piece on its origin.
move_bytes move_of(const char* text) {
    // The type comes from the current board, so the piece must still stand on its origin: call
    // this before make_move. The last byte stays 0 for every set-up move, double pawn steps
    // included.
    const int from = square_of(text), to = square_of(text + 2);
    return {static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to),
            static_cast<std::uint8_t>(worker.piece_list[worker.board[from]].type), 0};
}

// Sets up the FEN and plays the given move (if any) from the listed moves
// of the side to move, as the game would have.
void set_up(const char* fen, const char* before) {
    // The opponent's generator runs before the move is played, and this is what gives the tested
    // side attacked squares to score against. Without a move, nothing counts as attacked: d1d5
    // against a rook defended from e6 scores 550 when set up directly, but -500 after e8f8.
    kivo_test::set_position(fen);
    if (!before) return;
    ASSERT_EQ(generate_targets(), 0);
    expand_targets(worker.cur_ply->list_start);
    make_move(move_of(before));
}

// Records are compared by position in the list, so their order is part of the expectation.
struct expected_record {
    const char* move;  // from and to
    int flags;
    int score;
};

// When before is set, the FEN has the opponent to move and the records belong to the other side.
struct capture_case {
    const char* what;
    const char* fen;
    const char* before;  // the opponent's move that leads to the position
    std::vector<expected_record> records;
};

// Scores add up from parts. Taking the rook on a8 adds 550 to the same promotion on b8: 800 + 550
// = 1350 and 190 + 550 = 740. Landing on an attacked square costs a pawn 100 (1350 becomes 1250)
// and the queen 1050 (550 becomes -500), unless the opponent's last move ended there. En passant
// is expected at 0, not at the 100 that d2e4 earns for a pawn.
const capture_case capture_cases[] = {
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr, {}},
    {"castling and quiet moves never appear", "r3k2r/p6p/8/8/8/8/P6P/R3K2R w KQkq - 0 1", nullptr, {}},
    {"b7 promotions against a8", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", nullptr,
     {{"b7a8", 8, 1350}, {"b7a8", 0x40, 740}, {"b7b8", 8, 800}, {"b7b8", 0x40, 190}}},
    {"b7 promotions onto attacked squares", "r3k3/1P5p/1n6/8/8/8/8/4K3 b - - 0 1", "h7h6",
     {{"b7a8", 8, 1250}, {"b7a8", 0x40, 640}, {"b7b8", 8, 700}, {"b7b8", 0x40, 90}}},
    {"the square of the last move costs nothing", "4k3/1P6/1n1b4/r7/8/8/8/4K3 b - - 0 1", "a5a8",
     {{"b7a8", 8, 1350}, {"b7a8", 0x40, 740}, {"b7b8", 8, 700}, {"b7b8", 0x40, 90}}},
    {"black promotions against a1", "4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", nullptr,
     {{"b2a1", 8, 1350}, {"b2a1", 0x40, 740}, {"b2b1", 8, 800}, {"b2b1", 0x40, 190}}},
    {"queen takes a rook", "4k3/8/4p3/3r4/8/8/8/3QK3 w - - 0 1", nullptr, {{"d1d5", 0, 550}}},
    {"queen takes a defended rook", "4k3/8/4p3/3r4/8/8/8/3QK3 b - - 0 1", "e8f8", {{"d1d5", 0, -500}}},
    {"queen takes a rook that has just arrived", "3rk3/8/4p3/8/8/8/8/3QK3 b - - 0 1", "d8d5", {{"d1d5", 0, 550}}},
    {"en passant", "4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d7d5", {{"e5d6", 0, 0}}},
    {"en passant onto an attacked square", "4k3/3p1n2/8/4P3/8/8/8/4K3 b - - 0 1", "d7d5", {{"e5d6", 0, -100}}},
    {"no en passant without the double step", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", nullptr, {}},
    {"black en passant", "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", {{"d4e3", 0, 0}}},
    {"sliders capture the first piece on each ray only", "4k3/8/8/1p1b4/8/1n1R1r2/8/3NK3 w - - 0 1", nullptr,
     {{"d3b3", 0, 320}, {"d3f3", 0, 550}, {"d3d5", 0, 340}}},
    {"knights and kings", "4k3/8/8/8/4p3/8/3Nr3/4K3 w - - 0 1", nullptr,
     {{"d2e4", 0, 100}, {"e1e2", 0, 550}}},
};

TEST(Captures, RecordsAndScores) {
    for (const capture_case& c : capture_cases) {
        SCOPED_TRACE(c.what);
        set_up(c.fen, c.before);
        // The records run from this ply's list_start up to the next ply's, which the generator
        // sets when it returns 0.
        move_rec* const begin = worker.cur_ply->list_start;
        ASSERT_EQ(generate_captures(), 0);
        const move_rec* const end = (worker.cur_ply + 1)->list_start;
        std::vector<expected_record> got;
        std::vector<std::string> texts;
        for (const move_rec* m = begin; m != end; ++m) {
            EXPECT_EQ(m->type, worker.piece_list[worker.board[m->from]].type);
            // Inverse of square_of: the low three bits give the file and the rest the rank, so 35
            // becomes "d5".
            texts.push_back(std::string{static_cast<char>('a' + (m->from & 7)), static_cast<char>('1' + (m->from >> 3)),
                                        static_cast<char>('a' + (m->to & 7)), static_cast<char>('1' + (m->to >> 3))});
        }
        // Must stop the test on a mismatch, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(texts.size(), c.records.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i], c.records[i].move) << "record " << i;
            EXPECT_EQ(begin[i].flags, c.records[i].flags) << "record " << i;
            EXPECT_EQ(begin[i].score, c.records[i].score) << "record " << i;
        }
    }
}

TEST(Captures, CapturableKingReportedAfterTheRecords) {
    set_up("4k3/8/8/8/8/8/8/3RK3 b - - 0 1", "e8d7");  // the black king steps into the rook's file
    move_rec* const begin = worker.cur_ply->list_start;
    // An arbitrary spot that no short list would end at; finding it unchanged shows that the end
    // of the list is not written when a king can be taken.
    move_rec* const marker = begin + 100;
    (worker.cur_ply + 1)->list_start = marker;
    EXPECT_EQ(generate_captures(), king_capturable);
    EXPECT_EQ((worker.cur_ply + 1)->list_start, marker);
    // The king capture itself is still left in the first record, with a score of its own.
    EXPECT_EQ(begin[0].from, square_of("d1"));
    EXPECT_EQ(begin[0].to, square_of("d7"));
    EXPECT_EQ(begin[0].score, 2000);
}

// The king on e1 attacks d1, d2, e2, f2 and f1, and e1 is added as the piece that blocks the rook.
// The empty squares b1, c1 and a2 to a8, which the rook also reaches, must be absent.
TEST(Captures, AttackUnionHoldsOnlyTheBlockersOfSliders) {
    set_up("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", nullptr);
    ASSERT_EQ(generate_captures(), 0);
    bitboard expected = 0;
    for (const char* s : {"e1", "d1", "d2", "e2", "f2", "f1"}) expected |= bit[square_of(s)];
    EXPECT_EQ(worker.cur_ply->attack_union, expected);
}

// Agreement with the full generator over move trees.

// A record as from, to, type and promotion piece in one number.
using record_key = std::uint32_t;

// Flags are read only for the two pawn types that promote; for them, anything but a knight counts
// as a queen.
int promotion_piece(const move_rec& m) {
    if (m.type != t_wp7 && m.type != t_bp2) return 0;
    return (m.flags & promo_mask) == promo_knight ? 'n' : 'q';
}

// One byte each from the lowest up: b7 to a8 puts 49 + 56 * 256 = 14385 in the lower half. Score
// and raw flags are left out, so the two generators are not compared on them.
record_key key_of(const move_rec& m) {
    return m.from | m.to << 8 | m.type << 16 | static_cast<record_key>(promotion_piece(m)) << 24;
}

// Reads the board and ep_square of the current ply, so it must run before any move of the list is
// made. En passant needs its own test because its target square is empty.
bool is_capture_or_promotion(const move_rec& m) {
    if (worker.board[m.to] != empty_index || promotion_piece(m)) return true;
    return (m.type == t_wp5 || m.type == t_bp4) && m.to == worker.cur_ply->ep_square;
}

// The union the capture generator should leave: every occupied square the
// side attacks or defends, and the empty squares its pawns, knights and
// king attack.
bitboard reduced_union() {
    // Worked out square by square with square_attacked, independently of the generator under test.
    // Zeroing the slider entries keeps their rays from marking empty squares.
    const side_boards& own = worker.sides[worker.white_to_move];
    const bitboard leapers[6] = {own.pieces[0], own.pieces[1], 0, 0, 0, own.pieces[5]};
    const bitboard occ = white_occ() | black_occ();
    bitboard u = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const bool hit = (occ & bit[sq]) ? square_attacked(own.pieces, occ, worker.white_to_move, sq)
                                         : square_attacked(leapers, occ, worker.white_to_move, sq);
        if (hit) u |= bit[sq];
    }
    return u;
}

struct tree_stats {
    std::uint64_t nodes = 0, illegal = 0, records = 0;
};

// Checks the current position, whose generator is run here first, and the
// positions below it to the given depth.
void compare_below(int depth, tree_stats& stats) {
    ++stats.nodes;
    const int full = generate_targets();
    move_rec* const begin = worker.cur_ply->list_start;
    // A copy for each level of the recursion, because generate_captures writes its records over
    // the same list_start.
    move_rec moves[max_moves_per_ply];
    record_key expected[max_moves_per_ply], got[max_moves_per_ply];
    int n_moves = 0, n_expected = 0, n_got = 0;
    if (full == 0) {
        expand_targets(begin);
        for (const move_rec* m = begin; m != (worker.cur_ply + 1)->list_start; ++m) {
            moves[n_moves++] = *m;
            if (is_capture_or_promotion(*m)) expected[n_expected++] = key_of(*m);
        }
    }
    // Saved because generate_captures replaces it with the reduced union.
    const bitboard full_union = worker.cur_ply->attack_union;
    const int result = generate_captures();
    ASSERT_EQ(result, full) << "capturable king";
    if (full != 0) {
        ++stats.illegal;
        return;
    }
    for (const move_rec* m = begin; m != (worker.cur_ply + 1)->list_start; ++m) got[n_got++] = key_of(*m);
    // The generators may list moves in different orders. Sorting removes that difference but keeps
    // duplicates, so a move recorded twice still fails.
    std::sort(expected, expected + n_expected);
    std::sort(got, got + n_got);
    // The plain comparison spares building two vectors at every node; they are made only to print
    // a mismatch.
    if (!std::equal(got, got + n_got, expected, expected + n_expected)) {
        ASSERT_EQ(std::vector<record_key>(got, got + n_got), std::vector<record_key>(expected, expected + n_expected));
    }
    ASSERT_EQ(worker.cur_ply->attack_union, reduced_union());
    stats.records += n_got;
    worker.cur_ply->attack_union = full_union;  // the children score against the full union
    if (depth == 0) return;
    for (int i = 0; i < n_moves; ++i) {
        // take_back comes before the failure check, so the board is restored even when a child
        // fails. The check is needed because a failed ASSERT leaves only the call it occurs in.
        make_move(moves[i]);
        compare_below(depth - 1, stats);
        take_back();
        if (::testing::Test::HasFatalFailure()) return;
    }
}


TEST(Captures, AgreeWithTheFullGeneratorOverMoveTrees) {
    const std::vector<std::string> fens = kivo_test::reference_fens();
    // Guards against a missing or shortened list of positions, with which the loop would pass
    // while checking little.
    ASSERT_GT(fens.size(), 15u);
    tree_stats stats;
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        kivo_test::set_position(fen.c_str());
        // Covers the root and up to three moves below it.
        compare_below(3, stats);
        if (HasFatalFailure()) return;
    }
    // The trees must reach captures, promotions and illegal positions.
    EXPECT_GT(stats.records, 10000u);
    EXPECT_GT(stats.illegal, 1000u);
}

}  // namespace
