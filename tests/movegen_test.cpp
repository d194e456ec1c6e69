// The full move generator: target sets and attack union, king-capture
// detection, castling decisions, lazy right withdrawal with its right-loss
// marks, and the expansion into scored move records in generation order.
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/derive.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "movegen/generate.h"
#include "play.h"
#include "snapshot.h"
#include "support.h"

namespace {

using namespace kivo;
using kivo_test::find_move;
using kivo_test::move_of;
using kivo_test::play;
using kivo_test::set_position;
using kivo_test::square_of;

// Each name is ORed in as one bit, so order and repeats do not matter and an empty list gives 0.
// The 64-bit one is needed for squares above 31.
bitboard squares(std::initializer_list<const char*> names) {
    bitboard b = 0;
    for (const char* n : names) b |= bitboard{1} << square_of(n);
    return b;
}

// Splitting at white space means an empty string plays nothing; the tables below use that for
// positions tested as set up.
void play_all(const char* moves) {
    std::istringstream in(moves);
    std::string m;
    while (in >> m) play(m);
}

// The list of the side to move as texts, in generation order.
std::vector<std::string> move_list() {
    std::vector<std::string> texts;
    // A nonzero result gives an empty list, so a caller cannot tell a capturable king from a
    // position without moves.
    if (generate_targets() != 0) return texts;
    expand_targets(worker.cur_ply->list_start);
    // There is no count: expand_targets leaves the end of this ply's list in the next ply's
    // list_start, so it has to run first.
    for (move_rec* m = worker.cur_ply->list_start; m != (worker.cur_ply + 1)->list_start; ++m)
        texts.push_back(coordinate_text(*m));
    return texts;
}

TEST(Generation, StartPositionInOrder) {
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(generate_targets(), 0);
    // Castlings have entries of their own in target_set beside the pieces; the occupied squares
    // between king and rook leave both empty here.
    EXPECT_EQ(worker.cur_ply->target_set[white_short_index], 0u);
    EXPECT_EQ(worker.cur_ply->target_set[white_long_index], 0u);
    // Pawns come from a to h, then the knights: 16 + 4 = 20 moves. The targets of one piece rise
    // by square, so a3 precedes a4.
    const std::vector<std::string> want = {
        "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
        "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    EXPECT_EQ(move_list(), want);
    // Own pieces are in the attack union (defended), rank 3 is, rank 4 is not.
    EXPECT_EQ(worker.cur_ply->attack_union & squares({"e2", "d1", "a3", "h3", "e4"}),
              squares({"e2", "d1", "a3", "h3"}));
}

TEST(Generation, TargetSetsOfSinglePieces) {
    // piece names a square as it stands after moves are played, and must hold a piece of the side
    // then to move.
    struct target_case { const char* fen; const char* moves; const char* piece; bitboard targets; };
    const target_case cases[] = {
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "", "e2", 0},                       // blocked in front
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "", "e2", squares({"e3"})},         // blocked two ahead
        {"4k3/8/8/8/8/3n4/4P3/4K3 w - - 0 1", "", "e2", squares({"e3", "e4", "d3"})},
        {"4k3/4p3/8/4N3/8/8/8/4K3 b - - 0 1", "", "e7", squares({"e6"})},
        {"4k3/4p3/4N3/8/8/8/8/4K3 b - - 0 1", "", "e7", 0},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "", "e5", squares({"e6"})},          // no double step
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "", "e5", squares({"e6", "d6"})},   // FEN double step
        {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d7d5", "e5", squares({"d6", "e6"})},
        {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d7d6", "e5", squares({"e6", "d6"})},  // plain capture
        {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d7d5 e1e2 e8e7", "e5", squares({"e6"})},  // a move later
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "", "e4", squares({"e3", "d3"})},
        {"4k3/8/8/8/1p1R2P1/8/8/4K3 w - - 0 1", "", "d4",
         squares({"d5", "d6", "d7", "d8", "d3", "d2", "d1", "c4", "b4", "e4", "f4"})},
        {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", "", "a1", squares({"b3", "c2"})},
        {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", "", "e1", squares({"d1", "e2", "f2", "f1"})},
        {"4k3/6P1/8/8/8/8/8/4K3 w - - 0 1", "", "g7", squares({"g8"})},
        {"4k2r/6P1/8/8/8/8/8/4K3 w - - 0 1", "", "g7", squares({"g8", "h8"})},
        {"4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", "", "b2", squares({"b1", "a1"})},
    };
    for (const target_case& c : cases) {
        set_position(c.fen);
        play_all(c.moves);
        ASSERT_EQ(generate_targets(), 0) << c.fen;
        // board turns the square into the piece's index, which selects its target set. Comparing
        // whole sets also catches a target too many, such as e4 for the pawn blocked there.
        EXPECT_EQ(worker.cur_ply->target_set[worker.board[square_of(c.piece)]], c.targets)
            << c.fen << " [" << c.moves << "] " << c.piece;
    }
}

TEST(Generation, AttackUnionIncludesBlockersOfBothColours) {
    set_position("4k3/8/8/8/1p1R2P1/8/8/4K3 w - - 0 1");
    ASSERT_EQ(generate_targets(), 0);
    // The rook's targets from the d4 row above plus g4, its own pawn, which the union keeps and
    // the target set leaves out.
    const bitboard rook = squares({"d5", "d6", "d7", "d8", "d3", "d2", "d1", "c4", "b4", "e4", "f4", "g4"});
    EXPECT_EQ(worker.cur_ply->attack_union & rook, rook);
    EXPECT_TRUE(worker.cur_ply->attack_union & squares({"f5"})) << "the pawn g4 attacks f5 and h5";
    // a4 and h4 lie behind the blockers b4 and g4, and g5 is a square the pawn can step to but
    // does not attack.
    EXPECT_FALSE(worker.cur_ply->attack_union & squares({"a4", "h4", "g5"}));
}

// After a move that leaves the mover's king capturable the other side's
// generator reports 2 and stops at its sentinel: its castling pieces are
// not looked at, so nothing is withdrawn.
TEST(Generation, KingCaptureStopsBeforeTheCastlingPieces) {
    set_position("4k3/4r3/8/8/8/8/8/4R1K1 b - - 0 1");
    make_move(move_of("e7a7", t_br));  // the pinned rook steps aside
    EXPECT_EQ(generate_targets(), king_capturable);

    // After e1e2 both white rights are due for withdrawal when White generates. Black's d8c8 steps
    // into the line of the rook on c1, so the generator returns early and leaves the rights and
    // the move type at ply 0 untouched.
    set_position("3k4/8/8/8/8/8/8/R1R1K2R w KQ - 0 1");
    play("e1e2");
    make_move(move_of("d8c8", t_bk));  // onto the c-file
    // Rights are bits in the side's piece set: 26 goes with h1 and 27 with a1, as 58 and 59 do
    // with h8 and a8 in the loss cases below.
    const bitboard rights = bitboard{3} << 26;
    EXPECT_EQ(generate_targets(), king_capturable);
    EXPECT_EQ(white_piece_set() & rights, rights);
    EXPECT_EQ(worker.ply_stack[0].move.type, t_wk);
    take_back();
    // With the king out of reach the same withdrawal goes through. No generator call follows here,
    // so the checks rely on it having happened inside play.
    play("d8e8");
    EXPECT_EQ(white_piece_set() & rights, 0u);
    EXPECT_EQ(worker.ply_stack[0].move.type, loss_white_king);
}

TEST(Castling, TargetsWhileTheRightStands) {
    struct castle_case { const char* fen; int piece; bitboard target; };
    const castle_case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", white_short_index, squares({"g1"})},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", white_long_index, squares({"c1"})},
        {"4k3/8/8/8/8/n6b/8/R3K2R w KQ - 0 1", white_short_index, 0},            // f1 attacked
        {"4k3/8/8/8/8/n6b/8/R3K2R w KQ - 0 1", white_long_index, squares({"c1"})},  // only b1 attacked
        {"4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", white_short_index, 0},            // out of check
        {"4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", white_long_index, 0},
        {"4k3/8/8/8/8/8/1p6/R3K2R w KQ - 0 1", white_long_index, 0},             // c1 attacked
        {"4k3/8/8/8/8/8/1p6/R3K2R w KQ - 0 1", white_short_index, squares({"g1"})},
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", white_long_index, 0},             // b1 occupied
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", white_short_index, 0},            // g1 occupied
        {"4k3/8/8/8/8/8/8/R3KB1R w KQ - 0 1", white_short_index, 0},             // f1 occupied
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", black_short_index, squares({"g8"})},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", black_long_index, squares({"c8"})},
        {"r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1", black_long_index, squares({"c8"})},  // b8 attacked
        {"r3k2r/8/8/8/8/8/8/2R1K3 b kq - 0 1", black_long_index, 0},             // c8 attacked
        {"r3k2r/8/8/8/8/8/8/4KR2 b kq - 0 1", black_short_index, 0},             // f8 attacked
        {"r3k2r/8/8/8/8/8/8/4K1R1 b kq - 0 1", black_short_index, 0},            // g8 attacked
        {"r3k2r/8/8/8/8/8/8/3RK3 b kq - 0 1", black_long_index, 0},              // d8 attacked
    };
    for (const castle_case& c : cases) {
        set_position(c.fen);
        ASSERT_EQ(generate_targets(), 0) << c.fen;
        EXPECT_EQ(worker.cur_ply->target_set[c.piece], c.target) << c.fen << " " << c.piece;
        // An attacked or occupied square empties the target set for the moment but must not cost
        // the right. The index also picks the side: below 32 is White, piece_set[1].
        EXPECT_TRUE(worker.piece_set[c.piece < 32] & (bitboard{1} << c.piece)) << "the right stays: " << c.fen;
    }
    set_position("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    const std::vector<std::string> list = move_list();
    // With fewer than two moves the unsigned size() - 2 would wrap and index outside the vector,
    // hence the fatal check.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[list.size() - 2], "e1g1") << "castlings come last, short first";
    EXPECT_EQ(list.back(), "e1c1");
}

