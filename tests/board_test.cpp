// The board layer: start-position layout and keys, bit scans and static
// tables, derivation, the repetition table, attack tests and move
// validation, and make move / take back restoring every field.
#include <algorithm>
#include <cstdlib>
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
#include "board/saturate.h"
#include "board/tables.h"
#include "movegen/generate.h"
#include "movegen/perft.h"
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

const char* const start_position = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Builds expected masks from square names. Square a1 is bit 0 and h8 is bit 63, so {"a2", "b1"}
// sets bits 8 and 1 and gives 0x102. A name given twice does no harm, because the bits are ORed
// together.
bitboard squares(std::initializer_list<const char*> names) {
    bitboard b = 0;
    for (const char* n : names) b |= bitboard{1} << square_of(n);
    return b;
}

// ---------------------------------------------------------------- layout

TEST(StartPosition, PieceListLayout) {
    set_position(start_position);
    // White's pawns have indexes 0 to 7, knights 8 and 9, bishops 10 and 11, rooks 12 and 13, the
    // queen 14 and the king 23; black's are the same plus 32. Kinds run from 0 to 5 for white and
    // from 6 to 11 for black, so kind < 6 tells the colour and kind % 6 the piece, which the
    // helpers further down rely on.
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
        // The two structures must point at each other: piece_list[i].square names a square, and
        // board on that square names i again. The pst and keys members are compared as addresses,
        // so a piece has to refer to the table of its kind itself, not to equal values elsewhere.
        const piece_rec& p = worker.piece_list[e.index];
        EXPECT_EQ(p.square, square_of(e.square)) << e.index;
        EXPECT_EQ(worker.board[p.square], e.index) << e.index;
        EXPECT_EQ(p.type, e.type) << e.index;
        EXPECT_EQ(p.kind, e.kind) << e.index;
        EXPECT_EQ(p.value, e.value) << e.index;
        EXPECT_EQ(p.pst, worker.pst[e.kind]) << e.index;
        EXPECT_EQ(p.keys, piece_keys[e.kind]) << e.index;
    }
    // Pseudo-pieces: sentinels and castling pieces on their king's square
    // with the king's table; the empty entry.
    EXPECT_EQ(worker.piece_list[25].type, t_w_sentinel);
    EXPECT_EQ(worker.piece_list[57].type, t_b_sentinel);
    for (int i : {26, 27}) {
        EXPECT_EQ(worker.piece_list[i].square, sq_e1);
        EXPECT_EQ(worker.piece_list[i].pst, worker.pst[white_king_kind]);
    }
    for (int i : {58, 59}) {
        EXPECT_EQ(worker.piece_list[i].square, sq_e8);
        EXPECT_EQ(worker.piece_list[i].pst, worker.pst[black_king_kind]);
    }
    // The short castling piece comes directly before the long one, 26 and 27 for white, 58 and 59
    // for black. withdrawn_by_marks below computes the bit of a lost right from this order.
    EXPECT_EQ(worker.piece_list[26].type, t_w_short);
    EXPECT_EQ(worker.piece_list[27].type, t_w_long);
    EXPECT_EQ(worker.piece_list[58].type, t_b_short);
    EXPECT_EQ(worker.piece_list[59].type, t_b_long);
    EXPECT_EQ(worker.board[square_of("e4")], empty_index);
    // An empty square still leads to a real piece_list entry, with its own type and value 0. Code
    // can therefore go from board to piece_list without first asking whether the square is
    // occupied.
    EXPECT_EQ(worker.piece_list[worker.board[square_of("e4")]].type, t_empty);
    EXPECT_EQ(worker.piece_list[worker.board[square_of("e4")]].value, 0);

    // 0x7fff covers the fifteen pieces at indexes 0 to 14, bit 23 is the king, and 7 << 25 covers
    // the sentinel and the two castling pieces. Black's set is the same pattern 32 bits higher.
    const bitboard white_bits = 0x7fffull | (1ull << 23) | (7ull << 25);
    EXPECT_EQ(white_piece_set(), white_bits);
    EXPECT_EQ(black_piece_set(), white_bits << 32);
    EXPECT_EQ(white_short_rook(), 13);
    EXPECT_EQ(white_long_rook(), 12);
    EXPECT_EQ(black_short_rook(), 45);
    EXPECT_EQ(black_long_rook(), 44);
    // Eight pawns 800, knights 640, bishops 680, rooks 1100, queen 1050 and king 2000 add up to
    // 6270. The king's value is part of the material, so a bare king counts 2000 in the later
    // tests.
    EXPECT_EQ(white_material(), 6270);
    EXPECT_EQ(black_material(), 6270);
    EXPECT_EQ(white_pawn_count(), 8);
    EXPECT_EQ(black_knight_count(), 2);
    EXPECT_EQ(white_king_count(), 1);
    EXPECT_EQ(white_occ(), 0xffffull);
    EXPECT_EQ(black_occ(), 0xffffull << 48);
    EXPECT_EQ(white_rooks(), squares({"a1", "h1"}));
    EXPECT_EQ(black_kings(), squares({"e8"}));
}

TEST(StartPosition, Keys) {
    set_position(start_position);
    // Both keys are rebuilt from the board alone, independent of how set_position reached them.
    // XOR makes the order of the squares irrelevant.
    std::uint64_t pieces = 0, pawns = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (worker.board[sq] == empty_index) continue;
        const piece_rec& p = worker.piece_list[worker.board[sq]];
        pieces ^= piece_keys[p.kind][sq];
        if (p.kind == white_pawn_kind || p.kind == black_pawn_kind) pawns ^= piece_keys[p.kind][sq];
    }
    // The position key holds one castling key for each right, here all four, and no side_key. The
    // pawn key takes no castling keys, just the pawns of both colours.
    EXPECT_EQ(worker.pos_key, pieces ^ castle_keys[0] ^ castle_keys[1] ^ castle_keys[2] ^ castle_keys[3]);
    EXPECT_EQ(worker.pawn_key, pawns);
    EXPECT_NE(worker.pawn_key, 0u);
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
    // An empty set gives 64 from both scans, one past the last square. The cases with bits 31 and
    // 32 cover the border between the two halves of the word, where a scan done in 32-bit parts
    // could go wrong.
    for (const scan& c : cases) {
        EXPECT_EQ(first_bit(c.b), c.first) << std::hex << c.b;
        EXPECT_EQ(last_bit(c.b), c.last) << std::hex << c.b;
    }
}

