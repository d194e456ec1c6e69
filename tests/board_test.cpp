// The board layer: start-position layout and keys, bit scans and static
// tables, derivation, the repetition table, attack tests and move
// validation, and make move / take back restoring every field.
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/derive.h"
#include "board/make_move.h"
#include "board/repetition.h"
#include "board/tables.h"
#include "movegen/generate.h"
#include "movegen/perft.h"
#include "play.h"
#include "snapshot.h"
#include "support.h"

namespace {

using namespace kivo;
using kivo_test::find_move;
using kivo_test::play;
using kivo_test::set_position;
using kivo_test::square_of;

const char* const start_position = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bitboard squares(std::initializer_list<const char*> names) {
    bitboard b = 0;
    for (const char* n : names) b |= bitboard{1} << square_of(n);
    return b;
}

// ---------------------------------------------------------------- layout

TEST(StartPosition, PieceListLayout) {
    set_position(start_position);
    struct entry { int index; const char* square; int type; int kind; int value; };
    const entry entries[] = {
        {0, "a2", t_wp2, 0, 100}, {7, "h2", t_wp2, 0, 100}, {8, "b1", t_wn, 1, 320}, {9, "g1", t_wn, 1, 320},
        {10, "c1", t_wb, 2, 340}, {11, "f1", t_wb, 2, 340}, {12, "a1", t_wr, 3, 550}, {13, "h1", t_wr, 3, 550},
        {14, "d1", t_wq, 4, 1050}, {23, "e1", t_wk, 5, 2000},
        {32, "a7", t_bp7, 6, 100}, {39, "h7", t_bp7, 6, 100}, {40, "b8", t_bn, 7, 320}, {41, "g8", t_bn, 7, 320},
        {42, "c8", t_bb, 8, 340}, {43, "f8", t_bb, 8, 340}, {44, "a8", t_br, 9, 550}, {45, "h8", t_br, 9, 550},
        {46, "d8", t_bq, 10, 1050}, {55, "e8", t_bk, 11, 2000},
    };
    for (const entry& e : entries) {
        const piece_rec& p = piece_list[e.index];
        EXPECT_EQ(p.square, square_of(e.square)) << e.index;
        EXPECT_EQ(board[p.square], e.index) << e.index;
        EXPECT_EQ(p.type, e.type) << e.index;
        EXPECT_EQ(p.kind, e.kind) << e.index;
        EXPECT_EQ(p.value, e.value) << e.index;
        EXPECT_EQ(p.pst, pst[e.kind]) << e.index;
        EXPECT_EQ(p.keys, piece_keys[e.kind]) << e.index;
    }
    // Pseudo-pieces: sentinels and castling pieces on their king's square
    // with the king's table; the empty entry.
    EXPECT_EQ(piece_list[25].type, t_w_sentinel);
    EXPECT_EQ(piece_list[57].type, t_b_sentinel);
    for (int i : {26, 27}) {
        EXPECT_EQ(piece_list[i].square, sq_e1);
        EXPECT_EQ(piece_list[i].pst, pst[white_king_kind]);
    }
    for (int i : {58, 59}) {
        EXPECT_EQ(piece_list[i].square, sq_e8);
        EXPECT_EQ(piece_list[i].pst, pst[black_king_kind]);
    }
    EXPECT_EQ(piece_list[26].type, t_w_short);
    EXPECT_EQ(piece_list[27].type, t_w_long);
    EXPECT_EQ(piece_list[58].type, t_b_short);
    EXPECT_EQ(piece_list[59].type, t_b_long);
    EXPECT_EQ(board[square_of("e4")], empty_index);
    EXPECT_EQ(piece_list[board[square_of("e4")]].type, t_empty);
    EXPECT_EQ(piece_list[board[square_of("e4")]].value, 0);

    const bitboard white_bits = 0x7fffull | (1ull << 23) | (7ull << 25);
    EXPECT_EQ(white_piece_set, white_bits);
    EXPECT_EQ(black_piece_set, white_bits << 32);
    EXPECT_EQ(white_short_rook, 13);
    EXPECT_EQ(white_long_rook, 12);
    EXPECT_EQ(black_short_rook, 45);
    EXPECT_EQ(black_long_rook, 44);
    EXPECT_EQ(white_material, 6270);
    EXPECT_EQ(black_material, 6270);
    EXPECT_EQ(white_pawn_count, 8);
    EXPECT_EQ(black_knight_count, 2);
    EXPECT_EQ(white_king_count, 1);
    EXPECT_EQ(white_occ, 0xffffull);
    EXPECT_EQ(black_occ, 0xffffull << 48);
    EXPECT_EQ(white_rooks, squares({"a1", "h1"}));
    EXPECT_EQ(black_kings, squares({"e8"}));
}

TEST(StartPosition, Keys) {
    set_position(start_position);
    std::uint64_t pieces = 0, pawns = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (board[sq] == empty_index) continue;
        const piece_rec& p = piece_list[board[sq]];
        pieces ^= piece_keys[p.kind][sq];
        if (p.kind == white_pawn_kind || p.kind == black_pawn_kind) pawns ^= piece_keys[p.kind][sq];
    }
    EXPECT_EQ(pos_key, pieces ^ castle_keys[0] ^ castle_keys[1] ^ castle_keys[2] ^ castle_keys[3]);
    EXPECT_EQ(pawn_key, pawns);
    EXPECT_NE(pawn_key, 0u);
}

