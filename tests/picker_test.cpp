// The staged picker hands out every pseudo-legal move of a node exactly
// once (queen and knight promotions only), whatever stale moves the table,
// the killers and the countermove hold, and a valid hash move first.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "board/make_move.h"
#include "movegen/generate.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/tt.h"
#include "support.h"

namespace {

using namespace kivo;
using move_key = std::tuple<int, int, int>;  // from, to, promotion piece

move_key key_of(const move_rec& m) {
    const bool promotes = m.type == t_wp7 || m.type == t_bp2;
    return {m.from, m.to, promotes ? ((m.flags & promo_knight) ? 'n' : 'q') : 0};
}

std::vector<move_key> expanded_moves() {
    expand_targets(worker.cur_ply->list_start);
    std::vector<move_key> out;
    for (move_rec* m = worker.cur_ply->list_start; m < (worker.cur_ply + 1)->list_start; ++m) out.push_back(key_of(*m));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<move_key> picked_moves(int depth, std::vector<move_key>* order = nullptr) {
    std::vector<move_key> out;
    worker.cur_ply->list_cur = worker.cur_ply->list_start;
    worker.cur_ply->stage = stage_start;
    while (next_move(-40000, 40000, depth, 0)) {
        out.push_back(key_of(*worker.cur_ply->list_cur));
        ++worker.cur_ply->list_cur;
        if (worker.cur_ply->stage == stage_done) break;
    }
    if (order) *order = out;
    std::sort(out.begin(), out.end());
    return out;
}

move_bytes random_move() {
    const int r = std::rand();
    return {static_cast<std::uint8_t>(r & 63), static_cast<std::uint8_t>((r >> 6) & 63),
            static_cast<std::uint8_t>((r >> 12) % 31), static_cast<std::uint8_t>((r >> 17) & 0x7f)};
}

// A stale move of another type from a pawn about to promote would be handed
// out as its queen promotion (its type is taken from the piece); the
// generated moves of such a pawn always carry the promotion type.
move_bytes random_stale_move() {
    for (;;) {
        const move_bytes m = random_move();
        const int type = worker.piece_list[worker.board[m.from]].type;
        if (type != t_wp7 && type != t_bp2) return m;
    }
}

// Fills the node's hash entries, killers and countermove with stale moves.
void plant_stale_moves() {
    tt_entry* e = tt_bucket();
    for (int i = 0; i < 2; ++i) {
        const move_bytes m = random_stale_move();
        tt_write(e[i], {static_cast<std::uint32_t>(worker.pos_key >> 32), m.from, m.to, m.type, 4, 0, 0, 0});
    }
    worker.cur_ply->tt_entry_ref = tt_probe();
    worker.cur_ply->killer1 = random_move();
    worker.cur_ply->killer2 = random_move();
    const move_bytes& last = (worker.cur_ply - 1)->move;
    worker.countermove[worker.piece_list[worker.board[last.to]].kind][last.from][last.to] = random_move();
}


TEST(Picker, HandsOutEveryMoveOnceDespiteStaleMoves) {
    int nodes = 0;
    for (const std::string& fen : kivo_test::reference_fens()) {
        kivo_test::set_position(fen.c_str());
        std::srand(7);  // new games reseed from the clock
        if (generate_targets() == king_capturable) continue;
        expand_targets(worker.cur_ply->list_start);
        std::vector<move_rec> first(worker.cur_ply->list_start, (worker.cur_ply + 1)->list_start);
        for (const move_rec& m : first) {
            make_move(m);
            worker.root_ply = worker.ply - 2;  // keep the node away from the root rules
            worker.iteration_depth = 2;
            if (generate_targets() != king_capturable) {
                for (int depth : {2, 3, 4}) {
                    generate_targets();
                    const auto expected = expanded_moves();
                    generate_targets();
                    plant_stale_moves();
                    EXPECT_EQ(picked_moves(depth), expected) << fen << " depth " << depth;
                    ++nodes;
                }
            }
            take_back();
        }
    }
    EXPECT_GT(nodes, 500);
}

TEST(Picker, ValidHashMoveComesFirstAndOnlyOnce) {
    kivo_test::set_position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    make_move(null_move);
    make_move(null_move);
    worker.root_ply = worker.ply - 2;
    generate_targets();
    tt_clear();
    const move_bytes hash_move{5, 33, t_wb, 0};  // f1b5
    tt_store(exact, 10, hash_move, 3);
    worker.cur_ply->tt_entry_ref = tt_probe();
    worker.cur_ply->killer1 = hash_move;
    worker.cur_ply->killer2 = {};
    std::vector<move_key> order;
    const auto picked = picked_moves(2, &order);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), move_key(5, 33, 0));
    EXPECT_EQ(std::count(order.begin(), order.end(), move_key(5, 33, 0)), 1);
    EXPECT_TRUE(std::adjacent_find(picked.begin(), picked.end()) == picked.end());
}

}  // namespace
