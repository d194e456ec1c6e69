/*
 * Decides legality by playing a move, testing the mover's king and taking the move back, and
 * builds the legal list by running that test over the generated moves. Moves that come from a
 * record are first turned back into the generator's form.
 */
#include "notation/legal_moves.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "movegen/generate.h"

namespace kivo {

bool legal_move(const move_bytes& m) {
    if (!validate_move(m)) return false;
    make_move(m);
    // make_move has passed the turn to the opponent, so ^ 1 names the side that just moved.
    const bool legal = !in_check(worker.white_to_move ^ 1);
    take_back();
    return legal;
}

move_bytes playable(move_bytes m) {
    if (m.type == t_wp_ep) m.type = t_wp5;
    if (m.type == t_bp_ep) m.type = t_bp4;
    return m;
}

move_bytes playable_move(move_bytes m) {
    m = playable(m);
    if (is_promotion(m) && (m.flags & promo_mask) == 0) m.flags = promo_queen;
    return m;
}

std::vector<move_rec> legal_move_list() {
    std::vector<move_rec> moves;
    if (generate_targets() == king_capturable) return moves;
    expand_targets(worker.move_area);
    const move_rec* const end = (worker.cur_ply + 1)->list_start;
    // A copy, so that the loop below does not read the scratch area while moves are made and taken
    // back.
    std::vector<move_rec> generated(static_cast<const move_rec*>(worker.move_area), end);
    for (const move_rec& m : generated)
        if (legal_move(m)) moves.push_back(m);
    // The generator lists one move per promotion it searches (queen and
    // knight); the rook and bishop promotions are legal too.
    const std::size_t n = moves.size();
    // n is fixed before the loop because the loop appends to the same vector; the added moves need
    // no visit.
    for (std::size_t i = 0; i < n; ++i) {
        if (!is_promotion(moves[i]) || (moves[i].flags & promo_mask) != promo_queen) continue;
        for (std::uint8_t piece : {promo_rook, promo_bishop}) {
            move_rec extra = moves[i];
            extra.flags = piece;
            bool listed = false;
            for (const move_rec& m : moves) listed |= m.from == extra.from && m.to == extra.to && m.flags == piece;
            if (!listed) moves.push_back(extra);
        }
    }
    return moves;
}

}  // namespace kivo