TEST(Tables, StepsRaysAndAttackSets) {
    kivo_test::init_engine();
    const int a1 = 0;
    // steps[d][sq] is the number of moves possible from sq in direction d before the edge. For +17
    // from a1 the squares are 17, 34 and 51, and the next, 68, is off the board, hence 3.
    EXPECT_EQ(steps[5][a1], 0);   // down
    EXPECT_EQ(steps[1][a1], 7);   // up
    EXPECT_EQ(steps[12][a1], 3);  // +17: b3, c5, d7
    EXPECT_EQ(steps[10][a1], 0);  // +15 leaves the board
    EXPECT_EQ(steps[3][square_of("h4")], 0);
    EXPECT_EQ(steps[7][square_of("h4")], 7);
    // Index 64 stands for no square: bit[64] is empty and not_bit[64] is full, so ORing the first
    // or ANDing the second changes nothing. Callers may use the result of a scan over an empty set
    // as an index here.
    EXPECT_EQ(bit[64], 0u);
    EXPECT_EQ(not_bit[64], ~bitboard{0});
    EXPECT_EQ(not_bit[10], ~(bitboard{1} << 10));

    // The wanted sets are written out square by square, not computed, so an error in the table
    // generator cannot repeat itself in the expectation. The rook row compares a number instead:
    // the attack set of d4 is reduced to its bit count, 7 on the file and 7 on the rank.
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
    // The rows fix the borders too. Front spans, passed masks and support masks stop at ranks 2
    // and 7, since pawns stand on no other rank: white's passed mask for d5 ends at c7, d7 and e7.
    // Support takes in the pawn's own rank, so e4 includes d4 and f4. The masks for index 64 are
    // full, unlike bit[64].
    for (const set_case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Every pair of squares: the line entry exists exactly when they share a
// rank, file or diagonal, its ray from a runs through b, and its scan is
// the upward one exactly when b lies above a.
TEST(Tables, LineBetweenEveryPairOfSquares) {
    kivo_test::init_engine();
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            // The rank is the square number divided by 8 and the file its low three bits. For a1
            // (0) and c3 (18) both differences are 2, a diagonal; for e1 and f3 they are 2 and 1,
            // so the pair shares no line.
            const int dr = (b >> 3) - (a >> 3), df = (b & 7) - (a & 7);
            const bool aligned = a != b && (dr == 0 || df == 0 || dr == df || dr == -df);
            const dir_entry& d = line_between(a, b);
            ASSERT_EQ(d.ray != nullptr, aligned) << a << " " << b;
            // An entry without a line has a null ray, which the checks below would dereference.
            if (!aligned) continue;
            EXPECT_TRUE(d.ray[a] & bit[b]) << a << " " << b;
            // Upward compares square numbers, not ranks, so it tells which end of the ray lies
            // nearest: the lowest bit on an upward ray, the highest on a downward one.
            EXPECT_EQ(d.upward, b > a) << a << " " << b;
            // the nearest piece on an otherwise empty line is b itself
            EXPECT_EQ(nearest_on_line(d, a, bit[b]), b) << a << " " << b;
        }
    struct line_case { const char* a; const char* b; int ray_dir; bool upward; };
    // Directions are numbered clockwise from up-left: 0 up-left, 1 up, 2 up-right, 3 right, 4
    // down-right, 5 down, 6 down-left, 7 left. Along a rank, right counts as upward, because h4
    // has a higher number than e4.
    const line_case cases[] = {
        {"e1", "e8", 1, true}, {"e4", "b1", 6, false}, {"e4", "h7", 2, true}, {"e4", "a8", 0, true},
        {"e4", "h1", 4, false}, {"e4", "e2", 5, false}, {"e4", "h4", 3, true}, {"e4", "a4", 7, false},
    };
    for (const line_case& c : cases) {
        const dir_entry& d = line_between(square_of(c.a), square_of(c.b));
        EXPECT_EQ(d.ray, ray[c.ray_dir]) << c.a << c.b;
        EXPECT_EQ(d.upward, c.upward) << c.a << c.b;
    }
    // Both a knight's distance and a pair of equal squares have no line, so callers must test the
    // ray for null before they use the entry.
    EXPECT_EQ(line_between(square_of("e1"), square_of("f3")).ray, nullptr);
    EXPECT_EQ(line_between(square_of("e1"), square_of("e1")).ray, nullptr);
}

// The keys come from the standard generator's default seed, one bit per
// call from bit 0 up, kind by kind (white pawn, black pawn, white knight,
// ...), then the en-passant, castling and side keys: the same in every run.
TEST(Tables, KeysAreDrawnInAFixedOrder) {
    kivo_test::init_engine();
    // By the C standard, seeding with 1 gives the same sequence as a program that never seeded.
    // The reseed has to follow init_engine, so that no draw made there comes between the seed and
    // the replay below.
    std::srand(1);
    const auto draw = [] {
        std::uint64_t k = 0;
        // Sixty-four calls make one key, and just the lowest bit of each call is used. A change to
        // the number or order of calls would change every key drawn after it.
        for (int n = 0; n < 64; ++n)
            if (std::rand() & 1) k |= std::uint64_t{1} << n;
        return k;
    };
    // White and black kinds alternate, so the index order of piece_keys is not the order of the
    // draws. With 768 piece keys, 64 en-passant keys, 4 castling keys and the side key, 837 keys
    // are replayed.
    for (int kind : {0, 6, 1, 7, 2, 8, 3, 9, 4, 10, 5, 11})
        for (int sq = 0; sq < 64; ++sq) ASSERT_EQ(piece_keys[kind][sq], draw()) << kind << " " << sq;
    for (int sq = 0; sq < 64; ++sq) ASSERT_EQ(ep_keys[sq], draw()) << sq;
    for (int r = 0; r < 4; ++r) ASSERT_EQ(castle_keys[r], draw()) << r;
    EXPECT_EQ(side_key, draw());
}

// ---------------------------------------------------------------- derivation

TEST(Derivation, SetUpDetails) {
    set_position("4k3/4P3/8/8/8/8/4p3/R3K3 w KQ e6 0 1");  // e6 dropped: no black pawn on e5
    // A pawn's type carries its rank from the moment of set-up: the white pawn on e7 and the black
    // one on e2 start with the types from which they promote next.
    EXPECT_EQ(worker.piece_list[worker.board[square_of("e7")]].type, t_wp7);
    EXPECT_EQ(worker.piece_list[worker.board[square_of("e2")]].type, t_bp2);
    // The FEN claims both white rights, but a right without its rook is dropped. The long one
    // stays, as the rook on a1 is there.
    EXPECT_FALSE(white_piece_set() & (bitboard{1} << white_short_index));  // no rook on h1
    EXPECT_TRUE(white_piece_set() & (bitboard{1} << white_long_index));
    EXPECT_EQ(worker.cur_ply->ep_square, no_square);
    std::uint64_t pieces = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (worker.board[sq] != empty_index) pieces ^= piece_keys[worker.piece_list[worker.board[sq]].kind][sq];
    // Neither the dropped short right nor the dropped en-passant square may leave a trace in the
    // key; the white long right is the one extra that remains.
    EXPECT_EQ(worker.pos_key, pieces ^ castle_keys[1]);

    set_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(worker.ply_stack[0].ep_square, square_of("e3"));
    pieces = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (worker.board[sq] != empty_index) pieces ^= piece_keys[worker.piece_list[worker.board[sq]].kind][sq];
    // Two details of the key show here. The en-passant key of e3 (square 20) is in it although no
    // black pawn could capture there. And black is to move, yet no side_key is expected: that key
    // comes in with the moves made, not with the set-up.
    EXPECT_EQ(worker.pos_key, pieces ^ ep_keys[20] ^ castle_keys[0] ^ castle_keys[1] ^ castle_keys[2] ^ castle_keys[3]);
}

TEST(Derivation, ResetsThresholdPliesAboveAndRepetitionTable) {
    set_position(start_position);
    play("e2e4");
    rep_insert();
    board_setup.resign_threshold = 5;
    // Spoils the plies above the root with a recognisable value, so that the check below proves
    // parse_fen clears them and does not merely find them clean.
    for (int p = 1; p < 10; ++p) worker.ply_stack[p].ep_square = 17;
    ASSERT_EQ(parse_fen(start_position), 1);
    EXPECT_EQ(board_setup.resign_threshold, -1200);
    // Starts at 1 because ply 0 takes its en-passant square from the FEN. The whole stack is
    // checked, far beyond the plies spoiled above.
    for (int p = 1; p < ply_stack_size; ++p) ASSERT_EQ(worker.ply_stack[p].ep_square, no_square) << p;
    // A zero key_hi marks a free entry of the table.
    for (const rep_entry& e : worker.rep_table) ASSERT_EQ(e.key_hi, 0u);
}

// ---------------------------------------------------------------- repetition

TEST(Repetition, CountsUpAndDownAlongAPath) {
    set_position(start_position);
    // Knights out and back: the start position again, white to move, by a
    // path that leaves the key as it was.
    std::vector<int> counts = {rep_insert()};
    // Every return to the start position must find this same slot, since the slot follows from the
    // key.
    const int home = worker.cur_ply->rep_slot;
    // One round is four plies and ends on the start position; side_key and the knights' keys are
    // XORed in twice and cancel out.
    for (int round = 0; round < 2; ++round)
        for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
            play(m);
            counts.push_back(rep_insert());
        }
    // rep_insert returns how often the position stood on the path before. The start position gives
    // 0, three new positions follow, and the return gives 1. The second round meets the three
    // middle positions again, 1 each, and ends on the start position for the third time with 2.
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 2}));
    EXPECT_EQ(worker.cur_ply->rep_slot, home);
    // The low bits of the key choose the slot and the upper 32 bits are stored to recognise the
    // position. The bits between them take no part in the comparison.
    EXPECT_EQ(home, static_cast<int>(worker.pos_key & (rep_table_size - 1)));
    EXPECT_EQ(worker.rep_table[home].key_hi, static_cast<std::uint32_t>(worker.pos_key >> 32));
    std::vector<int> left;
    // Each step removes the position before the move is taken back, because rep_remove works on
    // the entry of the current ply.
    while (worker.ply > 0) {
        rep_remove();
        // This samples the home entry at plies 8 and 4, just after a removal there. The count
        // holds the earlier occurrences, so it goes from 2 to 1 and then 0, and -1 stands for an
        // entry that has become free.
        if (worker.ply % 4 == 0) left.push_back(worker.rep_table[home].key_hi ? worker.rep_table[home].count : -1);
        take_back();
    }
    rep_remove();
    left.push_back(worker.rep_table[home].key_hi ? worker.rep_table[home].count : -1);
    EXPECT_EQ(left, (std::vector<int>{1, 0, -1})) << "the last removal frees the entry";
    for (const rep_entry& e : worker.rep_table) ASSERT_EQ(e.key_hi, 0u);
}

