/*
 * Decides whether the game is over and keeps the positions the repetition rule compares.
 * judge_move tries the replies, enters the position in the repetition table and in
 * current_game.record, then tests the rules; adjudicate stores the resulting flags and prints
 * them. The record is indexed by worker.ply, so record_game_start has to fill ply 0 before moves
 * are judged.
 */
#include "game/adjudicate.h"

#include <cstdio>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/repetition.h"
#include "movegen/generate.h"

namespace kivo {

game_state current_game;

namespace {

struct reply_scan {
    bool any_legal = false;
    bool ep_capture = false;
};

// Lists the moves of the side to move and tries each one: is any of them
// legal, and is one of them a legal en-passant capture.
reply_scan scan_replies() {
    generate_targets();
    expand_targets(worker.move_area);
    const move_rec* const end = (worker.cur_ply + 1)->list_start;
    const int ep = worker.cur_ply->ep_square;
    const int ep_type = worker.white_to_move ? t_wp5 : t_bp4;
    reply_scan r;
    for (const move_rec* m = worker.move_area; m != end; ++m) {
        make_move(*m);
        // The opponent is now to move, so a king he can capture means the move left its own king
        // in check.
        const bool legal = generate_targets() != king_capturable;
        take_back();
        if (!legal) continue;
        r.any_legal = true;
        // Reached only by legal moves, so an en-passant capture by a pinned pawn does not count.
        if (m->to == ep && m->type == ep_type) r.ep_capture = true;
    }
    return r;
}

void record_position(bool ep_capture) {
    if (worker.ply > max_game_plies) return;
    current_game.record[worker.ply] = {worker.pos_key, static_cast<std::uint8_t>(standing_castling_rights()), ep_capture};
}

// Occurrences of the current position in the game, compared as the rules
// compare positions.
int occurrences() {
    // The loop includes the current ply, so the result is at least 1.
    int n = 0;
    for (int i = 0; i <= worker.ply; ++i) n += current_game.record[i] == current_game.record[worker.ply];
    return n;
}

int mate_or_stalemate() { return in_check(worker.white_to_move) ? end_mate : end_stalemate; }

// Prints the claims of the game-end flags.
void print_claims(int flags) {
    if (flags & end_mate)
        std::printf(worker.white_to_move ? "0-1 {Kivo says, Black mates}\n" : "1-0 {Kivo says, White mates}\n");
    if (flags & end_stalemate) std::printf("1/2-1/2 {Kivo claims, draw by stalemate}\n");
    if (flags & end_repetition) std::printf("1/2-1/2 {Kivo claims, draw by repetition}\n");
    if (flags & end_fifty) std::printf("1/2-1/2 {Kivo claims, draw by 50 move rule}\n");
    if (flags & end_material) std::printf("1/2-1/2 {Kivo says, we're all out of ammo}\n");
}

// With a1 as bit 0, the low byte 0x55 sets a1, c1, e1 and g1.
constexpr bitboard dark_squares = 0xAA55AA55AA55AA55ull;

}  // namespace

void record_game_start() { record_position(scan_replies().ep_capture); }

int standing_castling_rights() {
    struct home { int side, piece_index, king_index, king_sq, corner, rook; };
    static const home homes[4] = {
        {1, white_short_index, white_king_index, sq_e1, sq_h1, castle_white_short},
        {1, white_long_index, white_king_index, sq_e1, sq_a1, castle_white_long},
        {0, black_short_index, black_king_index, sq_e8, sq_h8, castle_black_short},
        {0, black_long_index, black_king_index, sq_e8, sq_a8, castle_black_long},
    };
    int rights = 0;
    for (int i = 0; i < 4; ++i) {
        const home& h = homes[i];
        // The corner must hold the very rook tied to this right, not just any rook. If only
        // white's two rights stand, the result is 1 + 2 = 3.
        if (((worker.piece_set[h.side] >> h.piece_index) & 1) && worker.board[h.king_sq] == h.king_index &&
            worker.board[h.corner] == worker.castle_rooks[h.rook])
            rights |= 1 << i;
    }
    return rights;
}

bool dead_material() {
    if (white_pawn_count() || black_pawn_count()) return false;
    if (white_rook_count() || white_queen_count() || black_rook_count() || black_queen_count()) return false;
    const int white_minors = white_knight_count() + white_bishop_count();
    const int black_minors = black_knight_count() + black_bishop_count();
    if (white_minors + black_minors <= 1) return true;
    // Two minors on one side, such as two knights against a bare king, do not count as dead.
    if (white_minors != 1 || black_minors != 1 || white_bishop_count() != 1 || black_bishop_count() != 1) return false;
    return ((white_bishops() & dark_squares) != 0) == ((black_bishops() & dark_squares) != 0);
}

int judge_move() {
    const reply_scan replies = scan_replies();
    const int count = rep_insert();
    record_position(replies.ep_capture);
    // Comes before the draw tests, so a mating move that also brings the fifty count to 100 is
    // still mate.
    if (!replies.any_legal) return mate_or_stalemate();
    int flags = 0;
    // The table's count only gates the slower scan of the record, which decides.
    if (count >= 2 && occurrences() >= 3) flags = end_repetition;
    // Both draws can hold at once: 4 + 8 = 12, and print_claims then prints two lines.
    if (worker.cur_ply->fifty >= 100) flags += end_fifty;
    if (flags) return flags;
    return dead_material() ? end_material : 0;
}

int end_result(int flags) {
    // The side to move is the one mated, so white to move gives 2.
    if (flags & end_mate) return worker.white_to_move ? 2 : 1;
    return flags ? 3 : 0;
}

bool adjudicate() {
    current_game.end_flags = judge_move();
    print_claims(current_game.end_flags);
    return current_game.end_flags != 0;
}

bool claim_no_legal_move() {
    // With a legal move left, the end flags stay as they were.
    if (scan_replies().any_legal) return false;
    current_game.end_flags = mate_or_stalemate();
    print_claims(current_game.end_flags);
    return true;
}

}  // namespace kivo
