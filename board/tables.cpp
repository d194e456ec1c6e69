/*
 * Fills the lookup tables for lines, attacks, square masks and pawn structure, and draws the
 * random hash keys. build_tables works in order of dependency: step counts and single-bit sets
 * first, then each square's rays and attacks, then the pawn spans, which read the pawn tables of
 * other squares. make_keys runs apart from it and draws from one continuing generator, so the
 * order of the draws decides the keys. build_tables also points the worker at ply 0 and the start
 * of its move area.
 */
#include "board/tables.h"

namespace kivo {

// The first eight entries match the direction enum below, the four that raise the square number
// leading; the last eight are knight jumps. The builders rely on this split.
const int direction_delta[16] = {7, 8, 9, 1, -7, -8, -9, -1, 6, -6, 15, -15, 17, -17, 10, -10};

bitboard bit[65];
bitboard not_bit[65];
int steps[16][64];
bitboard ray[8][64];
bitboard bishop_attacks[64];
bitboard rook_attacks[64];
bitboard knight_attacks[64];
bitboard king_attacks[64];
bitboard white_pawn_advance[64];
bitboard black_pawn_advance[64];
bitboard white_pawn_attacks[64];
bitboard black_pawn_attacks[64];
bitboard below_mask[65];
bitboard above_mask[65];
bitboard upto_mask[65];
bitboard from_mask[65];
bitboard white_front_span[64];
bitboard white_front_attack_span[64];
bitboard white_passed_mask[64];
bitboard black_front_span[64];
bitboard black_front_attack_span[64];
bitboard black_passed_mask[64];
bitboard white_support_mask[64];
bitboard black_support_mask[64];
bitboard file_mask_inner[8];
dir_entry dir_table[15 * 16];
std::uint64_t piece_keys[12][64];
std::uint64_t ep_keys[64];
std::uint64_t castle_keys[4];
std::uint64_t side_key;

namespace {

enum { up_left, up, up_right, right, down_right, down, down_left, left };

// Adding 28 (three ranks and four files) keeps the sum positive, so its low three bits give the
// file and the rest the rank: -6 becomes 22, that is two files right and one rank down.
int file_step(int delta) { return ((delta + 28) & 7) - 4; }
int rank_step(int delta) { return ((delta + 28) >> 3) - 3; }

// The line direction from a difference of ranks and files, -1 for none.
int line_direction(int dr, int df) {
    if (dr == 0 && df == 0) return -1;
    if (dr == df) return dr > 0 ? up_right : down_left;
    if (dr == -df) return dr > 0 ? up_left : down_right;
    if (df == 0) return dr > 0 ? up : down;
    if (dr == 0) return df > 0 ? right : left;
    return -1;
}

void build_dir_table() {
    for (int dr = -7; dr <= 7; ++dr)
        for (int df = -7; df <= 8; ++df) {
            // A df of 8 only fills out the row of 16; no two squares are that far apart.
            dir_entry& e = dir_table[dir_origin + dr * 16 + df];
            e = {nullptr, false};
            const int d = line_direction(dr, df);
            // Only the address of the direction's row is stored, so the rays need not be filled
            // yet. The flag is true where square numbers rise along the line.
            if (d >= 0) e = {ray[d], d < 4};
        }
}

// Counts how often a direction can be repeated before it leaves the board. File and rank are
// walked separately so that a step cannot wrap round the edge: from e2, up gives 6 and right 3.
void build_steps() {
    for (int d = 0; d < 16; ++d)
        for (int sq = 0; sq < 64; ++sq) {
            int f = sq & 7, r = sq >> 3, n = 0;
            for (;;) {
                f += file_step(direction_delta[d]);
                r += rank_step(direction_delta[d]);
                if (f < 0 || f > 7 || r < 0 || r > 7) break;
                ++n;
            }
            steps[d][sq] = n;
        }
}

void build_square_sets(int sq) {
    for (int d = 0; d < 8; ++d) {
        ray[d][sq] = 0;
        for (int n = 1; n <= steps[d][sq]; ++n) ray[d][sq] |= bit[sq + n * direction_delta[d]];
    }
    bishop_attacks[sq] = ray[up_left][sq] | ray[up_right][sq] | ray[down_right][sq] | ray[down_left][sq];
    rook_attacks[sq] = ray[up][sq] | ray[right][sq] | ray[down][sq] | ray[left][sq];
    knight_attacks[sq] = king_attacks[sq] = 0;
    for (int d = 8; d < 16; ++d)
        if (steps[d][sq]) knight_attacks[sq] |= bit[sq + direction_delta[d]];
    for (int d = 0; d < 8; ++d)
        if (steps[d][sq]) king_attacks[sq] |= bit[sq + direction_delta[d]];

    const int rank = sq >> 3;
    white_pawn_advance[sq] = black_pawn_advance[sq] = 0;
    // Occupancy is not considered, so the double step is always included: e2 (12) gives 20 and 28.
    if (rank >= 1 && rank <= 6) white_pawn_advance[sq] = bit[sq + 8] | (rank == 1 ? bit[sq + 16] : 0);
    if (rank >= 1 && rank <= 6) black_pawn_advance[sq] = bit[sq - 8] | (rank == 6 ? bit[sq - 16] : 0);
    white_pawn_attacks[sq] = black_pawn_attacks[sq] = 0;
    // The first rank is included although no pawn stands there, because build_pawn_spans reads it
    // for black_support_mask.
    if (rank <= 6) {
        if (steps[up_left][sq]) white_pawn_attacks[sq] |= bit[sq + 7];
        if (steps[up_right][sq]) white_pawn_attacks[sq] |= bit[sq + 9];
    }
    if (rank >= 1) {
        if (steps[down_left][sq]) black_pawn_attacks[sq] |= bit[sq - 9];
        if (steps[down_right][sq]) black_pawn_attacks[sq] |= bit[sq - 7];
    }

    // Square 0 is a separate case because shifting a 64-bit value by 64 is undefined. Square 3
    // shifts by 61 and leaves 7, the squares 0 to 2.
    const bitboard below = sq ? (~bitboard{0} >> (64 - sq)) : 0;
    below_mask[sq] = below;
    upto_mask[sq] = below | bit[sq];
    above_mask[sq] = ~upto_mask[sq];
    from_mask[sq] = ~below;
}

void build_pawn_spans(int sq) {
    const int rank = sq >> 3;
    white_front_span[sq] = white_front_attack_span[sq] = 0;
    black_front_span[sq] = black_front_attack_span[sq] = 0;
    // From e4 (28) the loop visits 28, 36 and 44 and collects e5 to e7 plus the d and f squares
    // beside them. It stops short of the last rank, where no pawn can stand.
    if (rank >= 1 && rank <= 5)
        for (int s = sq; s <= 47; s += 8) {
            white_front_span[sq] |= white_pawn_advance[s];
            white_front_attack_span[sq] |= white_pawn_attacks[s];
        }
    if (rank >= 2 && rank <= 6)
        for (int s = sq; s >= 16; s -= 8) {
            black_front_span[sq] |= black_pawn_advance[s];
            black_front_attack_span[sq] |= black_pawn_attacks[s];
        }
    white_passed_mask[sq] = white_front_span[sq] | white_front_attack_span[sq];
    black_passed_mask[sq] = black_front_span[sq] | black_front_attack_span[sq];

    white_support_mask[sq] = black_support_mask[sq] = 0;
    // Uses the other side's attacks to look backwards: for White on e4, s = 36, 28 and 20 give d4
    // and f4, d3 and f3, d2 and f2. The bounds on s keep the first and last ranks out of the
    // masks.
    if (rank >= 1 && rank <= 6)
        for (int s = sq + 8; s >= sq - 8; s -= 8) {
            if (s >= 16) white_support_mask[sq] |= black_pawn_attacks[s];
            if (s >= 0 && s <= 47) black_support_mask[sq] |= white_pawn_attacks[s];
        }
}

}  // namespace

void build_tables() {
    worker.cur_ply = &worker.ply_stack[0];
    worker.cur_ply->list_start = worker.move_area;
    build_steps();
    for (int sq = 0; sq < 64; ++sq) {
        bit[sq] = bitboard{1} << sq;
        not_bit[sq] = ~bit[sq];
    }
    // Index 64 equals no_square: or-ing bit[64] or and-ing not_bit[64] changes nothing, so callers
    // need no test for it.
    bit[64] = 0;
    not_bit[64] = ~bitboard{0};
    for (int sq = 0; sq < 64; ++sq) build_square_sets(sq);
    below_mask[64] = above_mask[64] = upto_mask[64] = from_mask[64] = ~bitboard{0};
    build_dir_table();
    for (int sq = 0; sq < 64; ++sq) build_pawn_spans(sq);
    for (bitboard& f : file_mask_inner) f = 0;
    for (int sq = 8; sq < 56; ++sq) file_mask_inner[sq & 7] |= bit[sq];
}

namespace {

// The keys are the bits of the C library's rand() from its default seed as
// the GNU C library computes it (an additive feedback generator over 31
// words seeded by a multiplicative one). It is computed here rather than
// called, so that every system (Windows' C library has another rand) draws
// the same keys, and with them the same hash indices and node counts.
class key_generator {
public:
    void seed(std::uint32_t s) {
        r_[0] = s;
        for (int k = 1; k < 31; ++k) {
            // The product is formed in 64 bits because it can exceed 32. The remainder takes the
            // sign of the dividend, hence the correction after it.
            std::int64_t w = std::int64_t{16807} * static_cast<std::int32_t>(r_[k - 1]) % 2147483647;
            if (w < 0) w += 2147483647;
            r_[k] = static_cast<std::uint32_t>(w);
        }
        for (int k = 31; k < 34; ++k) r_[k] = r_[k - 31];
        i_ = 34;
        // The first 310 outputs are discarded, as the GNU library does; another count would change
        // every key.
        for (int k = 0; k < 310; ++k) next();
    }
    // The next number, 0 .. 2^31 - 1.
    std::uint32_t next() {
        // In a ring of 34 words, adding 3 or 31 to the index is the same as going back 31 or 3.
        // The sum is meant to wrap at 32 bits.
        const std::uint32_t v = r_[(i_ + 3) % 34] + r_[(i_ + 31) % 34];  // r[i-31] + r[i-3]
        r_[i_ % 34] = v;
        ++i_;
        return v >> 1;
    }

private:
    std::uint32_t r_[34];
    unsigned i_ = 0;
};

key_generator key_bits;
bool key_bits_seeded = false;

}  // namespace

// Takes 64 draws per key, one low bit each, the first becoming bit 0. Seeding happens once, so
// later calls continue the sequence.
std::uint64_t random_key() {
    if (!key_bits_seeded) {
        key_bits.seed(1);
        key_bits_seeded = true;
    }
    std::uint64_t key = 0;
    for (int n = 0; n < 64; ++n)
        if (key_bits.next() & 1) key |= std::uint64_t{1} << n;
    return key;
}

void make_keys() {
    // The colours alternate within each piece type. Changing this order, or drawing a key earlier,
    // would give the tables different keys.
    static const int kind_order[12] = {0, 6, 1, 7, 2, 8, 3, 9, 4, 10, 5, 11};
    for (int kind : kind_order)
        for (std::uint64_t& k : piece_keys[kind]) k = random_key();
    for (std::uint64_t& k : ep_keys) k = random_key();
    for (std::uint64_t& k : castle_keys) k = random_key();
    side_key = random_key();
}

}  // namespace kivo
