// Move and position text (notation/): the coordinate text of every kind of
// move and the readers of typed and sent coordinates; the SAN of every
// kind of move read back as the move, by the exact reader of Kivo's own
// SAN and by the PGN merge's reader of what other programs write; the SAN
// of random games read back by both; and the castling rights and FEN of a
// game.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "notation/coordinates.h"
#include "notation/legal_moves.h"
#include "notation/position_text.h"
#include "notation/san.h"
#include "move_text_play.h"
#include "support.h"

namespace {

using namespace kivo;
using kivo_test::back_to_start;
using kivo_test::play_text;
using kivo_test::random_game;
using kivo_test::set_position;

move_bytes move_between(int from, int to, int type, int flags) {
    return move_bytes{static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), static_cast<std::uint8_t>(type),
                      static_cast<std::uint8_t>(flags)};
}

TEST(Notation, CoordinateTextOfEveryKindOfMove) {
    struct text_case { int from, to, type, flags; const char* text; };
    const text_case cases[] = {
        {12, 28, t_wp2, 0, "e2e4"},
        {4, 6, t_w_short, 0, "e1g1"},
        {60, 58, t_b_long, 0, "e8c8"},
        {54, 63, t_wp7, 0x40, "g7h8n"},
        {54, 63, t_wp7, 0, "g7h8q"},
        {54, 63, t_wp7, 0x08, "g7h8q"},
        {54, 63, t_wp7, 0x10, "g7h8r"},
        {54, 63, t_wp7, 0x20, "g7h8b"},
        {54, 62, t_wp7, 0x48, "g7g8q"},  // no single choice: a queen, as make_move plays it
        {9, 1, t_bp2, 0x30, "b2b1q"},
        {9, 0, t_bp2, 0x40, "b2a1n"},
        {9, 1, t_bp2, 0, "b2b1q"},
        {0, 63, t_wq, 0x40, "a1h8"},  // flags only count for promotions
        {63, 0, t_bb, 0, "h8a1"},
    };
    for (const text_case& c : cases) {
        char text[move_text_size + 4];
        std::strcpy(text, "previous.");
        const move_bytes m = move_between(c.from, c.to, c.type, c.flags);
        move_to_text(m, text);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(coordinate_text(m), c.text);
    }
}

// What the console and an interface type: the shape of a move word, the
// generated move its squares join (its piece read apart), and the legal
// move that only the exact text names.
TEST(Notation, CoordinatesAreReadAsTheyAreTypedAndSent) {
    for (const char* shaped : {"e2e4", "a1h8", "e7e8q", "e7e8r", "e7e8b", "e7e8n", "e7e8k"})
        EXPECT_TRUE(move_shaped(shaped)) << shaped;
    for (const char* unshaped : {"", "e2", "e2e", "e2e4e", "e7e8Q", "e2e45", "i2e4", "e9e4", "e2e4qq", "Nf3"})
        EXPECT_FALSE(move_shaped(unshaped)) << unshaped;
    EXPECT_EQ(promotion_choice('r'), promo_rook);
    EXPECT_EQ(promotion_choice('b'), promo_bishop);
    EXPECT_EQ(promotion_choice('n'), promo_knight);
    for (char other : {'q', 'k', '\0', 'x'}) EXPECT_EQ(promotion_choice(other), promo_queen) << other;

    // White: a pawn that promotes on b8 or takes on a8, and a pawn on d2
    // pinned by the bishop on a5.
    set_position("r5k1/1P6/8/b7/8/8/3P4/4K3 w - - 0 1");
    const move_rec* push = find_coordinate_move("b7b8");
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->from, square_of_text("b7"));
    EXPECT_EQ(push->to, sq_b8);
    // the rest of the text is the caller's: a promotion letter or anything
    EXPECT_NE(find_coordinate_move("b7a8zz"), nullptr);
    // a pinned piece's move is generated, and found: the caller refuses it
    const move_rec* pinned = find_coordinate_move("d2d4");
    ASSERT_NE(pinned, nullptr);
    EXPECT_FALSE(legal_move(*pinned));
    for (const char* none : {"b7c8", "e2", "", "e2e9", "x2e4", "e1e1"}) EXPECT_EQ(find_coordinate_move(none), nullptr) << none;

    // Exactly as written: the piece named for a promotion, none for any
    // other move, and legal.
    EXPECT_EQ(coordinate_move("b7b8n"), move_between(square_of_text("b7"), sq_b8, t_wp7, promo_knight));
    EXPECT_EQ(coordinate_move("b7a8r"), move_between(square_of_text("b7"), sq_a8, t_wp7, promo_rook));
    for (const char* refused : {"b7b8", "b7b8k", "b7b8q ", "e1d1q", "d2d4", "d2d3", "e2e4", "B7b8q"})
        EXPECT_EQ(coordinate_move(refused), null_move) << refused;
    EXPECT_NE(coordinate_move("e1d1"), null_move);
}

