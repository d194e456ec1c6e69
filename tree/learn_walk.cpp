#include "tree/learn_walk.h"

#include <bitset>
#include <cerrno>
#include <vector>

#include "board/make_move.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "movegen/generate.h"
#include "platform/file.h"
#include "search/game_start.h"

namespace kivo {

namespace {

// The origin and destination pairs already met in the list being walked
// at each ply.
std::bitset<64 * 64> list_moves[max_learned_plies + 1];

bool fail(learn_walk_result& out, std::int32_t record, const char* fault) {
    out.clean = false;
    out.fault_record = record;
    out.fault = fault;
    return false;
}

bool check_header(learn_walk_result& out) {
    if (learn_file.fd < 0) return fail(out, 0, "no learn file is open");
    if (learn_file.records < 2 || learn_file.records % learn_block_records != 0)
        return fail(out, 0, "the file is not a whole number of record blocks");
    learn_rec h;
    if (!read_learn_rec(0, h)) return fail(out, 0, "the header cannot be read");
    if (header_blocks(h) != learn_file.records / learn_block_records)
        return fail(out, 0, "the header's block count is not the file's");
    if (header_first_free(h) < 2 || header_first_free(h) >= learn_file.records)
        return fail(out, 0, "the header's first free record lies outside the file");
    return true;
}

// The generated move of the current position that the recorded move names:
// the same squares and type, where an en-passant capture is recorded with
// the type make_move gives it and is generated as a plain pawn move. The
// recorded promotion choice is kept. False when nothing matches.
bool generated_move(const learn_rec& r, move_bytes& m) {
    if (generate_targets() == king_capturable) return false;
    expand_targets(worker.move_area);
    const int ep_type = worker.white_to_move ? t_wp_ep : t_bp_ep;
    const int pawn_type = worker.white_to_move ? t_wp5 : t_bp4;
    for (const move_rec* g = worker.move_area; g != (worker.cur_ply + 1)->list_start; ++g) {
        if (g->from != r.move.from || g->to != r.move.to) continue;
        const bool ep = r.move.type == ep_type && g->type == pawn_type && g->to == worker.cur_ply->ep_square;
        if (g->type != r.move.type && !ep) continue;
        m = {g->from, g->to, g->type, r.move.flags};
        return true;
    }
    return false;
}

// Checks record n, reached through a link held by record owner, and plays
// its move; false (with the fault in out) when it is not sound.
bool enter_record(learn_walk_result& out, std::vector<std::uint8_t>& visited, std::int32_t n,
                  std::int32_t owner, learn_rec& r) {
    if (!valid_node(n)) return fail(out, owner, "a link leads outside the file");
    if (visited[n]) return fail(out, owner, "a link leads to a record already reached (a loop or a shared node)");
    visited[n] = 1;
    ++out.nodes;
    if (!read_learn_rec(n, r)) return fail(out, n, "the record cannot be read");
    move_bytes m;
    if (r.move.from > 63 || r.move.to > 63 || !generated_move(r, m) || !legal_move(m))
        return fail(out, n, "the recorded move is not legal in its position");
    std::bitset<64 * 64>& seen = list_moves[worker.ply];
    const int pair = r.move.from * 64 + r.move.to;
    if (seen[pair]) return fail(out, n, "a list holds the same move twice");
    seen[pair] = true;
    if (worker.ply == max_learned_plies) return fail(out, n, "a line is longer than a learned game");
    out.line[worker.ply] = m;
    make_move(m);
    return true;
}

void count_games(learn_walk_result& out) {
    learn_rec r;
    std::int32_t n = 1;
    for (int steps = 0; steps < max_list_length && valid_node(n) && read_learn_rec(n, r); ++steps, n = r.sibling)
        out.games += node_games(r);
}

// Depth-first over the tree; at each ply the record being walked and the
// next record of its list.
void walk(learn_walk_result& out, learn_walk_visitor* visitor) {
    std::vector<std::uint8_t> visited(static_cast<std::size_t>(learn_file.records), 0);
    std::int32_t node_at[max_learned_plies + 1];
    std::int32_t next_at[max_learned_plies + 1];
    std::int32_t cursor = 1, owner = 0;
    list_moves[0].reset();
    for (;;) {
        if (cursor == 0) {
            if (worker.ply == 0) return;
            take_back();
            owner = node_at[worker.ply];
            cursor = next_at[worker.ply];
            continue;
        }
        learn_rec r;
        const int at = worker.ply;
        if (!enter_record(out, visited, cursor, owner, r)) {
            out.fault_ply = at;
            return;
        }
        if (visitor) visitor->entered(cursor, at > 0 ? node_at[at - 1] : 0);
        node_at[at] = cursor;
        next_at[at] = r.sibling;
        if (worker.ply > out.depth) out.depth = worker.ply;
        owner = cursor;
        cursor = r.child;
        list_moves[worker.ply].reset();
    }
}

}  // namespace

learn_walk_result walk_learn_tree(learn_walk_visitor* visitor) {
    learn_walk_result out;
    if (worker.ply != 0 || !game_from_start()) {
        fail(out, 0, "the walk must start from the starting position");
        return out;
    }
    refresh_learn_size();
    if (!check_header(out)) return out;
    walk(out, visitor);
    while (worker.ply > 0) take_back();
    if (!out.clean) return out;
    learn_rec h;
    read_learn_rec(0, h);
    if (out.nodes > std::int64_t{header_handed_out(h)} + 1) fail(out, 0, "the tree holds more nodes than records handed out");
    count_games(out);
    return out;
}

learn_file_check check_learn_file(const char* path) {
    learn_file_check out;
    close_learn_file();
    learn_file.fd = file_open(path, false);
    if (learn_file.fd < 0) {
        out.open_error = errno != 0 ? errno : EIO;  // never 0, which means walked
        return out;
    }
    start_new_game();
    out.walk = walk_learn_tree();
    out.records = learn_file.records;
    if (out.walk.clean) out.wrapped = find_wrapped_scores();
    close_learn_file();
    return out;
}

}  // namespace kivo