// Each right-loss code: which move carries it, what it saved, what was
// withdrawn; the rights come back exactly when that move is taken back.
TEST(Castling, WithdrawalMarksAndTheirUndo) {
    // marked_ply is the ply of the move that lost the right. In "a2a3 e8d8 h2h3" the black king
    // moves at ply 1, and the mark is there once Black is to move again at ply 3. With "g2h1" it
    // lies on the capturing move at ply 0, over t_bb.
    struct loss_case { const char* fen; const char* moves; int marked_ply; int code; int saved_type; bitboard withdrawn; };
    const char* const both = "r3k2r/p6p/8/8/8/8/P6P/R3K2R w KQkq - 0 1";
    const bitboard white_rights = bitboard{3} << 26, black_rights = bitboard{3} << 58;
    const loss_case cases[] = {
        {both, "e1e2 a7a6", 0, loss_white_king, t_wk, white_rights},
        {"r3k2r/p6p/8/8/8/8/P6P/R3K2R w Qkq - 0 1", "e1f1 a7a6", 0, loss_white_king, t_wk, bitboard{1} << 27},
        {both, "h1g1 a7a6", 0, loss_white_h1, t_wr, bitboard{1} << 26},
        {"r3k2r/p6p/8/8/8/8/P5bP/R3K2R b KQkq - 0 1", "g2h1", 0, loss_white_h1, t_bb, bitboard{1} << 26},
        {both, "a1b1 a7a6", 0, loss_white_a1, t_wr, bitboard{1} << 27},
        {"r3k2r/p6p/8/8/8/8/Pb5P/R3K2R b KQkq - 0 1", "b2a1", 0, loss_white_a1, t_bb, bitboard{1} << 27},
        {both, "a2a3 e8d8 h2h3", 1, loss_black_king, t_bk, black_rights},
        {"r3k2r/p5Bp/8/8/8/8/P6P/R3K2R w KQkq - 0 1", "g7h8", 0, loss_black_h8, t_wb, bitboard{1} << 58},
        {both, "a2a3 h8g8 h2h3", 1, loss_black_h8, t_br, bitboard{1} << 58},
        {both, "a2a3 a8b8 h2h3", 1, loss_black_a8, t_br, bitboard{1} << 59},
        {"r3k2r/pB5p/8/8/8/8/P6P/R3K2R w KQkq - 0 1", "b7a8", 0, loss_black_a8, t_wb, bitboard{1} << 59},
    };
    for (const loss_case& c : cases) {
        set_position(c.fen);
        // before[i] holds the position at ply i; the final position has no entry.
        std::vector<kivo_test::position_snapshot> before;  // before each move
        std::istringstream in(c.moves);
        std::string m;
        while (in >> m) {
            before.push_back(kivo_test::take_snapshot());
            play(m);
        }
        // 1 for the white codes and 0 for the black ones, which is also the index into piece_set.
        // This needs the white codes to be numbered below loss_black_king.
        const int side = c.code < loss_black_king;
        const std::string what = std::string(c.fen) + " [" + c.moves + "]";
        EXPECT_EQ(worker.ply_stack[c.marked_ply].move.type, c.code) << what;
        EXPECT_EQ(worker.loss_saved_type[c.code - loss_white_king], c.saved_type) << what;
        // The mask takes in four entries from bit 26 or 58, so a right that should survive is
        // compared too: after h1g1 bit 26 must be gone and bit 27 still set.
        EXPECT_EQ(worker.piece_set[side] & (bitboard{15} << (side ? 26 : 58)),
                  before[0].piece_set[side] & ~c.withdrawn & (bitboard{15} << (side ? 26 : 58)))
            << what;
        // A king move can lose one right or both, so its code alone does not say what to give
        // back: with Qkq, e1f1 saves just bit 27. A rook code stands for a single bit.
        if (c.code == loss_white_king || c.code == loss_black_king) {
            EXPECT_EQ(worker.loss_saved_bits[side], c.withdrawn) << what;
        }
        while (worker.ply > 0) {
            // Worked out before take_back lowers ply; ply - 1 is the index of the move about to be
            // undone.
            const bool marked = worker.ply - 1 == c.marked_ply;
            take_back();
            if (!marked) {
                // For e1e2 a7a6, undoing a7a6 must leave the rights withdrawn; undoing e1e2 is
                // what restores them.
                EXPECT_EQ(worker.piece_set[side] & c.withdrawn, 0u)
                    << what << ": given back too early at ply " << worker.ply;
                continue;
            }
            // ply now equals marked_ply, so cur_ply is the record that carried the mark, and
            // before has the snapshot taken ahead of that move.
            EXPECT_EQ(worker.cur_ply->move.type, c.saved_type) << what;
            EXPECT_EQ(kivo_test::differences(before[worker.ply], kivo_test::take_snapshot()), "") << what;
            break;
        }
    }
}