TEST(Notation, SanOfEveryKindOfMove) {
    struct { const char* moves; const char* move; const char* san; } cases[] = {
        {"", "g1f3", "Nf3"},
        {"", "e2e4", "e4"},
        {"e2e4 d7d5", "e4d5", "exd5"},
        {"e2e4 a7a6 e4e5 d7d5", "e5d6", "exd6"},  // en passant
        {"g1f3 a7a6 b1c3 a6a5 c3e4 a5a4", "e4g5", "Neg5"},  // two knights reach g5: the file
        {"b1c3 a7a6 c3e4 a6a5 e4g5 a5a4", "g1f3", "N1f3"},  // two knights on the g-file: the rank
        {"a2a4 a7a5 a1a3 h7h6 h2h4 h6h5 h1h3 b7b6 a3b3 b6b5 h3e3 b5b4 e3c3 g7g6", "c3c6", "Rc6"},
        {"h2h4 h7h5 h1h3 g7g6 h3e3 g6g5 e3e6", "d7e6", "dxe6"},
        {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "e1g1", "O-O"},
        {"d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7", "e1c1", "O-O-O"},
        {"e2e4 f7f6 d2d4 g7g5", "d1h5", "Qh5#"},
        {"e2e4 d7d6 f1b5", "", ""},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8q", "bxa8=Q"},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8r", "bxa8=R"},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8b", "bxa8=B"},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8n", "bxa8=N"},
        {"e2e4 d7d5 e4d5 e7e6 d5e6 f8e7 e6f7 e8f8 f7g8q", "f8g8", "Kxg8"},
        {"e2e4 d7d5 e4d5 e7e6 d5e6 f8e7 e6f7 e8f8", "f7g8q", "fxg8=Q+"},
    };
    kivo_test::init_engine();
    for (const auto& c : cases) {
        new_game();
        play_text(c.moves);
        if (*c.move == '\0') {
            EXPECT_EQ(parse_move_text("Nf6"), null_move);  // a check must be answered
            EXPECT_EQ(parse_move_text("g8f6"), null_move);
            EXPECT_NE(parse_move_text("c6"), null_move);
        } else {
            const move_bytes m = parse_move_text(c.move);
            ASSERT_NE(m.type, t_empty) << c.move << " after " << c.moves;
            const std::uint64_t key = worker.pos_key;
            EXPECT_EQ(san_text(m), c.san) << c.move << " after " << c.moves;
            EXPECT_EQ(worker.pos_key, key);
            EXPECT_EQ(parse_move_text(c.san), m) << c.san;
            move_bytes read;
            ASSERT_EQ(read_san(c.san, read), san_result::move) << c.san;
            EXPECT_EQ(playable_move(read), playable_move(m)) << c.san;
        }
        back_to_start();
    }
}

// Three knights reach d2: one is told by its square, one by its file, one
// by its rank, and every text is read back as its own knight's move by
// both readers.
TEST(Notation, ThreeKnightsOnOneSquareAreToldApartByBothReaders) {
    set_position("4k3/8/8/8/8/1N6/8/1N2KN2 w - - 0 1");
    const struct { int from; const char* san; } knights[] = {{sq_b1, "Nb1d2"}, {sq_f1, "Nfd2"}, {square_of_text("b3"), "N3d2"}};
    for (const auto& k : knights) {
        const move_bytes m = move_between(k.from, square_of_text("d2"), t_wn, 0);
        EXPECT_EQ(san_text(m), k.san);
        const move_bytes exact = parse_move_text(k.san);
        EXPECT_EQ(exact.from, k.from) << k.san;
        EXPECT_EQ(exact.to, square_of_text("d2")) << k.san;
        move_bytes read;
        ASSERT_EQ(read_san(k.san, read), san_result::move) << k.san;
        EXPECT_EQ(read, m) << k.san;
    }
    EXPECT_EQ(parse_move_text("Nd2"), null_move);  // ambiguous: not Kivo's SAN of any move
    move_bytes read;
    EXPECT_EQ(read_san("Nb1xd2", read), san_result::move);
    EXPECT_EQ(read.from, sq_b1);
}