// The table holds a path as long as the ply stack even when every position
// has the same home slot, wrapping past the last entry.
TEST(Repetition, HoldsTheLongestPathWithOneHomeSlot) {
    set_position(start_position);
    // A power of two lets the mask wrap a slot number. More entries than plies means that a search
    // for a free slot always finds one, even with the whole path in the table.
    static_assert((rep_table_size & (rep_table_size - 1)) == 0 && rep_table_size > ply_stack_size);
    const std::uint64_t low = rep_table_size - 3;  // home slot three before the end
    for (int i = 0; i < ply_stack_size; ++i) {
        worker.cur_ply = &worker.ply_stack[i];
        // The upper half is i + 1, so that all keys differ and none is 0, which would look like a
        // free entry. The low half is equal throughout, so each insertion has to step past all the
        // earlier ones: i = 3 lands in slot 0 after the wrap.
        worker.pos_key = (static_cast<std::uint64_t>(i + 1) << 32) | low;
        ASSERT_EQ(rep_insert(), 0) << i;
        ASSERT_EQ(worker.cur_ply->rep_slot, static_cast<int>((low + i) & (rep_table_size - 1))) << i;
    }
    // Same second half, another first half outside the index bits: the
    // same position for the table.
    worker.cur_ply = &worker.ply_stack[ply_stack_size - 1];
    // The extra insertion below overwrites rep_slot of this ply. Without the saved value, the
    // unwinding would look for the ply's own entry in the wrong place.
    const int last_slot = worker.cur_ply->rep_slot;
    // The upper half is that of the first key inserted (i = 0), and the added bit 31 belongs
    // neither to the slot nor to the stored half. So the insertion finds that entry in its home
    // slot and counts it up to 1.
    worker.pos_key = (static_cast<std::uint64_t>(1) << 32) | low | (std::uint64_t{1} << 31);
    EXPECT_EQ(rep_insert(), 1);
    EXPECT_EQ(worker.cur_ply->rep_slot, static_cast<int>(low));
    rep_remove();
    worker.cur_ply->rep_slot = last_slot;
    // Entries leave in the reverse order of their arrival, as on a path that is taken back. That
    // way no gap opens in front of an entry that is still needed, which would cut it off from a
    // probe starting at the home slot.
    for (int i = ply_stack_size - 1; i >= 0; --i) {
        worker.cur_ply = &worker.ply_stack[i];
        rep_remove();
    }
    for (const rep_entry& e : worker.rep_table) ASSERT_EQ(e.key_hi, 0u);
    // The loops moved cur_ply by hand, without worker.ply, so it goes back to the root for
    // whatever uses worker next.
    worker.cur_ply = worker.ply_stack;
}

// ---------------------------------------------------------------- attacks

TEST(Attacks, IsAttackedAndInCheck) {
    // white_side names the attacker: 1 asks whether white attacks the square, 0 whether black
    // does. The square itself may be empty or hold a piece of either colour.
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
    // in_check takes the side whose king is meant, the opposite sense of is_attacked. With the
    // black knight on c2 and the white king on e1, in_check(1) is 1 while the attack on e1 is
    // asked with 0.
    set_position("4k3/8/8/8/8/8/2n5/4K3 w - - 0 1");
    EXPECT_EQ(in_check(1), 1);
    EXPECT_EQ(in_check(0), 0);
}

// ---------------------------------------------------------------- validation

TEST(Validation, StoredMoves) {
    // A stored move consists of squares and a type, and it may come from another position.
    // Validation therefore has to check the type against the piece that stands there now, as well
    // as the path, the target, the turn and the castling conditions.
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
        // The move is put together by hand with move_of, because most refused cases would not be
        // found in any list of legal moves. The moves in the row are played first, so that types,
        // turn and en-passant square are those of a real game.
        EXPECT_EQ(validate_move(move_of(c.move, c.type)), c.valid) << c.fen << " [" << c.moves << "] " << c.move;
    }
}

// Moves onto the enemy king are never valid. The positions arise after an
// illegal move, which make_move plays without asking.
TEST(Validation, NeverOntoTheEnemyKing) {
    // Each row first plays a move that leaves or puts the king in danger, then asks for the reply
    // that would capture it. In the first row the knight leaves the diagonal from a1 to h8, and
    // the bishop's move to h8 meets every condition but the king on its target.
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
        make_move(move_of(c.illegal, c.illegal_type));
        // The one row whose move must be accepted shows that the others are not refused merely
        // because an illegal move came before.
        const int control = std::string(c.move) == "d1d2";
        EXPECT_EQ(validate_move(move_of(c.move, c.type)), control) << c.fen << " " << c.move;
    }
}

// A king move withdraws the rights lazily; a stored castling is then invalid.
TEST(Validation, CastlingAfterTheRightIsWithdrawn) {
    set_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    play("e1f1");
    play("a8b8");
    play("f1e1");
    play("b8a8");
    // King and rook are back where they were set up, with white to move and the paths free. Only
    // the withdrawn rights can therefore make the two castlings invalid.
    EXPECT_EQ(validate_move(move_of("e1g1", t_w_short)), 0);
    EXPECT_EQ(validate_move(move_of("e1c1", t_w_long)), 0);
}

