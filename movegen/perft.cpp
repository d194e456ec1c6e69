#include "movegen/perft.h"

#include "board/make_move.h"
#include "movegen/generate.h"

namespace kivo {

namespace {

// The generator lists a promotion as a queen and a knight move; the
// standard tree adds the rook and the bishop beside the queen.
int choices_of(const move_rec& m, perft_tree tree, move_bytes out[3]) {
    out[0] = m;
    const bool promotes = m.type == t_wp7 || m.type == t_bp2;
    if (tree == perft_tree::engine || !promotes || m.flags != promo_queen) return 1;
    out[1] = m;
    out[1].flags = promo_rook;
    out[2] = m;
    out[2].flags = promo_bishop;
    return 3;
}

// Leaves `depth` plies below the current position, whose generator has
// just run and found the position legal.
std::uint64_t count_below(int depth, perft_tree tree) {
    move_rec* const begin = worker.cur_ply->list_start;
    expand_targets(begin);
    move_rec* const end = (worker.cur_ply + 1)->list_start;
    std::uint64_t nodes = 0;
    move_bytes choice[3];
    for (move_rec* m = begin; m != end; ++m) {
        const int n = choices_of(*m, tree, choice);
        for (int k = 0; k < n; ++k) {
            make_move(choice[k]);
            if (generate_targets() != king_capturable) nodes += depth == 1 ? 1 : count_below(depth - 1, tree);
            take_back();
        }
    }
    return nodes;
}

}  // namespace

std::uint64_t perft(int depth, perft_tree tree) {
    if (generate_targets() == king_capturable) return 0;
    return depth < 1 ? 1 : count_below(depth, tree);
}

std::uint64_t perft_divide(int depth, const std::function<void(const move_bytes&, std::uint64_t)>& report,
                           perft_tree tree) {
    if (generate_targets() == king_capturable) return 0;
    if (depth < 1) return 1;
    move_rec* const begin = worker.cur_ply->list_start;
    expand_targets(begin);
    move_rec* const end = (worker.cur_ply + 1)->list_start;
    std::uint64_t total = 0;
    move_bytes choice[3];
    for (move_rec* m = begin; m != end; ++m) {
        const int count = choices_of(*m, tree, choice);
        for (int k = 0; k < count; ++k) {
            make_move(choice[k]);
            const bool legal = generate_targets() != king_capturable;
            const std::uint64_t n = !legal ? 0 : depth == 1 ? 1 : count_below(depth - 1, tree);
            take_back();
            if (!legal) continue;
            report(choice[k], n);
            total += n;
        }
    }
    return total;
}

}  // namespace kivo