// ---------------------------------------------------------------- tables

TEST(Tables, BitScans) {
    kivo_test::init_engine();
    struct scan { bitboard b; int first, last; };
    const scan cases[] = {
        {0, 64, 64},
        {bitboard{1} << 32, 32, 32},
        {(bitboard{1} << 5) | (bitboard{1} << 40), 5, 40},
        {bitboard{1}, 0, 0},
        {bitboard{1} << 63, 63, 63},
        {bitboard{1} << 31, 31, 31},
        {(bitboard{1} << 31) | (bitboard{1} << 32), 31, 32},
        {~bitboard{0}, 0, 63},
    };
    for (const scan& c : cases) {
        EXPECT_EQ(first_bit(c.b), c.first) << std::hex << c.b;
        EXPECT_EQ(last_bit(c.b), c.last) << std::hex << c.b;
    }
}

TEST(Tables, StepsRaysAndAttackSets) {
    kivo_test::init_engine();
    const int a1 = 0;
    EXPECT_EQ(steps[5][a1], 0);   // down
    EXPECT_EQ(steps[1][a1], 7);   // up
    EXPECT_EQ(steps[12][a1], 3);  // +17: b3, c5, d7
    EXPECT_EQ(steps[10][a1], 0);  // +15 leaves the board
    EXPECT_EQ(steps[3][square_of("h4")], 0);
    EXPECT_EQ(steps[7][square_of("h4")], 7);
    EXPECT_EQ(bit[64], 0u);
    EXPECT_EQ(not_bit[64], ~bitboard{0});
    EXPECT_EQ(not_bit[10], ~(bitboard{1} << 10));

    struct set_case { const char* name; bitboard got; bitboard want; };
    const set_case cases[] = {
        {"ray up-right c1", ray[2][square_of("c1")], squares({"d2", "e3", "f4", "g5", "h6"})},
        {"ray left c1", ray[7][square_of("c1")], squares({"b1", "a1"})},
        {"ray down-left a4", ray[6][square_of("a4")], 0},
        {"bishop a1", bishop_attacks[0], squares({"b2", "c3", "d4", "e5", "f6", "g7", "h8"})},
        {"rook d4 count", bitboard(std::popcount(rook_attacks[square_of("d4")])), 14},
        {"knight a1", knight_attacks[0], squares({"b3", "c2"})},
        {"knight h8", knight_attacks[63], squares({"g6", "f7"})},
        {"king a1", king_attacks[0], squares({"a2", "b1", "b2"})},
        {"white advance e2", white_pawn_advance[square_of("e2")], squares({"e3", "e4"})},
        {"white advance e3", white_pawn_advance[square_of("e3")], squares({"e4"})},
        {"white advance e1", white_pawn_advance[square_of("e1")], 0},
        {"white advance e8", white_pawn_advance[square_of("e8")], 0},
        {"black advance e7", black_pawn_advance[square_of("e7")], squares({"e6", "e5"})},
        {"black advance e2", black_pawn_advance[square_of("e2")], squares({"e1"})},
        {"black advance e1", black_pawn_advance[square_of("e1")], 0},
        {"white attacks a2", white_pawn_attacks[square_of("a2")], squares({"b3"})},
        {"white attacks h7", white_pawn_attacks[square_of("h7")], squares({"g8"})},
        {"white attacks e8", white_pawn_attacks[square_of("e8")], 0},
        {"black attacks h7", black_pawn_attacks[square_of("h7")], squares({"g6"})},
        {"black attacks d1", black_pawn_attacks[square_of("d1")], 0},
        {"below c1", below_mask[square_of("c1")], squares({"a1", "b1"})},
        {"below a1", below_mask[0], 0},
        {"above h8", above_mask[63], 0},
        {"above f8", above_mask[61], squares({"g8", "h8"})},
        {"upto b1", upto_mask[1], squares({"a1", "b1"})},
        {"from g8", from_mask[62], squares({"g8", "h8"})},
        {"below 64", below_mask[64], ~bitboard{0}},
        {"above 64", above_mask[64], ~bitboard{0}},
        {"upto 64", upto_mask[64], ~bitboard{0}},
        {"from 64", from_mask[64], ~bitboard{0}},
        {"white front span e2", white_front_span[square_of("e2")], squares({"e3", "e4", "e5", "e6", "e7"})},
        {"white front span e7", white_front_span[square_of("e7")], 0},
        {"white front attack span e5", white_front_attack_span[square_of("e5")],
         squares({"d6", "d7", "f6", "f7"})},
        {"white passed d5", white_passed_mask[square_of("d5")], squares({"c6", "c7", "d6", "d7", "e6", "e7"})},
        {"black front span e7", black_front_span[square_of("e7")], squares({"e6", "e5", "e4", "e3", "e2"})},
        {"black front span e2", black_front_span[square_of("e2")], 0},
        {"black passed d4", black_passed_mask[square_of("d4")], squares({"c3", "c2", "d3", "d2", "e3", "e2"})},
        {"white support e4", white_support_mask[square_of("e4")], squares({"d2", "d3", "d4", "f2", "f3", "f4"})},
        {"white support a2", white_support_mask[square_of("a2")], squares({"b2"})},
        {"white support e1", white_support_mask[square_of("e1")], 0},
        {"black support e5", black_support_mask[square_of("e5")], squares({"d5", "d6", "d7", "f5", "f6", "f7"})},
        {"black support e8", black_support_mask[square_of("e8")], 0},
        {"file inner a", file_mask_inner[0], squares({"a2", "a3", "a4", "a5", "a6", "a7"})},
    };
    for (const set_case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Every pair of squares: the line entry exists exactly when they share a
// rank, file or diagonal, its ray from a runs through b, and its scan is
// the upward one exactly when b lies above a.
TEST(Tables, LineBetweenEveryPairOfSquares) {
    kivo_test::init_engine();
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            const int dr = (b >> 3) - (a >> 3), df = (b & 7) - (a & 7);
            const bool aligned = a != b && (dr == 0 || df == 0 || dr == df || dr == -df);
            const dir_entry& d = line_between(a, b);
            ASSERT_EQ(d.ray != nullptr, aligned) << a << " " << b;
            if (!aligned) continue;
            EXPECT_TRUE(d.ray[a] & bit[b]) << a << " " << b;
            EXPECT_EQ(d.upward, b > a) << a << " " << b;
            // the nearest piece on an otherwise empty line is b itself
            EXPECT_EQ(nearest_on_line(d, a, bit[b]), b) << a << " " << b;
        }
    struct line_case { const char* a; const char* b; int ray_dir; bool upward; };
    const line_case cases[] = {
        {"e1", "e8", 1, true}, {"e4", "b1", 6, false}, {"e4", "h7", 2, true}, {"e4", "a8", 0, true},
        {"e4", "h1", 4, false}, {"e4", "e2", 5, false}, {"e4", "h4", 3, true}, {"e4", "a4", 7, false},
    };
    for (const line_case& c : cases) {
        const dir_entry& d = line_between(square_of(c.a), square_of(c.b));
        EXPECT_EQ(d.ray, ray[c.ray_dir]) << c.a << c.b;
        EXPECT_EQ(d.upward, c.upward) << c.a << c.b;
    }
    EXPECT_EQ(line_between(square_of("e1"), square_of("f3")).ray, nullptr);
    EXPECT_EQ(line_between(square_of("e1"), square_of("e1")).ray, nullptr);
}

// ---------------------------------------------------------------- derivation

TEST(Derivation, SetUpDetails) {
    set_position("4k3/4P3/8/8/8/8/4p3/R3K3 w KQ e6 0 1");  // e6 dropped: no black pawn on e5
    EXPECT_EQ(piece_list[board[square_of("e7")]].type, t_wp7);
    EXPECT_EQ(piece_list[board[square_of("e2")]].type, t_bp2);
    EXPECT_FALSE(white_piece_set & (bitboard{1} << white_short_index));  // no rook on h1
    EXPECT_TRUE(white_piece_set & (bitboard{1} << white_long_index));
    EXPECT_EQ(cur_ply->ep_square, no_square);
    std::uint64_t pieces = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (board[sq] != empty_index) pieces ^= piece_keys[piece_list[board[sq]].kind][sq];
    EXPECT_EQ(pos_key, pieces ^ castle_keys[1]);

    set_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(ply_stack[0].ep_square, square_of("e3"));
    pieces = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (board[sq] != empty_index) pieces ^= piece_keys[piece_list[board[sq]].kind][sq];
    EXPECT_EQ(pos_key, pieces ^ ep_keys[20] ^ castle_keys[0] ^ castle_keys[1] ^ castle_keys[2] ^ castle_keys[3]);
}

TEST(Derivation, ResetsThresholdPliesAboveAndRepetitionTable) {
    set_position(start_position);
    play("e2e4");
    rep_insert();
    resign_threshold = 5;
    for (int p = 1; p < 10; ++p) ply_stack[p].ep_square = 17;
    ASSERT_EQ(parse_fen(start_position), 1);
    EXPECT_EQ(resign_threshold, -1200);
    for (int p = 1; p < ply_stack_size; ++p) ASSERT_EQ(ply_stack[p].ep_square, no_square) << p;
    for (const rep_entry& e : rep_table) ASSERT_EQ(e.key_hi, 0u);
}

// ---------------------------------------------------------------- repetition

TEST(Repetition, CountsUpAndDownAlongAPath) {
    set_position(start_position);
    // Knights out and back: the start position again, white to move, by a
    // path that leaves the key as it was.
    std::vector<int> counts = {rep_insert()};
    const int home = cur_ply->rep_slot;
    for (int round = 0; round < 2; ++round)
        for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
            play(m);
            counts.push_back(rep_insert());
        }
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 2}));
    EXPECT_EQ(cur_ply->rep_slot, home);
    EXPECT_EQ(home, static_cast<int>(pos_key & (rep_table_size - 1)));
    EXPECT_EQ(rep_table[home].key_hi, static_cast<std::uint32_t>(pos_key >> 32));
    std::vector<int> left;
    while (ply > 0) {
        rep_remove();
        if (ply % 4 == 0) left.push_back(rep_table[home].key_hi ? rep_table[home].count : -1);
        take_back();
    }
    rep_remove();
    left.push_back(rep_table[home].key_hi ? rep_table[home].count : -1);
    EXPECT_EQ(left, (std::vector<int>{1, 0, -1})) << "the last removal frees the entry";
    for (const rep_entry& e : rep_table) ASSERT_EQ(e.key_hi, 0u);
}