// ---------------------------------------------------------------- make / take back

// Non-zero pseudo-random piece-square values, so that every pst_sum update
// is really checked; the tables are restored afterwards.
class MakeTakeBack : public ::testing::Test {
protected:
    void SetUp() override {
        kivo_test::init_engine();
        // Saved after init_engine, so that it is the filled tables that TearDown puts back; worker
        // is shared with the tests that run later.
        std::memcpy(saved_pst_, worker.pst, sizeof worker.pst);
        std::mt19937 rng(20261220);
        for (auto& table : worker.pst)
            for (int& v : table) {
                // The values run from -200 to 200 without 0, since a zero entry would hide an
                // update that was left out. The fixed seed gives the same tables in every run.
                do v = static_cast<int>(rng() % 401) - 200;
                while (v == 0);
            }
    }
    void TearDown() override { std::memcpy(worker.pst, saved_pst_, sizeof worker.pst); }

    // Sets up the FEN and the pst sums from the pieces, as the root does.
    static void start(const char* fen) {
        set_position(fen);
        // The sums are built anew from the random tables, because those set_position may have left
        // behind belong to no table the test knows. All later changes to them must come from
        // make_move and take_back.
        for (side_boards& s : worker.sides) s.pst_sum = 0;
        for (int sq = 0; sq < 64; ++sq) {
            if (worker.board[sq] == empty_index) continue;
            const piece_rec& p = worker.piece_list[worker.board[sq]];
            // The comparison serves as the index: kinds below 6 are white and go to sides[1], the
            // others to sides[0].
            worker.sides[p.kind < 6].pst_sum += worker.pst[p.kind][sq];
        }
    }

private:
    // Must have the size of worker.pst, since both copies use sizeof worker.pst: twelve kinds with
    // 64 squares each.
    int saved_pst_[12][64];
};

// Pawn types follow the rank. A white pawn on e4 (square 28) gives 28 >> 3 = 3, less 1 is 2, which
// is t_wp4; a black pawn on e5 (square 36) gives t_bp7 + 6 - 4, which is t_bp5. The other kinds
// have one type each, in the order of the kinds.
int expected_type(int kind, int sq) {
    if (kind == white_pawn_kind) return (sq >> 3) - 1;
    if (kind == black_pawn_kind) return t_bp7 + 6 - (sq >> 3);
    return kind < 6 ? t_wn + kind - 1 : t_bn + kind - 7;
}

// The incremental state recomputed from the piece list: board, piece sets,
// bitboards, counts, material, pst sums (plus the short-castling bonus of
// each side on the path) and pawn_key (plus side_key once per move made).
std::string invariant_faults(const int castle_bonus[2]) {
    std::string out;
    const auto say = [&out](const std::string& what, int n) { out += what + " " + std::to_string(n) + "; "; };
    side_boards want[2] = {};
    std::uint64_t pawns = 0;
    bool on_board[64] = {};
    for (int side = 0; side < 2; ++side) {
        const int base = side ? 0 : black_first_index;
        // The sentinel and the two castling pieces sit in piece_set but stand for no piece on the
        // board. They are masked out of the walk below, or they would be counted as extra kings or
        // strangers.
        const bitboard pseudo = bitboard{7} << (base + 25);
        // The shift binds tighter than the OR: the 24 places for real pieces move to the side's
        // base first, and the pseudo-pieces are added as they are.
        const bitboard allowed = ((bitboard{1} << 24) - 1) << base | pseudo;
        if (worker.piece_set[side] & ~allowed) say("stray piece_set bits", side);
        // The castling pieces may come and go with the rights, but the sentinel has to be present
        // at every ply.
        if (!(worker.piece_set[side] & (bitboard{1} << (base + 25)))) say("sentinel missing", side);
        for (bitboard set = worker.piece_set[side] & ~pseudo; set; set &= set - 1) {
            const int i = first_bit(set);
            const piece_rec& p = worker.piece_list[i];
            // This comes first and skips the piece, because kind is the index into every table
            // read below; a bad one would read outside them.
            if ((p.kind < 6) != (side == 1) || p.kind < 0 || p.kind > 11) { say("kind of", i); continue; }
            if (worker.board[p.square] != i) say("board of piece", i);
            if (p.type != expected_type(p.kind, p.square)) say("type of piece", i);
            // A promotion changes kind, value and both table pointers of the piece entry, and
            // take_back must change all of them back. Any one left behind shows here.
            if (p.value != kind_value[p.kind] || p.pst != worker.pst[p.kind] || p.keys != piece_keys[p.kind])
                say("tables of piece", i);
            if (p.kind % 6 == 5 && i != base + 23) say("king index", i);
            on_board[p.square] = true;
            side_boards& w = want[side];
            w.occ |= bit[p.square];
            w.pieces[p.kind % 6] |= bit[p.square];
            w.count[p.kind % 6] += 1;
            w.material += p.value;
            w.pst_sum += worker.pst[p.kind][p.square];
            if (p.kind % 6 == 0) pawns ^= piece_keys[p.kind][p.square];
        }
        // The 40 points for short castling belong to no square, so the sum over the pieces cannot
        // contain them. The caller passes what the castlings on the path have added.
        want[side].pst_sum += castle_bonus[side];
        if (want[side].occ != worker.sides[side].occ) say("occ of side", side);
        for (int k = 0; k < 6; ++k)
            if (want[side].pieces[k] != worker.sides[side].pieces[k] ||
                want[side].count[k] != worker.sides[side].count[k])
                say("bitboard or count of kind", k + 6 * !side);
        if (want[side].material != worker.sides[side].material) say("material of side", side);
        if (want[side].pst_sum != worker.sides[side].pst_sum) say("pst_sum of side", side);
    }
    // The reverse direction: a square that no listed piece claims must be empty on the board,
    // which catches a piece left behind on its old square.
    for (int sq = 0; sq < 64; ++sq)
        if (!on_board[sq] && worker.board[sq] != empty_index) say("board of empty square", sq);
    // side_key goes in with each move made since the set-up, so the parity of ply decides, not the
    // colour to move. After an odd number of plies it is present, after an even number it has
    // cancelled out.
    if (worker.pawn_key != (pawns ^ ((worker.ply & 1) ? side_key : 0))) say("pawn_key at ply", worker.ply);
    if (worker.cur_ply != &worker.ply_stack[worker.ply]) say("cur_ply at ply", worker.ply);
    return out;
}

// The six codes are consecutive, 31 to 36: king, h-rook and a-rook of white, then the same of
// black. Subtracting loss_white_king gives the index into loss_saved_type.
bool is_right_loss(int t) { return t >= loss_white_king && t <= loss_black_a8; }

// The castling pieces of `side` given back by the right-loss codes that
// stand over the type byte `before` in `now`; ~0 when `now` holds anything
// else than such codes over `before`.
bitboard withdrawn_by_marks(int side, int now, int before) {
    const int king_code = side ? loss_white_king : loss_black_king;
    const int short_bit = side ? white_short_index : black_short_index;
    bitboard bits = 0;
    // Follows the codes from the newest down to `before`; loss_saved_type holds what each code
    // covered. A side has three codes, so a fourth step, or a code of the other side, means the
    // chain is not what it should be.
    for (int codes = 0; now != before; ++codes) {
        if (codes == 3 || now < king_code || now > king_code + 2) return ~bitboard{0};
        // A rook's code stands for one castling piece: loss_white_a1 is 2 above the king's code,
        // which gives short_bit + 1, the long one. The king's code may stand for either right or
        // both, so its bits were saved when it was written.
        bits |= now == king_code ? worker.loss_saved_bits[side] : bitboard{1} << (short_bit + now - king_code - 1);
        now = worker.loss_saved_type[now - loss_white_king];
    }
    return bits;
}

