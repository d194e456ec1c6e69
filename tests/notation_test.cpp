// The shell's move text and board display (shell/notation): a move's
// coordinate text, and the board as print_board shows it.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/notation.h"
#include "shell/shell.h"
#include "support.h"

namespace {

using namespace kivo;
using kivo_test::set_position;

const char* const start_position = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Notation, FormatMove) {
    // Squares count from a1 = 0 along the ranks to h8 = 63, so e2 is 8 + 4 = 12. The type decides
    // whether flags matter: 0x40 gives a knight for t_wp7 and nothing for t_wq.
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
        // The old text is longer than a move, so a missing terminator or an unwritten buffer would
        // show in the comparison.
        std::strcpy(shell.command_word, "previous text here");
        format_move(move_bytes{static_cast<std::uint8_t>(c.from), static_cast<std::uint8_t>(c.to),
                               static_cast<std::uint8_t>(c.type), static_cast<std::uint8_t>(c.flags)});
        // format_move leaves its result in shell.command_word, so whatever stood there is lost.
        EXPECT_STREQ(shell.command_word, c.text);
    }
}

// Lower case without prefix or leading zeros, and "0" for zero, to match the key lines of
// print_board. 16 digits and the terminator fit easily.
std::string hex(std::uint64_t k) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIx64, k);
    return text;
}

std::string printed_board() {
    testing::internal::CaptureStdout();
    print_board();
    // Output still held in the stdio buffer has to be flushed before the captured text is fetched.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(Notation, PrintBoard) {
    set_position(start_position);
    // Rank 8 comes first, after an empty line. The key lines are built from the worker's current
    // keys, so no key value is fixed here.
    const std::string want = std::string("\n") +
        " r  n  b  q  k  b  n  r \n" +
        " p  p  p  p  p  p  p  p \n" +
        " .  .  .  .  .  .  .  . \n" +
        " .  .  .  .  .  .  .  . \n" +
        " .  .  .  .  .  .  .  . \n" +
        " .  .  .  .  .  .  .  . \n" +
        " P  P  P  P  P  P  P  P \n" +
        " R  N  B  Q  K  B  N  R \n" +
        "hashPtr = " + hex(worker.pos_key) + "\n" +
        "pawnPtr = " + hex(worker.pawn_key) + "\n";
    EXPECT_EQ(printed_board(), want);

    // Pawns of every rank print as pawns; short keys print without zeros.
    set_position("4k3/1P6/2p5/3P4/4p3/5P2/6p1/K7 w - - 0 1");
    // The false keys stay in place just for the printing and are put back before the comparison,
    // so a failure cannot leave the worker with keys that do not fit its board.
    const std::uint64_t saved_pos = worker.pos_key, saved_pawn = worker.pawn_key;
    worker.pos_key = 0xabc;
    worker.pawn_key = 0;
    const std::string small = printed_board();
    worker.pos_key = saved_pos;
    worker.pawn_key = saved_pawn;
    EXPECT_EQ(small, std::string("\n") +
        " .  .  .  .  k  .  .  . \n" +
        " .  P  .  .  .  .  .  . \n" +
        " .  .  p  .  .  .  .  . \n" +
        " .  .  .  P  .  .  .  . \n" +
        " .  .  .  .  p  .  .  . \n" +
        " .  .  .  .  .  P  .  . \n" +
        " .  .  .  .  .  .  p  . \n" +
        " K  .  .  .  .  .  .  . \n" +
        "hashPtr = abc\n" +
        "pawnPtr = 0\n");
}

}  // namespace