// The merge's reader takes the SAN other programs write; the exact reader
// only the SAN Kivo writes, with or without its check sign.
TEST(Notation, TheMergeReaderTakesWhatPgnFilesWriteTheExactReaderKivosOwnSan) {
    struct text_case {
        const char* moves;
        const char* text;
        san_result merge;       // what read_san says
        const char* read;       // the move it reads, as coordinates ("" for none)
        const char* exact;      // what parse_move_text reads ("" for null_move)
    };
    const text_case cases[] = {
        {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "O-O", san_result::move, "e1g1", "e1g1"},
        {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "0-0", san_result::move, "e1g1", ""},
        {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "O-O!?", san_result::move, "e1g1", ""},
        {"", "Ngf3", san_result::move, "g1f3", ""},  // more than it needs
        {"", "Nxf3", san_result::move, "g1f3", ""},
        {"", "Nf3+", san_result::move, "g1f3", ""},   // a check that is none
        {"", "e4", san_result::move, "e2e4", "e2e4"},
        {"", "e2e4", san_result::no_such_move, "", "e2e4"},  // coordinates: only the exact reader
        {"", "Nf4", san_result::no_such_move, "", ""},
        {"", "Zf3", san_result::unreadable, "", ""},
        {"", "N", san_result::unreadable, "", ""},
        {"", "Nf9", san_result::unreadable, "", ""},
        {"", "", san_result::unreadable, "", ""},
        {"e2e4 f7f6 d2d4 g7g5", "Qh5#", san_result::move, "d1h5", "d1h5"},
        {"e2e4 f7f6 d2d4 g7g5", "Qh5", san_result::move, "d1h5", "d1h5"},
        {"e2e4 f7f6 d2d4 g7g5", "Qh5+", san_result::move, "d1h5", ""},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "bxa8=N", san_result::move, "b7a8n", "b7a8n"},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "bxa8N", san_result::move, "b7a8n", ""},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "bxa8r", san_result::move, "b7a8r", ""},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "bxa8", san_result::move, "b7a8q", ""},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "bxa8=", san_result::unreadable, "", ""},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "Nxa8=Q", san_result::no_such_move, "", ""},
    };
    kivo_test::init_engine();
    for (const text_case& c : cases) {
        new_game();
        play_text(c.moves);
        move_bytes read = null_move;
        EXPECT_EQ(read_san(c.text, read), c.merge) << c.text << " after " << c.moves;
        if (c.merge == san_result::move) {
            EXPECT_EQ(coordinate_text(read), c.read) << c.text;
        }
        const move_bytes exact = parse_move_text(c.text);
        EXPECT_EQ(exact == null_move ? std::string() : coordinate_text(exact), c.exact) << c.text;
        back_to_start();
    }
    // A pinned piece: the only knight that reaches the square may not go.
    set_position("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    move_bytes read;
    EXPECT_EQ(read_san("Nd4", read), san_result::move);
    EXPECT_EQ(coordinate_text(read), "e2d4");
    EXPECT_FALSE(legal_move(read));
    EXPECT_EQ(parse_move_text("Nd4"), null_move);
}

TEST(Notation, SanOfRandomGamesIsReadBackByBothReaders) {
    kivo_test::init_engine();
    new_game();
    std::mt19937 rng(5);
    int moves = 0;
    for (int g = 0; g < 40; ++g) {
        const std::vector<move_rec> game = random_game(rng, 120);
        back_to_start();
        for (const move_rec& m : game) {
            const std::string san = san_text(m);
            move_bytes read;
            ASSERT_EQ(read_san(san.c_str(), read), san_result::move) << san << " in " << position_fen();
            EXPECT_EQ(read.from, m.from) << san << " in " << position_fen();
            EXPECT_EQ(read.to, m.to) << san << " in " << position_fen();
            EXPECT_EQ(parse_move_text(san), m) << san;
            make_move(m);
            ++moves;
        }
        back_to_start();
    }
    EXPECT_GT(moves, 3000);
}

// A right goes with its king's or rook's first step from home, or the
// rook's capture there; the FEN of the game shows what is left.
TEST(Notation, CastlingRightsAndFenOfAGame) {
    const struct { int sq; int left; } steps[] = {
        {sq_e1, right_black_short | right_black_long}, {sq_h1, all_castling_rights & ~right_white_short},
        {sq_a1, all_castling_rights & ~right_white_long}, {sq_e8, right_white_short | right_white_long},
        {sq_h8, all_castling_rights & ~right_black_short}, {sq_a8, all_castling_rights & ~right_black_long},
        {sq_d1, all_castling_rights}, {square_of_text("e2"), all_castling_rights}, {sq_g8, all_castling_rights},
    };
    for (const auto& s : steps) EXPECT_EQ(castling_rights_after(all_castling_rights, s.sq), s.left) << s.sq;
    EXPECT_EQ(castling_rights_after(0, sq_e1), 0);

    const struct { const char* moves; int rights; const char* fen; } games[] = {
        {"", all_castling_rights, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"e2e4 c7c5 g1f3", all_castling_rights, "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"},
        {"h2h4 a7a5 h1h3 a8a6 h3h1 a6a8", right_white_long | right_black_short,
         "rnbqkbnr/1ppppppp/8/p7/7P/8/PPPPPPP1/RNBQKBNR w Qk - 4 4"},
        {"e2e4 e7e5 e1e2 e8e7", 0, "rnbq1bnr/ppppkppp/8/4p3/4P3/8/PPPPKPPP/RNBQ1BNR w - - 2 3"},
        {"b2b3 g7g6 c1b2 g8f6 b2f6 e7e6 f6h8", all_castling_rights & ~right_black_short,  // the rook taken at home
         "rnbqkb1B/pppp1p1p/4p1p1/8/8/1P6/P1PPPPPP/RN1QKBNR b KQq - 0 4"},
    };
    kivo_test::init_engine();
    for (const auto& g : games) {
        new_game();
        play_text(g.moves);
        EXPECT_EQ(castling_rights_held(), g.rights) << g.moves;
        EXPECT_EQ(position_fen(), g.fen) << g.moves;
        back_to_start();
    }
}

}  // namespace