struct walk_counts {
    // moves counts legal moves at all depths and leaves those made at depth 1, which is the number
    // a perft reference gives.
    std::uint64_t leaves = 0, moves = 0, null_moves = 0, en_passant = 0;
    std::uint64_t queen_promotions = 0, knight_promotions = 0;
    std::uint64_t castlings[4] = {};
    std::uint64_t marks[6] = {};  // right-loss codes written, by code
    std::uint64_t stacked = 0;    // codes written over another code
};

// Walks the legal move tree with the engine's generator, expansion, make
// and take back; after every take back the whole state must be as before
// the move (save the withdrawals the excluded rule allows), and every
// position reached must satisfy the invariants.
class tree_walker {
public:
    walk_counts counts;
    std::vector<std::string> faults;
    // With a generator the walk follows one random legal move per node
    // (a random game) instead of every move.
    std::mt19937* random_line = nullptr;

    // The generator has run here and found the position legal.
    void walk(int depth) {
        move_rec* const begin = worker.cur_ply->list_start;
        // Turns the generated target sets into a list that starts at begin. Its end is where the
        // next ply's list starts, so deeper nodes write behind it and the loop can keep pointers
        // into it.
        expand_targets(begin);
        move_rec* const end = (worker.cur_ply + 1)->list_start;
        if (random_line) {
            // Shuffling a copy leaves the engine's own list in its order. Illegal moves are in the
            // list as well, so the loop goes on until one move turns out to be legal.
            std::vector<move_rec> moves(begin, end);
            std::shuffle(moves.begin(), moves.end(), *random_line);
            for (const move_rec& m : moves)
                if (try_move(m, depth)) break;
        } else {
            for (move_rec* m = begin; m != end; ++m) try_move(*m, depth);
        }
        // A null move is tried at every node, also in check, where it counts as illegal. Its depth
        // of 0 is not used, because the walk does not go on below it.
        try_move(null_move, 0);
    }

private:
    // What short castlings on the current path have added to each side's sum; try_move raises it
    // before the move and lowers it after the take back.
    int castle_bonus_[2] = {0, 0};
    std::vector<move_bytes> path_;

    void fault(const std::string& what) {
        // One wrong update tends to break every node after it, so the report stops at eight
        // faults.
        if (faults.size() >= 8) return;
        std::string line;
        for (const move_bytes& m : path_) line += coordinate_text(m) + " ";
        faults.push_back("after [" + line + "]: " + what);
    }

    void note_marks(int marked_ply, int before) {
        if (marked_ply < 0) return;
        int t = worker.ply_stack[marked_ply].move.type;
        for (int codes = 0; t != before && is_right_loss(t); ++codes) {
            // There are just six codes, so a seventh step means that they refer to each other in a
            // circle; without this test the loop would not end.
            if (codes == 6) {
                fault("right-loss codes form a loop");
                return;
            }
            counts.marks[t - loss_white_king] += 1;
            t = worker.loss_saved_type[t - loss_white_king];
            // Counts the places where one code covers another. For 33 written over 36, marks[2]
            // goes up, t becomes 36 and this line counts one; if 36 was there before, the loop
            // then ends.
            if (is_right_loss(t)) counts.stacked += 1;
        }
    }

    // Returns whether the move was legal.
    bool try_move(const move_bytes& m, int depth) {
        const kivo_test::position_snapshot before = kivo_test::take_snapshot();
        // Read before the move is made: the generator that runs after it may write a right-loss
        // code over this byte, and check_restored needs to know what was underneath.
        const int below = worker.ply > 0 ? worker.ply_stack[worker.ply - 1].move.type : -1;
        const int side = worker.white_to_move;
        const bool is_null = m.type == t_empty;
        const int castling = m.type == t_w_short ? 0 : m.type == t_w_long ? 1 : m.type == t_b_short ? 2
                           : m.type == t_b_long ? 3 : -1;
        if (castling == 0 || castling == 2) castle_bonus_[side] += 40;
        path_.push_back(m);
        make_move(m);
        // Read back from the stack, not from m, because make_move may store another type: an
        // en-passant capture given as t_wp5 is stored as t_wp_ep.
        const int made_type = worker.ply_stack[worker.ply - 1].move.type;
        const int types_before[2] = {made_type, worker.ply > 1 ? worker.ply_stack[worker.ply - 2].move.type : -1};
        // Generating for the other side does two jobs: it tells whether the move left the king to
        // be captured, and it notices lost castling rights, marking them on one of the last two
        // moves. Both type bytes therefore had to be read before this call.
        const int result = generate_targets();
        note_marks(worker.ply - 1, types_before[0]);
        note_marks(worker.ply - 2, types_before[1]);
        // Checked before legality is asked, so illegal moves too must leave the state consistent
        // while they are on the board.
        const std::string broken = invariant_faults(castle_bonus_);
        if (!broken.empty()) fault(broken);
        if (result != king_capturable) {
            if (is_null) counts.null_moves += 1;
            else {
                counts.moves += 1;
                if (made_type == t_wp_ep || made_type == t_bp_ep) counts.en_passant += 1;
                if (m.type == t_wp7 || m.type == t_bp2) (m.flags == promo_knight ? counts.knight_promotions : counts.queen_promotions) += 1;
                if (castling >= 0) counts.castlings[castling] += 1;
                if (depth == 1) counts.leaves += 1;
                else walk(depth - 1);
            }
        }
        take_back();
        path_.pop_back();
        if (castling == 0 || castling == 2) castle_bonus_[side] -= 40;
        // cur_ply is again the ply of the move just taken back, whose record is still there. Codes
        // written over its type must have been removed, or the next use would read a code as a
        // piece type.
        if (worker.cur_ply->move.type != made_type) fault("the move's type byte was not restored");
        check_restored(before, below);
        return result != king_capturable;
    }

    // Only the castling pieces of the side not to move here may be missing,
    // and only as the codes newly marked on the move below account for.
    void check_restored(kivo_test::position_snapshot want, int below) {
        if (worker.ply > 0) {
            // The side that moves after m is the one whose generator ran. It may have found that
            // its own previous move, the one below, cost it a right; that mark and the missing
            // castling piece outlive m, since they belong to the earlier move.
            const int other = !worker.white_to_move;
            const bitboard bits = withdrawn_by_marks(other, worker.ply_stack[worker.ply - 1].move.type, below);
            // Either the chain holds a code that has no place there, or it withdrew a castling
            // piece that was already missing before the move.
            if (bits == ~bitboard{0} || (bits & ~want.piece_set[other])) {
                fault("the move below carries a foreign mark");
                return;
            }
            want.piece_set[other] &= ~bits;
        }
        const std::string d = kivo_test::differences(want, kivo_test::take_snapshot());
        if (!d.empty()) fault("take back left " + d);
    }
};

