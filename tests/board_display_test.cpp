// The console's board display (shell/board_display): the board as
// print_board shows it.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/board_display.h"
#include "support.h"

namespace {

using namespace kivo;
using kivo_test::set_position;

const char* const start_position = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Formats a key as print_board is expected to: lower-case hexadecimal without leading zeros, so 0
// gives "0". Sixteen digits and the terminator fit easily in the buffer.
std::string hex(std::uint64_t k) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIx64, k);
    return text;
}

std::string printed_board() {
    testing::internal::CaptureStdout();
    print_board();
    // Flushed before the capture ends, so that text still in the stdio buffer belongs to it.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(BoardDisplay, PrintBoard) {
    set_position(start_position);
    // Rank 8 comes first and every square takes three characters. The keys are read from worker,
    // so the test holds whatever values they have.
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
    // The keys are overwritten only while the board is printed, and put back before the check, so
    // worker again matches its board even when the comparison fails.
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
