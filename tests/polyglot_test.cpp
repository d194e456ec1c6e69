// Polyglot's side of tree/polyglot: the keys of the published positions,
// the move codes (castling as the king taking its rook), and books written
// big-endian, sorted by key, and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "notation/san.h"
#include "tree/polyglot.h"
#include "move_text_play.h"
#include "scratch_dir.h"
#include "support.h"

namespace {

using namespace kivo;
using kivo_test::back_to_start;
using kivo_test::play_text;

// Binary mode keeps each byte as stored, so the book's size and offsets can be checked exactly; a
// file that cannot be opened gives an empty string.
std::string read_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Polyglot, KeysOfThePublishedPositions) {
    // The lines are picked for the parts of the key that change besides the pieces: after f7f5 the
    // pawn on e5 can take en passant, e1e2 and e8f7 give up castling rights, and a1a3 gives up
    // only White's queen side.
    struct { const char* moves; std::uint64_t key; } cases[] = {
        {"", 0x463b96181691fc9cull},
        {"e2e4", 0x823c9b50fd114196ull},
        {"e2e4 d7d5", 0x0756b94461c50fb0ull},
        {"e2e4 d7d5 e4e5", 0x662fafb965db29d4ull},
        {"e2e4 d7d5 e4e5 f7f5", 0x22a48b5a8e47ff78ull},
        {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652a607ca3f242c1ull},
        {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00fdd303c946bdd9ull},
        {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3c8123ea7b067637ull},
        {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5c3f9b829b279560ull},
    };
    kivo_test::init_engine();
    for (const auto& c : cases) {
        new_game();
        play_text(c.moves);
        EXPECT_EQ(polyglot_key(), c.key) << "after " << c.moves;
        back_to_start();
    }
}

TEST(Polyglot, MoveCodesWriteCastlingAsTheKingTakingItsRook) {
    // Squares run from a1 = 0 to h8 = 63. For castling, `to` is the rook's square, so e1g1 expects
    // 7 and e1c1 expects 0. `piece` is 0 without promotion, then 1 to 4 for knight, bishop, rook
    // and queen.
    struct { const char* moves; const char* move; int from, to, piece; } cases[] = {
        {"", "g1f3", 6, 21, 0},
        {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "e1g1", 4, 7, 0},
        {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 d2d3", "e8g8", 60, 63, 0},
        {"d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7", "e1c1", 4, 0, 0},
        {"d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1", "e8c8", 60, 56, 0},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8n", 49, 56, 1},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8b", 49, 56, 2},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8r", 49, 56, 3},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6", "b7a8q", 49, 56, 4},
        {"h2h4 g7g5 h4g5 f7f5 g5g6 e7e5 g6g7 d7d5", "g7h8n", 54, 63, 1},
    };
    kivo_test::init_engine();
    for (const auto& c : cases) {
        new_game();
        play_text(c.moves);
        const move_bytes m = parse_move_text(c.move);
        ASSERT_NE(m.type, t_empty) << c.move;
        // Three bits each for target file, target rank, origin file and origin rank, with the
        // promotion piece from bit 12. For b7a8n (49 to 56, piece 1) that is 56 + 64 + 3072 + 4096
        // = 7288.
        const int code = (c.to & 7) | (c.to >> 3) << 3 | (c.from & 7) << 6 | (c.from >> 3) << 9 | c.piece << 12;
        EXPECT_EQ(polyglot_move(m), code) << c.move;
        back_to_start();
    }
}

TEST(Polyglot, BooksAreWrittenBigEndianSortedByKeyAndReadBack) {
    kivo_test::scratch_dir dir("kivo-book");
    // Given out of key order, with two entries sharing a key at weights 1 and 9, so that both the
    // key order and the order within a key are tested.
    const std::vector<polyglot_entry> entries = {
        {0x823c9b50fd114196ull, 0x0ca2, 3, 0}, {0x463b96181691fc9cull, 0x02db, 1, 7},
        {0x463b96181691fc9cull, 0x031c, 9, 0}, {0x0000000000000001ull, 0x0001, 0, 0}};
    ASSERT_TRUE(write_polyglot_book("b.bin", entries));
    const std::string bytes = read_bytes("b.bin");
    ASSERT_EQ(bytes.size(), 64u);
    // An entry takes 16 bytes: key 8, move 2, weight 2, learn 4. The explicit length is needed
    // because the text would otherwise end at its first zero byte.
    EXPECT_EQ(bytes.substr(0, 16), std::string("\0\0\0\0\0\0\0\1\0\1\0\0\0\0\0\0", 16));
    // the heavier move of the start position first, its key high byte first
    EXPECT_EQ(bytes.substr(16, 16), std::string("\x46\x3b\x96\x18\x16\x91\xfc\x9c\x03\x1c\x00\x09\0\0\0\0", 16));
    std::vector<polyglot_entry> back;
    ASSERT_TRUE(read_polyglot_book("b.bin", back));
    std::vector<polyglot_entry> sorted = entries;
    sort_polyglot_entries(sorted);
    EXPECT_EQ(back, sorted);
    // The lighter start position move, weight 1, comes third, after key 1 and the weight 9 move.
    EXPECT_EQ(back[2].learn, 7u);
    // Five bytes cannot hold even one entry. The temporary stream closes at the end of the
    // statement, so the text is on disk before the read.
    std::ofstream("bad.bin") << "short";
    EXPECT_FALSE(read_polyglot_book("bad.bin", back));
}

}  // namespace
