#include "movegen/perft.h"

#include "board/make_move.h"
#include "movegen/generate.h"

namespace kivo {

namespace {

// Leaves `depth` plies below the current position, whose generator has
// just run and found the position legal.
std::uint64_t count_below(int depth) {
    move_rec* const begin = cur_ply->list_start;
    expand_targets(begin);
    move_rec* const end = (cur_ply + 1)->list_start;
    std::uint64_t nodes = 0;
    for (move_rec* m = begin; m != end; ++m) {
        make_move(*m);
        if (generate_targets() != king_capturable) nodes += depth == 1 ? 1 : count_below(depth - 1);
        take_back();
    }
    return nodes;
}

}  // namespace

std::uint64_t perft(int depth) {
    if (generate_targets() == king_capturable) return 0;
    return depth < 1 ? 1 : count_below(depth);
}

std::uint64_t perft_divide(int depth, const std::function<void(const move_bytes&, std::uint64_t)>& report) {
    if (generate_targets() == king_capturable) return 0;
    if (depth < 1) return 1;
    move_rec* const begin = cur_ply->list_start;
    expand_targets(begin);
    move_rec* const end = (cur_ply + 1)->list_start;
    std::uint64_t total = 0;
    for (move_rec* m = begin; m != end; ++m) {
        make_move(*m);
        const bool legal = generate_targets() != king_capturable;
        const std::uint64_t n = !legal ? 0 : depth == 1 ? 1 : count_below(depth - 1);
        take_back();
        if (!legal) continue;
        report(*m, n);
        total += n;
    }
    return total;
}

}  // namespace kivo