// The table holds a path as long as the ply stack even when every position
// has the same home slot, wrapping past the last entry.
TEST(Repetition, HoldsTheLongestPathWithOneHomeSlot) {
    set_position(start_position);
    static_assert((rep_table_size & (rep_table_size - 1)) == 0 && rep_table_size > ply_stack_size);
    const std::uint64_t low = rep_table_size - 3;  // home slot three before the end
    for (int i = 0; i < ply_stack_size; ++i) {
        cur_ply = &ply_stack[i];
        pos_key = (static_cast<std::uint64_t>(i + 1) << 32) | low;
        ASSERT_EQ(rep_insert(), 0) << i;
        ASSERT_EQ(cur_ply->rep_slot, static_cast<int>((low + i) & (rep_table_size - 1))) << i;
    }
    // Same second half, another first half outside the index bits: the
    // same position for the table.
    cur_ply = &ply_stack[ply_stack_size - 1];
    const int last_slot = cur_ply->rep_slot;
    pos_key = (static_cast<std::uint64_t>(1) << 32) | low | (std::uint64_t{1} << 31);
    EXPECT_EQ(rep_insert(), 1);
    EXPECT_EQ(cur_ply->rep_slot, static_cast<int>(low));
    rep_remove();
    cur_ply->rep_slot = last_slot;
    for (int i = ply_stack_size - 1; i >= 0; --i) {
        cur_ply = &ply_stack[i];
        rep_remove();
    }
    for (const rep_entry& e : rep_table) ASSERT_EQ(e.key_hi, 0u);
    cur_ply = ply_stack;
}

