#include "eval/pawns.h"

#include "board/position.h"
#include "board/tables.h"
#include "engine/state.h"
#include "eval/personality.h"

namespace kivo {

pawn_entry pawn_hash[pawn_hash_size];

namespace {

inline std::uint32_t pawn_index() { return static_cast<std::uint32_t>(pawn_key) & pawn_hash_mask; }
inline std::uint32_t pawn_check() { return static_cast<std::uint32_t>(pawn_key >> 32); }

// Doubled, passed and weak pawns of both sides, white's view. The side the
// engine plays has each of its terms judged 4 points more severely.
int compute_pawn_score() {
    const int ew = engine_mode == mode_white ? 4 : 0;
    const int eb = engine_mode == mode_black ? 4 : 0;
    int s = 0;
    for (bitboard b = white_pawns; b; b &= b - 1) {
        const int q = first_bit(b);
        if (white_pawns & file_mask_inner[q & 7] & not_bit[q]) s -= doubled_pawn_penalty + ew;
        if (!(black_pawns & white_passed_mask[q])) s += passed_pawn_bonus - ew;
        if (!(white_pawns & white_support_mask[q])) {
            s -= isolated_pawn_penalty + ew;
            if (!(black_pawns & white_front_span[q])) s -= frontal_pawn_bonus + ew;
        }
    }
    for (bitboard b = black_pawns; b; b &= b - 1) {
        const int q = first_bit(b);
        if (black_pawns & file_mask_inner[q & 7] & not_bit[q]) s += doubled_pawn_penalty + eb;
        if (!(white_pawns & black_passed_mask[q])) s -= passed_pawn_bonus - eb;
        if (!(black_pawns & black_support_mask[q])) {
            s += isolated_pawn_penalty + eb;
            if (!(white_pawns & black_front_span[q])) s += frontal_pawn_bonus + eb;
        }
    }
    return s;
}

}  // namespace

int pawn_lookup() {
    const pawn_entry& e = pawn_hash[pawn_index()];
    return e.key_check == pawn_check() ? e.score : pawn_miss;
}

int pawn_score() {
    const int stored = pawn_lookup();
    if (stored != pawn_miss) return stored;
    const int s = compute_pawn_score();
    pawn_hash[pawn_index()] = {pawn_check(), s};
    return s;
}

void clear_pawn_hash() {
    for (pawn_entry& e : pawn_hash) e = {0, 0};
}

}  // namespace kivo