// Walks perft trees of depth 2 or 3 over every reference position; the leaf
// counts must match the reference and the whole state be restored.
TEST_F(MakeTakeBack, RestoresEveryFieldOverReferenceTrees) {
    std::map<std::string, std::pair<int, std::uint64_t>> trees;  // fen -> deepest small tree
    // A new entry starts at depth 0, so the first fitting line is taken and a deeper one replaces
    // it. The limits on depth and count keep the walk small, as every move in it costs two
    // snapshots and a full recount.
    for (const kivo_test::reference_line& l : kivo_test::reference_lines())
        if (l.depth <= 3 && l.count <= 100'000 && l.depth >= trees[l.fen].first) trees[l.fen] = {l.depth, l.count};
    ASSERT_GE(trees.size(), 15u);
    walk_counts total;
    for (const auto& [fen, tree] : trees) {
        start(fen.c_str());
        // A depth-1 tree would not reach moves that stack on each other. A count of 0 is excused,
        // since such a position has no legal moves to go deeper with.
        if (tree.first < 2 && tree.second > 0) ADD_FAILURE() << fen << ": no tree of depth 2";
        const kivo_test::position_snapshot root = kivo_test::take_snapshot();
        tree_walker w;
        // walk expects the generator to have run and found the position legal, so the call stands
        // directly before it.
        if (generate_targets() == 0) w.walk(tree.first);
        EXPECT_EQ(w.counts.leaves, tree.second) << fen;
        for (const std::string& f : w.faults) ADD_FAILURE() << fen << " " << f;
        EXPECT_EQ(kivo_test::differences(root, kivo_test::take_snapshot()), "") << fen << ": after the walk";
        // The walk takes snapshots between its steps; perft runs the plain sequence over the same
        // tree and must leave the root just as clean.
        perft(tree.first);
        EXPECT_EQ(kivo_test::differences(root, kivo_test::take_snapshot()), "") << fen << ": after perft";
        total.moves += w.counts.moves;
        total.null_moves += w.counts.null_moves;
        total.en_passant += w.counts.en_passant;
        total.queen_promotions += w.counts.queen_promotions;
        total.knight_promotions += w.counts.knight_promotions;
        total.stacked += w.counts.stacked;
        for (int i = 0; i < 4; ++i) total.castlings[i] += w.counts.castlings[i];
        for (int i = 0; i < 6; ++i) total.marks[i] += w.counts.marks[i];
    }
    // The trees contain every case that take back treats on its own.
    EXPECT_GT(total.null_moves, 0u);
    EXPECT_GT(total.en_passant, 0u);
    EXPECT_GT(total.queen_promotions, 0u);
    EXPECT_GT(total.knight_promotions, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_GT(total.castlings[i], 0u) << "castling " << i;
    for (int i = 0; i < 6; ++i) EXPECT_GT(total.marks[i], 0u) << "right-loss code " << 31 + i;
    EXPECT_GT(total.stacked, 0u);
}

// Long random games, there and back: deep paths with many captures,
// promotions, castlings and right withdrawals on top of each other.
TEST_F(MakeTakeBack, RandomGamesThereAndBack) {
    const char* const fens[] = {
        start_position,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
    };
    std::mt19937 rng(7);
    walk_counts total;
    for (int game = 0; game < 40; ++game) {
        // Forty games over five positions give eight games to each. The one generator runs through
        // all of them, so they differ, and its fixed seed makes a failure repeatable.
        const char* fen = fens[game % 5];
        start(fen);
        const kivo_test::position_snapshot root = kivo_test::take_snapshot();
        tree_walker w;
        w.random_line = &rng;
        ASSERT_EQ(generate_targets(), 0);
        // The limit is 300 plies; a game ends earlier when none of its moves is legal. The
        // recursion then takes every move back, so each game is checked in both directions.
        w.walk(300);
        for (const std::string& f : w.faults) ADD_FAILURE() << fen << " game " << game << " " << f;
        EXPECT_EQ(kivo_test::differences(root, kivo_test::take_snapshot()), "") << fen << " game " << game;
        total.moves += w.counts.moves;
        // All four castlings are added up in element 0 here, as the test below just asks whether
        // there were any.
        total.castlings[0] += w.counts.castlings[0] + w.counts.castlings[1] + w.counts.castlings[2] + w.counts.castlings[3];
        total.knight_promotions += w.counts.knight_promotions;
        total.stacked += w.counts.stacked;
    }
    EXPECT_GT(total.moves, 4000u);
    EXPECT_GT(total.castlings[0], 0u);
    EXPECT_GT(total.knight_promotions, 0u);
}

TEST_F(MakeTakeBack, PawnStepsAndDoubleStep) {
    start(start_position);
    const kivo_test::position_snapshot before = kivo_test::take_snapshot();
    const int e2 = square_of("e2"), e4 = square_of("e4"), e3 = square_of("e3");
    const int pawn = worker.board[e2];
    const std::uint64_t pk = piece_keys[white_pawn_kind][e2] ^ piece_keys[white_pawn_kind][e4];
    // Set to 7 after the snapshot, so that the 0 expected on the next ply can only come from the
    // pawn move. It is put back before the states are compared.
    worker.cur_ply->fifty = 7;
    make_move(move_of("e2e4", t_wp2));
    EXPECT_EQ(worker.piece_list[pawn].type, t_wp4);
    EXPECT_EQ(worker.cur_ply->ep_square, e3);
    EXPECT_EQ(worker.pos_key, before.pos_key ^ pk ^ ep_keys[e3] ^ side_key);
    // The pawn key changes like the position key but without the en-passant key, which belongs to
    // the position key alone.
    EXPECT_EQ(worker.pawn_key, before.pawn_key ^ pk ^ side_key);
    EXPECT_EQ(worker.cur_ply->fifty, 0);
    EXPECT_EQ(white_pst_sum(), before.sides[1].pst_sum - worker.pst[0][e2] + worker.pst[0][e4]);
    EXPECT_EQ(worker.ply_stack[0].saved_pos_key, before.pos_key);
    EXPECT_EQ(worker.ply_stack[0].captured, empty_index);
    take_back();
    worker.cur_ply->fifty = before.fifty;
    EXPECT_EQ(kivo_test::differences(before, kivo_test::take_snapshot()), "");
    // Taking back also clears the double step's square on the ply it leaves, so plies above the
    // current one hold no en-passant square.
    EXPECT_EQ(worker.ply_stack[1].ep_square, no_square);

    make_move(move_of("e2e3", t_wp2));
    EXPECT_EQ(worker.piece_list[pawn].type, t_wp3);
    EXPECT_EQ(worker.cur_ply->ep_square, no_square);
    make_move(move_of("e7e5", t_bp7));
    EXPECT_EQ(worker.piece_list[worker.board[square_of("e5")]].type, t_bp5);
    EXPECT_EQ(worker.cur_ply->ep_square, square_of("e6"));
    make_move(move_of("g1f3", t_wn));
    EXPECT_EQ(worker.cur_ply->fifty, 1) << "a piece move counts on";
    EXPECT_EQ(worker.cur_ply->ep_square, no_square);
}

TEST_F(MakeTakeBack, HalfMoveClockOfTheNextPly) {
    // All rows start from a clock of 10: quiet piece moves give 11, while captures, pawn moves and
    // castling give 0. The count is written to the next ply, which is why take_back shows 10
    // again.
    struct clock_case { const char* move; int type; int fifty; };
    const clock_case cases[] = {
        {"g1f3", t_wn, 11}, {"e1f1", t_wk, 11}, {"h1h2", t_wr, 11}, {"d1d7", t_wq, 0},  // capture
        {"c4e6", t_wb, 0}, {"e1g1", t_w_short, 0}, {"b2b3", t_wp2, 0}, {"a7a8", t_wp7, 0}, {"b2b4", t_wp2, 0},
    };
    for (const clock_case& c : cases) {
        start("4k3/P2p4/4p3/8/2B5/8/1P6/3QK1NR w K - 10 20");
        make_move(move_of(c.move, c.type));
        EXPECT_EQ(worker.cur_ply->fifty, c.fifty) << c.move;
        take_back();
        EXPECT_EQ(worker.cur_ply->fifty, 10);
    }
}

TEST_F(MakeTakeBack, EnPassantCaptureAndTakeBack) {
    start("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
    play("d7d5");
    const kivo_test::position_snapshot before = kivo_test::take_snapshot();
    const int d5 = square_of("d5"), d6 = square_of("d6"), e5 = square_of("e5");
    // Indexes are noted before the capture, because the board forgets the victim's square while
    // piece_list keeps its entry.
    const int victim = worker.board[d5], capturer = worker.board[e5];
    const move_rec m = find_move("e5d6");
    ASSERT_EQ(m.type, t_wp5);
    make_move(m);
    // The victim's type changes to t_bp_ep for as long as it is off the board, and the move's type
    // changes to t_wp_ep. The take back has to return the victim to d5, not to the target d6, and
    // both types to their former values.
    EXPECT_EQ(worker.piece_list[victim].type, t_bp_ep);
    EXPECT_EQ(worker.board[d5], empty_index);
    EXPECT_EQ(worker.board[d6], capturer);
    EXPECT_EQ(worker.ply_stack[1].move.type, t_wp_ep);
    EXPECT_EQ(worker.ply_stack[1].captured, victim);
    EXPECT_EQ(black_pawn_count(), 0);
    EXPECT_EQ(black_pawns(), 0u);
    EXPECT_EQ(black_material(), 2000);
    // Three pawn keys change: the capturer's old and new squares, and the victim's square d5,
    // which is not the square moved to.
    EXPECT_EQ(worker.pawn_key, before.pawn_key ^ piece_keys[0][e5] ^ piece_keys[0][d6] ^ piece_keys[6][d5] ^ side_key);
    take_back();
    EXPECT_EQ(worker.piece_list[victim].type, t_bp5);
    EXPECT_EQ(worker.piece_list[capturer].type, t_wp5);
    EXPECT_EQ(worker.board[d6], empty_index);
    EXPECT_EQ(kivo_test::differences(before, kivo_test::take_snapshot()), "");
}

// Every promotion choice through make_move, also the rook and bishop ones
// that only a typed move asks for, with and without capture.
TEST_F(MakeTakeBack, PromotionsByFlags) {
    // Flags 0 and 0x80 are not among the named promotions, and both still give a queen.
    struct promotion_case { std::uint8_t flags; int type; int kind; int value; };
    const promotion_case cases[] = {
        {0, t_wq, white_queen_kind, 1050},     {promo_queen, t_wq, white_queen_kind, 1050},
        {promo_knight, t_wn, white_knight_kind, 320}, {promo_rook, t_wr, white_rook_kind, 550},
        {promo_bishop, t_wb, white_bishop_kind, 340}, {0x80, t_wq, white_queen_kind, 1050},
    };
    for (const char* target : {"g8", "h8"})
        for (const promotion_case& c : cases) {
            start("k6r/6P1/8/8/8/8/8/4K3 w - - 0 1");
            const kivo_test::position_snapshot before = kivo_test::take_snapshot();
            const int g7 = square_of("g7"), to = square_of(target);
            // The promoted piece keeps the pawn's index; its entry is changed in place, so the
            // checks below look it up under this number.
            const int pawn = worker.board[g7];
            const bool capture = to == square_of("h8");
            move_bytes m = move_of(capture ? "g7h8" : "g7g8", t_wp7);
            m.flags = c.flags;
            make_move(m);
            const piece_rec& p = worker.piece_list[pawn];
            EXPECT_EQ(p.type, c.type) << int(c.flags);
            EXPECT_EQ(p.kind, c.kind);
            EXPECT_EQ(p.value, c.value);
            EXPECT_EQ(p.pst, worker.pst[c.kind]);
            EXPECT_EQ(p.keys, piece_keys[c.kind]);
            EXPECT_EQ(worker.board[to], pawn);
            // The value of the new piece replaces the pawn's 100, on top of the king's 2000: a
            // queen gives 3050, a knight 2320.
            EXPECT_EQ(white_material(), 2000 + c.value);
            EXPECT_EQ(white_pawn_count(), 0);
            EXPECT_EQ(worker.sides[1].count[c.kind], 1);
            EXPECT_EQ(worker.sides[1].pieces[c.kind], bit[to]);
            EXPECT_EQ(worker.ply_stack[0].move.flags, c.flags);
            EXPECT_EQ(black_material(), capture ? 2000 : 2550);
            EXPECT_EQ(white_pst_sum(), before.sides[1].pst_sum - worker.pst[0][g7] + worker.pst[c.kind][to]);
            // On g8 the pawn key of g7 goes out and the new piece's key comes in; on h8 the key of
            // the captured rook goes out as well. The pawn key just loses the pawn, since the new
            // piece is no pawn.
            EXPECT_EQ(worker.pos_key, before.pos_key ^ piece_keys[0][g7] ^ piece_keys[c.kind][to] ^ side_key ^
                                   (capture ? piece_keys[black_rook_kind][to] : 0));
            EXPECT_EQ(worker.pawn_key, before.pawn_key ^ piece_keys[0][g7] ^ side_key);
            take_back();
            EXPECT_EQ(kivo_test::differences(before, kivo_test::take_snapshot()), "") << target << int(c.flags);
        }
}

TEST_F(MakeTakeBack, ShortCastlingDetails) {
    start("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const kivo_test::position_snapshot before = kivo_test::take_snapshot();
    const int rook = worker.board[sq_h1];
    const move_rec m = find_move("e1g1");
    ASSERT_EQ(m.type, t_w_short);
    make_move(m);
    EXPECT_EQ(worker.board[sq_g1], white_king_index);
    EXPECT_EQ(worker.board[sq_f1], rook);
    EXPECT_EQ(worker.board[sq_e1], empty_index);
    EXPECT_EQ(worker.board[sq_h1], empty_index);
    EXPECT_EQ(white_kings(), bit[sq_g1]);
    EXPECT_EQ(white_rooks(), bit[sq_a1] | bit[sq_f1]);
    const bitboard rights = (bitboard{1} << 26) | (bitboard{1} << 27);
    EXPECT_EQ(white_piece_set() & rights, 0u);
    // Castling ends both rights at once. Those that were still there are saved, so that take_back
    // gives back these and no others.
    EXPECT_EQ(worker.loss_saved_bits[1], rights);
    EXPECT_EQ(white_pst_sum(), before.sides[1].pst_sum + worker.pst[5][sq_g1] - worker.pst[5][sq_e1] +
                                   worker.pst[3][sq_f1] - worker.pst[3][sq_h1] + 40);
    // The key changes by the short right's key and side_key alone; king and rook take no part in
    // it, nor does the long right lost at the same time.
    EXPECT_EQ(worker.pos_key, before.pos_key ^ castle_keys[0] ^ side_key);
    EXPECT_EQ(worker.cur_ply->fifty, 0);
    take_back();
    EXPECT_EQ(kivo_test::differences(before, kivo_test::take_snapshot()), "");

    // With the long right already gone only the short bit is saved.
    start("r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1");
    make_move(find_move("e1g1"));
    // Saving both bits without looking would bring back a long right that the position never had.
    EXPECT_EQ(worker.loss_saved_bits[1], bitboard{1} << 26);
    take_back();
    EXPECT_EQ(white_piece_set() & rights, bitboard{1} << 26);
}

TEST_F(MakeTakeBack, NullMoveChangesOnlyTurnPlyAndKeys) {
    start("r3k2r/8/8/8/4p3/8/3P4/R3K2R w KQkq - 0 1");
    make_move(move_of("d2d4", t_wp2));
    const kivo_test::position_snapshot before = kivo_test::take_snapshot();
    make_move(null_move);
    // The expected state is the old one with the listed changes, so any other field that the null
    // move touches shows up as a difference.
    kivo_test::position_snapshot want = before;
    want.white_to_move ^= 1;
    want.ply += 1;
    want.cur_ply += 1;
    want.pos_key ^= side_key;
    want.pawn_key ^= side_key;
    want.ep_square = no_square;  // the new ply has none: the d-pawn's chance is gone
    // Copied from the result, so this test says nothing about what a null move does to the clock.
    want.fifty = worker.cur_ply->fifty;
    // The window of plies above moves up by one: its new entry i is the old entry i + 1. The
    // topmost lies outside the old snapshot and is read from the stack itself.
    for (int i = 0; i + 1 < kivo_test::plies_above_checked; ++i) want.ep_above[i] = before.ep_above[i + 1];
    want.ep_above[kivo_test::plies_above_checked - 1] = worker.cur_ply[kivo_test::plies_above_checked].ep_square;
    EXPECT_EQ(kivo_test::differences(want, kivo_test::take_snapshot()), "");
    EXPECT_EQ(worker.cur_ply->list_start, (worker.cur_ply - 1)->list_start);
    EXPECT_EQ((worker.cur_ply - 1)->captured, empty_index);
    EXPECT_EQ((worker.cur_ply - 1)->move.type, t_empty);
    EXPECT_EQ((worker.cur_ply - 1)->saved_pos_key, before.pos_key);
    EXPECT_EQ((worker.cur_ply - 1)->saved_pawn_key, before.pawn_key);
    take_back();
    EXPECT_EQ(kivo_test::differences(before, kivo_test::take_snapshot()), "");
}

// Lines the search produces when a node is left without the full
// generator: the withdrawals then meet the same move, and the codes stack.
TEST_F(MakeTakeBack, StackedRightLossCodesOnOneMove) {
    start("r3k2r/p6p/8/8/8/8/P6P/R3K2R w KQkq - 0 1");
    const kivo_test::position_snapshot root = kivo_test::take_snapshot();
    make_move(move_of("a1b1", t_wr));  // not noticed: no white generation follows
    make_move(move_of("a7a6", t_bp7));
    const kivo_test::position_snapshot before = kivo_test::take_snapshot();
    make_move(move_of("h1g1", t_wr));
    make_move(move_of("h7h6", t_bp7));
    ASSERT_EQ(generate_targets(), 0);  // white: both rooks gone, both marks on h1g1
    // One move carries both losses: loss_white_a1 on top, loss_white_h1 beneath it and the rook's
    // own type at the bottom. The move a1b1, which really cost the long right, stays unmarked, as
    // the mark goes on the side's latest move.
    EXPECT_EQ(worker.ply_stack[2].move.type, loss_white_a1);
    EXPECT_EQ(worker.loss_saved_type[loss_white_a1 - loss_white_king], loss_white_h1);
    EXPECT_EQ(worker.loss_saved_type[loss_white_h1 - loss_white_king], t_wr);
    EXPECT_EQ(worker.ply_stack[0].move.type, t_wr);
    EXPECT_EQ(white_piece_set() & (bitboard{3} << 26), 0u);
    take_back();
    EXPECT_EQ(white_piece_set() & (bitboard{3} << 26), 0u) << "given back only with the marked move";
    take_back();
    // This brings back the long right too, although the rook has already left a1. That matches the
    // snapshot, taken before any white generation had noticed the loss.
    EXPECT_EQ(worker.ply_stack[2].move.type, t_wr);
    EXPECT_EQ(kivo_test::differences(before, kivo_test::take_snapshot()), "");
    take_back();
    take_back();
    EXPECT_EQ(kivo_test::differences(root, kivo_test::take_snapshot()), "");

    // Marks of both sides on one move: the rook that takes on a8 costs black
    // its long right (marked by black's generator) and white its own.
    start("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const kivo_test::position_snapshot second = kivo_test::take_snapshot();
    play("a1a8");  // black's generation marks a1a8 with 36
    EXPECT_EQ(worker.ply_stack[0].move.type, loss_black_a8);
    play("e8f7");
    EXPECT_EQ(worker.ply_stack[0].move.type, loss_white_a1);  // white's generation: 33 over 36
    // The chain on a1a8 now runs 33, 36, t_wr. White's code lies on top because its generator ran
    // later, and it must also come off first.
    EXPECT_EQ(worker.loss_saved_type[loss_white_a1 - loss_white_king], loss_black_a8);
    EXPECT_EQ(worker.loss_saved_type[loss_black_a8 - loss_white_king], t_wr);
    play("a8a7");  // black's generation finds the king gone: 34 on e8f7
    EXPECT_EQ(worker.ply_stack[1].move.type, loss_black_king);
    // The long right, bit 59, went earlier with the capture on a8, so the king's code saves bit 58
    // alone. Were 59 saved here too, taking back e8f7 would return a right whose rook is gone.
    EXPECT_EQ(worker.loss_saved_bits[0], bitboard{1} << 58);
    EXPECT_EQ(black_piece_set() & (bitboard{3} << 58), 0u);
    take_back();
    EXPECT_EQ(black_piece_set() & (bitboard{3} << 58), 0u);
    take_back();
    EXPECT_EQ(worker.ply_stack[1].move.type, t_bk);
    EXPECT_EQ(black_piece_set() & (bitboard{3} << 58), bitboard{1} << 58) << "the long right waits for a1a8";
    // Taking back a1a8 clears both codes and returns the long rights of white and black together.
    take_back();
    EXPECT_EQ(kivo_test::differences(second, kivo_test::take_snapshot()), "");
}

// Narrowing to the fields of the records: each width's limits hold, one
// past them saturates instead of wrapping.
TEST(Saturate, EveryWidthHoldsItsLimits) {
    struct case16 { std::int64_t v; std::int16_t out; };
    for (const case16 c : {case16{32767, 32767}, {32768, 32767}, {-32768, -32768}, {-32769, -32768}, {-5, -5}})
        EXPECT_EQ(saturate_to<std::int16_t>(c.v), c.out) << c.v;
    // One value is tried in both signs: 128 is already too much for the signed width and fits the
    // unsigned one, while -1 is the other way round and becomes 0.
    struct case8 { std::int64_t v; int s8, u8; };
    for (const case8 c : {case8{127, 127, 127}, {128, 127, 128}, {255, 127, 255}, {256, 127, 255}, {-1, -1, 0},
                          {-128, -128, 0}, {-129, -128, 0}}) {
        EXPECT_EQ(saturate_to<std::int8_t>(c.v), c.s8) << c.v;
        EXPECT_EQ(saturate_to<std::uint8_t>(c.v), c.u8) << c.v;
    }
    // The sum is formed in 64 bits, so the step past the limit does not itself overflow before it
    // is narrowed.
    EXPECT_EQ(saturate_to<std::int32_t>(std::int64_t{INT32_MAX} + 1), INT32_MAX);
    EXPECT_EQ(saturate_to<std::int32_t>(std::int64_t{INT32_MIN} - 1), INT32_MIN);
}

}  // namespace