// ---------------------------------------------------------------- attacks

TEST(Attacks, IsAttackedAndInCheck) {
    struct attack_case { const char* fen; int white_side; const char* square; int attacked; };
    const attack_case cases[] = {
        {start_position, 1, "f3", 1},
        {start_position, 1, "e4", 0},
        {start_position, 0, "f6", 1},
        {start_position, 0, "d8", 1},  // defended own square counts
        {"4k3/8/8/8/P7/8/8/R3K3 w - - 0 1", 1, "a4", 1},
        {"4k3/8/8/8/P7/8/8/R3K3 w - - 0 1", 1, "a5", 0},
        {"4k3/8/8/8/P7/8/8/R3K3 w - - 0 1", 1, "b5", 1},  // the pawn
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1, "d2", 1},    // the king alone
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1, "e3", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, "d7", 1},
        {"4k3/8/8/3b4/8/8/8/4K3 w - - 0 1", 0, "h1", 1},  // long diagonal
        {"4k3/8/8/3b4/8/5P2/8/4K3 w - - 0 1", 0, "g2", 0},  // blocked
        {"4k3/8/8/3b4/8/5P2/8/4K3 w - - 0 1", 0, "f3", 1},
        {"4k3/8/8/8/8/8/8/q3K3 w - - 0 1", 0, "h8", 1},
        {"4k3/8/8/8/8/8/8/q3K3 w - - 0 1", 0, "h1", 0},  // behind the king
        {"4k3/8/8/8/8/8/8/q3K3 w - - 0 1", 0, "d1", 1},
        {"4k3/8/8/8/8/8/2n5/4K3 w - - 0 1", 0, "e1", 1},
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 0, "e1", 1},  // black pawn d2 hits e1
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 0, "d1", 0},
    };
    for (const attack_case& c : cases) {
        set_position(c.fen);
        EXPECT_EQ(is_attacked(c.white_side, square_of(c.square)), c.attacked) << c.fen << " " << c.square;
    }
    set_position(start_position);
    EXPECT_EQ(in_check(1), 0);
    EXPECT_EQ(in_check(0), 0);
    set_position("4k3/8/8/8/8/8/2n5/4K3 w - - 0 1");
    EXPECT_EQ(in_check(1), 1);
    EXPECT_EQ(in_check(0), 0);
}