// A set-up that grants a right whose king is not at home (derived directly,
// as the FEN set-up drops such flags): the right is withdrawn, and no mark
// is written below ply 0.
TEST(Castling, NoMarkBelowTheSetUpPly) {
    set_position("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    for (std::int32_t& s : board_setup.squares) s = empty_kind;
    board_setup.squares[sq_f1] = white_king_kind;
    board_setup.squares[sq_h1] = white_rook_kind;
    board_setup.squares[sq_a1] = white_rook_kind;
    board_setup.squares[sq_e8] = black_king_kind;
    // The value 3 grants both white rights although the king stands on f1; the assertion after
    // derive_position confirms that they are set before the generator runs.
    board_setup.castling = 3;
    derive_position();
    ASSERT_EQ(white_piece_set() & (bitboard{3} << 26), bitboard{3} << 26);
    // A recognisable pattern: a mark written at ply 0 would replace the type, the third byte.
    worker.ply_stack[0].move = {1, 2, 3, 4};
    ASSERT_EQ(generate_targets(), 0);
    EXPECT_EQ(white_piece_set() & (bitboard{3} << 26), 0u);
    EXPECT_EQ(worker.ply_stack[0].move, (move_bytes{1, 2, 3, 4}));
    // the same after one move: the mark would lie on ply -1
    board_setup.squares[sq_f1] = empty_kind;
    // King and a1 rook are at home and h1 is empty, so just bit 26 has to go. White generates at
    // ply 1, where its own previous move would have index -1.
    board_setup.squares[sq_e1] = white_king_kind;
    board_setup.squares[sq_h1] = empty_kind;
    board_setup.squares[sq_h8] = black_rook_kind;
    worker.white_to_move = 0;
    derive_position();
    make_move(move_of("h8h2", t_br));
    ASSERT_EQ(generate_targets(), 0);
    EXPECT_EQ(white_piece_set() & (bitboard{3} << 26), bitboard{1} << 27);
    // Black's rook move did not cause the loss, so it must keep its type instead of receiving the
    // mark.
    EXPECT_EQ(worker.ply_stack[0].move.type, t_br);
}

// Generator, move validation and the check test agree: a stored move along
// the piece's own lines (validation does not compare directions) is valid
// exactly when the generator lists it, and the side to move is in check
// exactly when, after a null move, the other side could take its king.
std::string disagreements() {
    std::string out;
    // With a capturable king there is nothing to compare, and the empty text reads as agreement.
    if (generate_targets() != 0) return out;
    const ply_rec& P = *worker.cur_ply;
    // Kept because the null move below hands the turn to the other side, while in_check at the end
    // asks about this one.
    const int own = worker.white_to_move;
    // The side not to move is tried as well: validate_move must refuse its moves, so generated is
    // false for it without a look at a target set.
    for (int side = 0; side < 2; ++side)
        for (bitboard set = worker.piece_set[side]; set; set &= set - 1) {
            const int i = first_bit(set);
            const piece_rec& p = worker.piece_list[i];
            const bool castle = p.type == t_w_short || p.type == t_w_long || p.type == t_b_short || p.type == t_b_long;
            // Sentinels sit in the piece sets like pieces but have no moves to compare.
            if (p.type == t_w_sentinel || p.type == t_b_sentinel) continue;
            const int k = p.kind % 6;
            // The remainder folds the colours together: 2 takes the diagonals, 3 the straight
            // lines, 4 both, and other kinds try all 64 squares. The tables are indexed by square
            // alone, so squares behind a blocker are tried too.
            const bitboard lines = k == 2 ? bishop_attacks[p.square] : k == 3 ? rook_attacks[p.square]
                                 : k == 4 ? bishop_attacks[p.square] | rook_attacks[p.square] : ~bitboard{0};
            // Ordinary pieces fall through to c8, which does no harm because the value is read
            // only when castle is true.
            const int castle_target = p.type == t_w_short ? sq_g1 : p.type == t_w_long ? sq_c1
                                    : p.type == t_b_short ? sq_g8 : sq_c8;
            for (int to = 0; to < 64; ++to) {
                if (castle ? to != castle_target : !(lines & bit[to])) continue;
                const move_bytes m{static_cast<std::uint8_t>(p.square), static_cast<std::uint8_t>(to),
                                   static_cast<std::uint8_t>(p.type), 0};
                const bool generated = side == own && (P.target_set[i] & bit[to]);
                if (validate_move(m) != generated) out += coordinate_text(m) + "/" + std::to_string(p.type) + " ";
            }
        }
    make_move(null_move);
    const bool capturable = generate_targets() == king_capturable;
    // The null move has to be undone first, so that in_check sees the position being tested.
    take_back();
    if (in_check(own) != capturable) out += "in_check ";
    return out;
}

TEST(Generation, AgreesWithValidationAndCheckTest) {
    int positions = 0;
    for (const std::string& fen : kivo_test::reference_fens()) {
        set_position(fen.c_str());
        ASSERT_EQ(generate_targets(), 0);
        expand_targets(worker.cur_ply->list_start);
        const std::string root = disagreements();
        EXPECT_EQ(root, "") << fen;
        // disagreements has run the generator and a null move, so targets and list are made afresh
        // before the walk reads them.
        ASSERT_EQ(generate_targets(), 0);
        expand_targets(worker.cur_ply->list_start);
        // The end is read again from the next ply in each round, so take_back must have returned
        // to the root and the deeper probes must leave that pointer alone.
        for (move_rec* m = worker.cur_ply->list_start; m != (worker.cur_ply + 1)->list_start; ++m) {
            make_move(*m);
            EXPECT_EQ(disagreements(), "") << fen << " after " << coordinate_text(*m);
            ++positions;
            take_back();
        }
    }
    // Guards against a short or empty reference list, with which the loops would pass while
    // testing little or nothing.
    EXPECT_GT(positions, 400);
}

// ---------------------------------------------------------------- expansion

struct list_record {
    std::string text;
    int type, flags, score;
    friend bool operator==(const list_record&, const list_record&) = default;
};
// GoogleTest prints records through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& o, const list_record& r) {
    return o << r.text << "/" << r.type << "/" << r.flags << "/" << r.score;
}

