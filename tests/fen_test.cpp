// Putting a position on the board from a FEN (board/fen): what it
// accepts, what it drops, and what it refuses, leaving everything as it
// was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/repetition.h"
#include "play.h"
#include "snapshot.h"
#include "support.h"

namespace {

using namespace kivo;
using kivo_test::game_in_progress;
using kivo_test::set_position;
using kivo_test::square_of;

const char* const start_position = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The position and everything the set-up writes besides it.
struct setup_state {
    kivo_test::position_snapshot position;
    kivo::board_setup_state setup;
    std::int32_t ply0_ep_square;
    std::int32_t ply0_fifty;
    rep_entry rep[rep_table_size];
};

setup_state take_setup_state() {
    setup_state s;
    s.position = kivo_test::take_snapshot();
    s.setup = kivo::board_setup;
    s.ply0_ep_square = worker.ply_stack[0].ep_square;
    s.ply0_fifty = worker.ply_stack[0].fifty;
    std::memcpy(s.rep, worker.rep_table, sizeof s.rep);
    return s;
}

std::string state_differences(const setup_state& a, const setup_state& b) {
    std::string d = kivo_test::differences(a.position, b.position);
    if (std::memcmp(a.setup.squares, b.setup.squares, sizeof a.setup.squares)) d += "set-up squares; ";
    if (a.setup.castling != b.setup.castling) d += "set-up castling; ";
    if (a.setup.move_number_base != b.setup.move_number_base) d += "move_number_base; ";
    if (a.setup.resign_threshold != b.setup.resign_threshold) d += "resign_threshold; ";
    if (a.ply0_ep_square != b.ply0_ep_square) d += "ep_square of ply 0; ";
    if (a.ply0_fifty != b.ply0_fifty) d += "fifty of ply 0; ";
    if (std::memcmp(a.rep, b.rep, sizeof a.rep)) d += "rep_table; ";
    return d;
}

TEST(ParseFen, RefusalLeavesEverythingAsItWas) {
    const char* const refused[] = {
        "",
        "\n",
        "4k3/8/8/8/8/8/8/4K3",                          // placement only
        "4k3/8/8/8/8/8/8/4K3 w",                        // no castling field
        "4k3/8/8/8/8/8/8/4K3 w -",                      // no en-passant field
        "4k3/8/8/8/8/8/8/4K3 x - - 0 1",                // side letter
        "4k3/8/8/8/8/8/8/4K3 W - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w- - 0 1",                 // no space after the side
        "4k3/8/8/8/8/8/8/4K3 w KQkx - 0 1",             // castling letter
        "4k3/8/8/8/8/8/8/4K3 w -K - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - e9 0 1",               // en-passant square
        "4k3/8/8/8/8/8/8/4K3 w - i6 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - e 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - e6x 0 1",
        "4k3/8/8/8/8/8/8/4K3x w - - 0 1",               // placement letter
        "4k3/8/8/8/8/8/8/4K30 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K2 9 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K4 w - - 0 1",                // runs past the rank: 9 files
        "4k3/8/8/8/8/8/8/ppppppppp3K w - - 0 1",
        "4k4/8/8/8/8/8/8/4K3 w - - 0 1",
        "8k/8/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K3/8 w - - 0 1",              // runs past the board: 9 ranks
        "4k3/8/8/8/8/8/8/4K3/ w - - 0 1",
        "8/8/8/8/8/8/8/4K3 w - - 0 1",                  // no black king
        "4k3/8/8/8/8/8/8/8 b - - 0 1",                  // no white king
        "8/8/8/8/8/8/8/8 w - - 0 1",
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",               // two white kings
        "3kk3/8/8/8/8/8/8/4K3 b - - 0 1",
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",               // pawn on rank 8
        "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",               // pawn on rank 1
        "4k3/8/8/8/8/8/8/4K2P w - - 0 1",
        "4k2p/8/8/8/8/8/8/4K3 b - - 0 1",
        "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",              // black, not to move, in check
        "4k3/4r3/8/8/8/8/8/4K3 b - - 0 1",              // white, not to move, in check
        "4k3/8/8/8/8/8/3p4/4K3 b - - 0 1",
        "4k3/8/8/8/8/5n2/8/4K3 b - - 0 1",
        "NNNNNNNN/NNNNNNNN/NNNNNNNN/K7/8/8/8/7k w - - 0 1",  // 24 other white pieces
        "nnnnnnnn/nnnnnnnn/nnnnnnnn/k7/8/8/8/7K b - - 0 1",
    };
    for (const char* fen : refused) {
        game_in_progress();
        const setup_state before = take_setup_state();
        EXPECT_EQ(parse_fen(fen), 0) << '"' << fen << '"';
        EXPECT_EQ(state_differences(before, take_setup_state()), "") << '"' << fen << '"';
    }
}

struct accepted_case {
    const char* fen;
    int white_to_move;
    int fifty;
    int ep_square;
    bitboard castling;  // castling pieces in the piece sets
};

TEST(ParseFen, AcceptedFens) {
    const bitboard all_rights = (bitboard{3} << 26) | (bitboard{3} << 58);
    const accepted_case cases[] = {
        {start_position, 1, 0, no_square, all_rights},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 1, 0, no_square, all_rights},  // no counters
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ", 1, 0, no_square, all_rights},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 12", 1, 12, no_square, all_rights},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 3 0", 1, 3, no_square, all_rights},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x y", 1, 0, no_square, all_rights},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 1 extra", 1, 5, no_square, all_rights},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 1\n", 1, 5, no_square, all_rights},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 1\r\n", 1, 5, no_square, all_rights},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n", 1, 0, no_square, all_rights},
        {"  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  w  KQkq  -  7  9", 1, 7, no_square, all_rights},
        {"rnbqkbnr/pppppppp/////PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1, 0, no_square, all_rights},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0, 0, 20, all_rights},
        {"rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1", 1, 0, 44, all_rights},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 1, 0, no_square, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b Qk - 0 1", 0, 0, no_square, (bitboard{1} << 27) | (bitboard{1} << 58)},
        {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999 1", 1, 9999, no_square, 0},
        {"NNNNNNNN/NNNNNNNN/NNNNNNN1/K7/8/8/8/7k w - - 0 1", 1, 0, no_square, 0},  // 23 others
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1, 0, no_square, 0},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", 0, 0, no_square, 0},
        {"4k3/8/8/8/8/8/8/4r1K1 w - - 0 1", 1, 0, no_square, 0},  // the side to move may be in check
    };
    for (const accepted_case& c : cases) {
        set_position("4k3/8/8/8/8/8/8/4K3 b - - 37 50");  // a previous game with a running clock
        ASSERT_EQ(parse_fen(c.fen), 1) << '"' << c.fen << '"';
        EXPECT_EQ(worker.ply, 0);
        EXPECT_EQ(worker.cur_ply, worker.ply_stack);
        EXPECT_EQ(worker.white_to_move, c.white_to_move) << c.fen;
        EXPECT_EQ(board_setup.move_number_base, c.white_to_move ? 2 : 3) << c.fen;
        EXPECT_EQ(worker.cur_ply->fifty, c.fifty) << c.fen;
        EXPECT_EQ(worker.cur_ply->ep_square, c.ep_square) << c.fen;
        EXPECT_EQ((white_piece_set() | black_piece_set()) & all_rights, c.castling) << c.fen;
    }
}