// ---------------------------------------------------------------- validation

move_bytes stored(const char* text, int type) {
    move_bytes m;
    m.from = static_cast<std::uint8_t>(square_of(text));
    m.to = static_cast<std::uint8_t>(square_of(text + 2));
    m.type = static_cast<std::uint8_t>(type);
    return m;
}

TEST(Validation, StoredMoves) {
    struct validate_case { const char* fen; const char* moves; const char* move; int type; int valid; };
    const char* const kiwi = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const validate_case cases[] = {
        {start_position, "", "e2e4", t_wp2, 1},
        {start_position, "", "e2e3", t_wp2, 1},
        {start_position, "", "e2e5", t_wp2, 0},
        {start_position, "", "e2d3", t_wp2, 0},   // capture of nothing
        {start_position, "", "e2e4", t_wp3, 0},   // type is not the piece's
        {start_position, "", "e7e5", t_bp7, 0},   // not black's turn
        {start_position, "", "g1f3", t_wn, 1},
        {start_position, "", "g1e2", t_wn, 0},    // own piece
        {start_position, "", "g1g3", t_wn, 0},    // not a knight step
        {start_position, "", "f1c4", t_wb, 0},    // path blocked
        {start_position, "", "e1g1", t_w_short, 0},
        {start_position, "", "a1a1", t_w_sentinel, 0},
        {start_position, "", "a1a1", t_empty, 0},
        {start_position, "", "a1a1", loss_white_king, 0},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "", "e2e4", t_wp2, 0},  // piece on e3
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "", "e2e4", t_wp2, 0},  // piece on e4
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "", "e2e3", t_wp2, 1},
        {"4k3/8/8/8/8/8/4p3/4K3 b - - 0 1", "", "e2d1", t_bp2, 0},
        {start_position, "e2e4 g8f6", "e4e5", t_wp4, 1},
        {start_position, "e2e4 g8f6", "e2e4", t_wp2, 0},  // stored before the pawn moved
        {start_position, "e2e4 g8f6", "e4e5", t_wp2, 0},  // the pawn's type is now 2
        {start_position, "e2e4 d7d5 e4e5 f7f5", "e5f6", t_wp5, 1},  // en passant right after
        {start_position, "e2e4 d7d5 e4e5 f7f5 g1f3 g8h6", "e5f6", t_wp5, 0},  // a move later
        {start_position, "e2e4 d7d5 e4e5 f7f5", "e5d6", t_wp5, 0},  // the older double step
        {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "", "a1e5", t_wb, 1},
        {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "", "a1a8", t_wb, 1},   // direction not compared
        {"4k3/8/5n2/8/8/8/8/B3K3 w - - 0 1", "", "a1f6", t_wb, 1},
        {"4k3/8/5n2/8/8/8/8/B3K3 w - - 0 1", "", "a1h8", t_wb, 0},   // through the knight
        {"4k3/8/5n2/8/8/8/8/B3K3 w - - 0 1", "", "a1b3", t_wb, 0},   // not on a line
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "", "a1a1", t_wq, 0},
        {"4k3/8/8/8/8/8/5K2/8 w - - 0 1", "", "f2e1", t_wk, 1},
        {"4k3/8/8/8/8/8/5K2/8 w - - 0 1", "", "f2f4", t_wk, 0},
        {kiwi, "", "e1g1", t_w_short, 1},
        {kiwi, "", "e1c1", t_w_long, 1},
        {kiwi, "", "e8g8", t_b_short, 0},  // not black's turn
        {kiwi, "a2a3", "e8g8", t_b_short, 1},
        {kiwi, "a2a3", "e8c8", t_b_long, 1},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1c1", t_w_long, 1},
        {"4k3/8/8/8/8/8/8/R2QK2R w KQ - 0 1", "", "e1c1", t_w_long, 0},  // d1 occupied
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", "", "e1c1", t_w_long, 0},  // b1 occupied
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1c1", t_w_long, 0},  // d1 attacked
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1c1", t_w_long, 1},  // only b1 attacked
        {"4k3/8/8/8/8/8/8/R3K2R w K - 0 1", "", "e1c1", t_w_long, 0},   // no right
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1g1", t_w_short, 1},
        {"4k3/8/8/8/8/8/8/R3KB1R w KQ - 0 1", "", "e1g1", t_w_short, 0},  // f1 occupied
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1g1", t_w_short, 0},  // f1 attacked
        {"4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1g1", t_w_short, 0},  // in check
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "", "e8g8", t_b_short, 1},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "", "e8c8", t_b_long, 1},
        {"r3k2r/8/8/8/8/8/8/4KR2 b kq - 0 1", "", "e8g8", t_b_short, 0},  // f8 attacked
        {"r3k2r/8/8/8/8/8/8/3RK3 b kq - 0 1", "", "e8c8", t_b_long, 0},   // d8 attacked
    };
    for (const validate_case& c : cases) {
        set_position(c.fen);
        std::istringstream moves(c.moves);
        std::string m;
        while (moves >> m) play(m);
        EXPECT_EQ(validate_move(stored(c.move, c.type)), c.valid) << c.fen << " [" << c.moves << "] " << c.move;
    }
}

