// Game-end tests after moves of a game: each case sets a position up,
// plays moves through the same steps as the move path, and checks after
// which move the game ends and with which flags.
#include <sstream>
#include <string>

#include "board/fen.h"
#include "board/make_move.h"
#include "game/adjudicate.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "shell/shell.h"
#include "support.h"

namespace {

using namespace kivo;

struct game_end {
    int ply;    // number of moves played when the game ended, 0 if it did not
    int flags;  // current_game.end_flags then
};

// Plays the moves (coordinate text) from the current position; stops at
// the first move after which the game has ended.
game_end play(const std::string& moves) {
    std::istringstream in(moves);
    std::string text;
    for (int n = 1; in >> text; ++n) {
        const move_rec* m = find_coordinate_move(text.c_str());
        EXPECT_NE(m, nullptr) << "no move " << text;
        if (!m) return {-1, 0};
        make_move(*m);
        EXPECT_NE(generate_targets(), king_capturable) << "illegal " << text;
        if (adjudicate()) return {n, current_game.end_flags};
    }
    return {0, 0};
}

void start_from(const char* fen) {
    if (fen) {
        kivo_test::set_position(fen);
    } else {
        kivo_test::init_engine();
        new_game();
    }
    current_game.end_flags = 0;
    record_game_start();
}

struct end_case {
    const char* name;
    const char* fen;  // nullptr: a new game
    const char* moves;
    game_end expected;
};

const end_case end_cases[] = {
    {"black mates (fool's mate)", nullptr, "f2f3 e7e5 g2g4 d8h4", {4, end_mate}},
    {"white mates (scholar's mate)", nullptr, "e2e4 e7e5 f1c4 b8c6 d1h5 g8f6 h5f7", {7, end_mate}},
    {"stalemate, every king move steps into check", "k7/8/1Q6/8/8/8/8/7K w - - 0 1", "h1g1", {1, end_stalemate}},
    {"repetition counts the starting position", nullptr,
     "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", {8, end_repetition}},
    {"fifty-move rule", "8/8/8/4k3/8/8/4K3/R7 w - - 99 60", "a1a2", {1, end_fifty}},
    {"repetition and fifty-move rule together", "8/8/8/4k3/8/8/4K3/R7 w - - 91 60",
     "a1a2 e5e6 a2a1 e6e5 a1a2 e5e6 a2a1 e6e5 a1a2", {9, end_repetition | end_fifty}},
    {"fifty-move counter below 100", "8/8/8/4k3/8/8/4K3/R7 w - - 98 60", "a1a2", {0, 0}},
    // Castling rights lost without castling leave the key alone: the first
    // return of the knights matches the key of a position that still had
    // its rights, which the rules count as a different position.
    {"repetition only where castling rights agree", nullptr,
     "g1f3 g8f6 h1g1 h8g8 g1h1 g8h8 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6", {14, end_repetition}},
    // After d7d5 the capture e5xd6 is possible; later the same placement
    // (with the same key) is not the same position.
    {"repetition only where en passant agrees", nullptr,
     "e2e4 a7a6 e4e5 d7d5 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3", {13, end_repetition}},
    // Here e5xd6 would expose the king on a5, so it is not a possible move
    // and the position after d7d5 repeats with the later ones.
    {"an en-passant capture that is illegal does not count", "4k3/3p4/8/K3P2r/8/8/8/8 b - - 0 1",
     "d7d5 a5a4 e8f8 a4a5 f8e8 a5a4 e8f8 a4a5 f8e8", {9, end_repetition}},
    {"bare kings", "4k3/8/8/8/8/8/3n4/4K3 w - - 0 1", "e1d2", {1, end_material}},
    {"king and knight against king", "4k3/8/8/8/8/8/3n4/4K1N1 w - - 0 1", "e1d2", {1, end_material}},
    {"king and bishop against king", "4k3/8/8/8/8/8/3n4/4KB2 w - - 0 1", "e1d2", {1, end_material}},
    {"bishops on squares of one colour", "2b1k3/8/8/8/8/8/3n4/4KB2 w - - 0 1", "e1d2", {1, end_material}},
    {"bishops on opposite colours", "4kb2/8/8/8/8/8/3n4/4KB2 w - - 0 1", "e1d2", {0, 0}},
    {"king and bishop against king and knight", "n3k3/8/8/8/8/8/3r4/4K1B1 w - - 0 1", "e1d2", {0, 0}},
    {"king and knight against king and knight", "n3k3/8/8/8/8/8/3r4/4K1N1 w - - 0 1", "e1d2", {0, 0}},
    {"two knights against a bare king", "nn2k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", {0, 0}},
    {"king and rook against king", "4k3/8/8/8/8/8/3n4/R3K3 w - - 0 1", "e1d2", {0, 0}},
    {"two bishops against a bare king", "4k3/8/8/8/8/8/3n4/2B1KB2 w - - 0 1", "e1d2", {0, 0}},
    {"a pawn left on the board", "4k3/8/8/8/8/8/3n3P/4K3 w - - 0 1", "e1d2", {0, 0}},
};

TEST(Adjudicate, GameEndsAfterTheRightMoveWithTheRightFlags) {
    for (const end_case& c : end_cases) {
        start_from(c.fen);
        const game_end got = play(c.moves);
        EXPECT_EQ(got.ply, c.expected.ply) << c.name;
        EXPECT_EQ(got.flags, c.expected.flags) << c.name;
    }
}

TEST(Adjudicate, CastlingRightsStandOnlyWithKingAndRookAtHome) {
    start_from(nullptr);
    EXPECT_EQ(standing_castling_rights(), 15);
    play("g1f3 g8f6 h1g1");
    EXPECT_EQ(standing_castling_rights(), 2 | 4 | 8);
    play("b8c6 g1h1");  // the rook is back, but its right is gone
    EXPECT_EQ(standing_castling_rights(), 2 | 4 | 8);
    play("e7e6 e2e3 e8e7");
    EXPECT_EQ(standing_castling_rights(), 2);
    play("e1e2");
    EXPECT_EQ(standing_castling_rights(), 0);
}

TEST(Adjudicate, SetUpPositionWithoutMovesIsClaimedOnlyOnRequest) {
    // Mate and stalemate in a set-up position, for the side to move.
    struct { const char* fen; int flags; } cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", end_mate},
        {"7K/5k2/6q1/8/8/8/8/8 w - - 0 1", end_stalemate},
        {"7k/8/6K1/8/8/8/8/8 b - - 0 1", 0},
    };
    for (const auto& c : cases) {
        start_from(c.fen);
        EXPECT_EQ(claim_no_legal_move(), c.flags != 0) << c.fen;
        EXPECT_EQ(current_game.end_flags, c.flags) << c.fen;
    }
}

}  // namespace