TEST(ParseFen, StartFenWithEmptyRanksIsTheStartPosition) {
    set_position(start_position);
    const kivo_test::position_snapshot standard = kivo_test::take_snapshot();
    set_position("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    ASSERT_EQ(parse_fen(start_fen), 1);
    EXPECT_EQ(kivo_test::differences(standard, kivo_test::take_snapshot()), "");
}

// A right whose king or rook is not at home is dropped, the FEN accepted.
TEST(ParseFen, CastlingFlagsWithoutKingOrRookAtHomeAreDropped) {
    struct rights_case { const char* fen; bitboard castling; };
    const rights_case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", (bitboard{3} << 26) | (bitboard{3} << 58)},
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", bitboard{3} << 58},                             // white king f1
        {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1", (bitboard{1} << 27) | (bitboard{3} << 58)},      // no h1 rook
        {"r3k2r/8/8/8/8/8/8/4K2R w KQkq - 0 1", (bitboard{1} << 26) | (bitboard{3} << 58)},      // no a1 rook
        {"r3k2r/8/8/8/8/8/8/N3K2B w KQkq - 0 1", bitboard{3} << 58},                             // other pieces
        {"r2k3r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", bitboard{3} << 26},                             // black king d8
        {"r3k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", (bitboard{3} << 26) | (bitboard{1} << 59)},      // no h8 rook
        {"4k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", (bitboard{3} << 26) | (bitboard{1} << 58)},      // no a8 rook
        {"R3k2r/8/8/8/8/8/8/4K2R b KQkq - 0 1", (bitboard{1} << 26) | (bitboard{1} << 58)},      // white rook a8
    };
    for (const rights_case& c : cases) {
        set_position(c.fen);
        EXPECT_EQ((white_piece_set() | black_piece_set()) & ((bitboard{3} << 26) | (bitboard{3} << 58)), c.castling) << c.fen;
        std::uint64_t key = 0;
        for (int sq = 0; sq < 64; ++sq)
            if (worker.board[sq] != empty_index) key ^= piece_keys[worker.piece_list[worker.board[sq]].kind][sq];
        for (int r = 0; r < 4; ++r)
            if (c.castling & (bitboard{1} << (r < 2 ? 26 + r : 56 + r))) key ^= castle_keys[r];
        EXPECT_EQ(worker.pos_key, key) << c.fen << ": no key of a dropped right";
    }
}

// An en-passant square that no double step of the side that just moved can
// have produced is dropped, the FEN accepted.
TEST(ParseFen, ImpossibleEnPassantSquaresAreDropped) {
    struct ep_case { const char* fen; int ep; };
    const ep_case cases[] = {
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", square_of("e6")},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - d6 0 1", no_square},   // no black pawn on d5
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e3 0 1", no_square},   // wrong rank for white to move
        {"4k3/8/8/3Pp3/8/8/8/4K3 b - e6 0 1", no_square},   // wrong side
        {"4k3/4p3/8/3Pp3/8/8/8/4K3 w - e6 0 1", no_square}, // e7 occupied: no double step
        {"4k3/8/4n3/3Pp3/8/8/8/4K3 w - e6 0 1", no_square}, // e6 occupied
        {"4k3/8/8/3PP3/8/8/8/4K3 w - e6 0 1", no_square},   // a white pawn in front
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", square_of("e3")},
        {"4k3/8/8/8/3pP3/8/4N3/4K3 b - e3 0 1", no_square},  // e2 occupied
        {"4k3/8/8/8/3pP3/8/8/4K3 b - d3 0 1", no_square},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - a3 0 1", no_square},
    };
    for (const ep_case& c : cases) {
        set_position(c.fen);
        EXPECT_EQ(worker.ply_stack[0].ep_square, c.ep) << c.fen;
        std::uint64_t key = 0;
        for (int sq = 0; sq < 64; ++sq)
            if (worker.board[sq] != empty_index) key ^= piece_keys[worker.piece_list[worker.board[sq]].kind][sq];
        EXPECT_EQ(worker.pos_key, key ^ (c.ep != no_square ? ep_keys[c.ep] : 0)) << c.fen;
    }
}

}  // namespace