// Moves onto the enemy king are never valid. The positions arise after an
// illegal move, which make_move plays without asking.
TEST(Validation, NeverOntoTheEnemyKing) {
    struct king_case { const char* fen; const char* illegal; int illegal_type; const char* move; int type; };
    const king_case cases[] = {
        {"7k/8/8/8/3n4/8/8/B3K3 b - - 0 1", "d4f5", t_bn, "a1h8", t_wb},
        {"4k3/8/8/8/4n3/8/8/4R1K1 b - - 0 1", "e4c3", t_bn, "e1e8", t_wr},
        {"4k3/8/5N2/8/8/8/8/4K3 b - - 0 1", "e8d7", t_bk, "f6d7", t_wn},  // the king steps into it
        {"4k3/8/8/8/8/8/8/3K4 b - - 0 1", "e8e7", t_bk, "d1d2", t_wk},    // control: not the king's square
        {"8/8/8/8/8/8/2k5/4K3 w - - 0 1", "e1d1", t_wk, "c2d1", t_bk},
        {"8/8/8/8/8/8/3k4/5K2 w - - 0 1", "f1e1", t_wk, "d2e1", t_bp2},   // wrong type: no pawn there
    };
    for (const king_case& c : cases) {
        set_position(c.fen);
        make_move(stored(c.illegal, c.illegal_type));
        const int control = std::string(c.move) == "d1d2";
        EXPECT_EQ(validate_move(stored(c.move, c.type)), control) << c.fen << " " << c.move;
    }
}

// A king move withdraws the rights lazily; a stored castling is then invalid.
TEST(Validation, CastlingAfterTheRightIsWithdrawn) {
    set_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    play("e1f1");
    play("a8b8");
    play("f1e1");
    play("b8a8");
    EXPECT_EQ(validate_move(stored("e1g1", t_w_short)), 0);
    EXPECT_EQ(validate_move(stored("e1c1", t_w_long)), 0);
}

}  // namespace