// worker.pst is zeroed for the length of a test, so table values in a score come from the entries
// the test sets itself.
class Expansion : public ::testing::Test {
protected:
    void SetUp() override {
        kivo_test::init_engine();
        std::memcpy(saved_pst_, worker.pst, sizeof worker.pst);
        std::memset(worker.pst, 0, sizeof worker.pst);
    }
    // GoogleTest runs this after a failed ASSERT in the test body too, so later tests get the
    // engine's own tables back.
    void TearDown() override { std::memcpy(worker.pst, saved_pst_, sizeof worker.pst); }

    static std::vector<list_record> records() {
        std::vector<list_record> r;
        for (move_rec* m = worker.cur_ply->list_start; m != (worker.cur_ply + 1)->list_start; ++m)
            r.push_back({coordinate_text(*m), m->type, m->flags, m->score});
        return r;
    }

private:
    int saved_pst_[12][64];
};

TEST_F(Expansion, PromotionsQueenThenKnightWithScores) {
    set_position("k6r/6P1/8/8/8/8/8/7K w - - 0 1");
    worker.pst[white_pawn_kind][square_of("g7")] = 5;
    worker.pst[white_pawn_kind][square_of("g8")] = 12;
    worker.pst[white_pawn_kind][square_of("h8")] = -3;
    ASSERT_EQ(generate_targets(), 0);
    move_rec* const begin = worker.cur_ply->list_start;
    expand_targets(begin);
    const std::vector<list_record> got = records();
    ASSERT_GE(got.size(), 4u);
    const std::vector<list_record> pawn(got.begin(), got.begin() + 4);
    // A score is the table value at the destination minus that at the origin, plus the captured
    // piece and the promotion. g7g8q gives 12 - 5 + 950 = 957, g7h8n gives -3 - 5 + 550 + 220 =
    // 762.
    const std::vector<list_record> want = {
        {"g7g8q", t_wp7, promo_queen, 7 + 950},
        {"g7g8n", t_wp7, promo_knight, 7 + 220},
        {"g7h8q", t_wp7, promo_queen, -8 + 550 + 950},
        {"g7h8n", t_wp7, promo_knight, -8 + 550 + 220},
    };
    EXPECT_EQ(pawn, want);
    // The king goes to g1, g2 and h2. The rook on h8 gives check, yet h1h2 and g7g8 are listed:
    // moves that leave the king capturable are not filtered out here.
    EXPECT_EQ(got.size(), 4u + 3u) << "and three king moves";
    EXPECT_EQ((worker.cur_ply + 1)->list_start, begin + got.size());
}

