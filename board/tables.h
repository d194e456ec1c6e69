// Tables built once at start-up and read-only afterwards: single-square
// sets, rays and attack sets, pawn tables, scan masks, pawn spans, the line
// table between two squares, and the random hash keys. Also the two bit
// scans that every bitboard walk uses.
#pragma once

#include <bit>
#include <cstdint>

#include "board/position.h"

namespace kivo {

// Lowest member of b, 64 when b is empty.
inline int first_bit(bitboard b) { return std::countr_zero(b); }
// Highest member of b, 64 when b is empty.
inline int last_bit(bitboard b) { return b ? 63 - std::countl_zero(b) : 64; }

extern const int direction_delta[16];

extern bitboard bit[65];
extern bitboard not_bit[65];
extern int steps[16][64];
extern bitboard ray[8][64];
extern bitboard bishop_attacks[64];
extern bitboard rook_attacks[64];
extern bitboard knight_attacks[64];
extern bitboard king_attacks[64];
extern bitboard white_pawn_advance[64];
extern bitboard black_pawn_advance[64];
extern bitboard white_pawn_attacks[64];
extern bitboard black_pawn_attacks[64];
extern bitboard below_mask[65];
extern bitboard above_mask[65];
extern bitboard upto_mask[65];
extern bitboard from_mask[65];
extern bitboard white_front_span[64];
extern bitboard white_front_attack_span[64];
extern bitboard white_passed_mask[64];
extern bitboard black_front_span[64];
extern bitboard black_front_attack_span[64];
extern bitboard black_passed_mask[64];
extern bitboard white_support_mask[64];
extern bitboard black_support_mask[64];
extern bitboard file_mask_inner[8];

// The line from a square a toward a square b: the ray of a in that
// direction and whether its nearest piece is found by first_bit (upward
// directions) or last_bit (downward ones). No ray when a and b share no
// rank, file or diagonal.
struct dir_entry {
    const bitboard* ray;
    bool upward;
};
constexpr int dir_origin = 7 * 16 + 7;
extern dir_entry dir_table[15 * 16];

// The hash keys (make_keys).
extern std::uint64_t piece_keys[12][64];
extern std::uint64_t ep_keys[64];
extern std::uint64_t castle_keys[4];  // white short, white long, black short, black long
extern std::uint64_t side_key;

inline const dir_entry& line_between(int a, int b) {
    return dir_table[dir_origin + ((b >> 3) - (a >> 3)) * 16 + ((b & 7) - (a & 7))];
}

// Nearest occupied square seen from the origin of a line entry, 64 if none.
inline int nearest_on_line(const dir_entry& d, int origin, bitboard occ) {
    const bitboard hits = d.ray[origin] & occ;
    return d.upward ? first_bit(hits) : last_bit(hits);
}

void build_tables();
void make_keys();
std::uint64_t random_key();

}  // namespace kivo