// A destination the opponent attacked before its last move costs half the
// mover's value, unless it is where that move went (a recapture).
TEST_F(Expansion, ScoresAgainstTheOpponentsAttacks) {
    set_position("3rk3/8/8/8/8/8/8/R3K3 w - - 0 1");
    worker.pst[black_rook_kind][square_of("d8")] = 4;
    worker.pst[black_rook_kind][square_of("d3")] = 9;
    play("a1d1");
    ASSERT_EQ(generate_targets(), 0);
    expand_targets(worker.cur_ply->list_start);
    int found = 0;
    for (const list_record& r : records()) {
        // The attacks that count are White's from ply 0, with the rook still on a1. So d8d3 scores
        // 9 - 4 = 5 although the rook now on d1 reaches d3, while d8d2 loses half of 550 and ends
        // at -279.
        const std::map<std::string, int> want = {
            {"d8d1", -4 + 550},  // the recapture square costs nothing
            {"d8d2", -4 - 275},  // the king on e1 covered d2
            {"d8d3", 9 - 4},     // not attacked
            {"e8e7", 0},
        };
        if (const auto w = want.find(r.text); w != want.end()) {
            EXPECT_EQ(r.score, w->second) << r.text;
            ++found;
        }
        EXPECT_NE(r.type, t_b_sentinel);
    }
    // Moves outside the map are skipped, so the count proves that the four expected ones were in
    // the list.
    EXPECT_EQ(found, 4);
    // At ply 0 there is no opponent move below: nothing is subtracted.
    set_position("3rk3/8/8/8/8/8/8/3RK3 b - - 0 1");
    ASSERT_EQ(generate_targets(), 0);
    expand_targets(worker.cur_ply->list_start);
    int checked = 0;
    for (const list_record& r : records())
        if (r.text == "d8d2") {
            // The rook on d1 and the king on e1 both cover d2, yet the 275 of the case above is
            // not taken off.
            EXPECT_EQ(r.score, -4);  // the table difference alone
            ++checked;
        }
    EXPECT_EQ(checked, 1);
}

TEST_F(Expansion, ListsLieBackToBack) {
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ASSERT_EQ(generate_targets(), 0);
    expand_targets(worker.cur_ply->list_start);
    move_rec* const end0 = (worker.cur_ply + 1)->list_start;
    // The list of ply 0 starts at move_area, and the 20 opening moves fill records 0 to 19.
    EXPECT_EQ(end0, worker.move_area + 20);
    make_move(*worker.cur_ply->list_start);
    ASSERT_EQ(generate_targets(), 0);
    expand_targets(worker.cur_ply->list_start);
    // Expanding the second ply must not shift its start; Black's 20 replies follow as records 20
    // to 39.
    EXPECT_EQ(worker.cur_ply->list_start, end0);
    EXPECT_EQ((worker.cur_ply + 1)->list_start, end0 + 20);
}

}  // namespace
