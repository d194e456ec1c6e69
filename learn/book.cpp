#include "learn/book.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "learn/learn_file.h"
#include "search/tt.h"

namespace kivo {

book_state opening_book;

namespace {

// The preload stops this many plies below the root.
constexpr int preload_depth = 40;

// Key of the standard starting position as set up (white to move, all
// four castling rights, no en-passant square).
std::uint64_t start_position_key() {
    static const int back_rank[8] = {3, 1, 2, 4, 5, 2, 1, 3};  // kinds within a side, a to h
    std::uint64_t key = 0;
    for (int f = 0; f < 8; ++f) {
        key ^= piece_keys[back_rank[f]][f] ^ piece_keys[white_pawn_kind][8 + f];
        key ^= piece_keys[back_rank[f] + 6][56 + f] ^ piece_keys[black_pawn_kind][48 + f];
    }
    for (std::uint64_t k : castle_keys) key ^= k;
    return key;
}

// A learned score for the current position, unless the table already
// holds a deeper result for it.
void store_learned_score(const learn_rec& r, int plies, std::int32_t record) {
    const std::uint32_t hi = static_cast<std::uint32_t>(worker.pos_key >> 32);
    const tt_entry* bucket = tt_bucket();
    for (int k = 0; k < 2; ++k)
        if (const tt_data d = tt_read(bucket[k]); d.key_check == hi && d.depth > r.depth) {
            if (opening_book.preload_watch) opening_book.preload_watch(plies, record, r, preload_outcome::deeper_held);
            return;
        }
    tt_store(exact, r.score, null_move, r.depth);
    if (opening_book.preload_watch) {
        const tt_data e = tt_read(bucket[0]);
        const bool stored = e.key_check == hi && e.type == t_empty && e.bound == exact &&
                            e.depth == saturate_to<std::uint8_t>(r.depth);
        opening_book.preload_watch(plies, record, r, stored ? preload_outcome::stored : preload_outcome::refused);
    }
}

// The preload's stopping rule: records read against the cap, and the
// clock, read every few records, against the time limit.
class preload_clock {
public:
    using clock = std::chrono::steady_clock;
    preload_clock(clock::time_point start, const preload_limit& limit) : start_(start), limit_(limit) {}

    // Counts one record read; false once a limit is reached.
    bool take() {
        if (spent_) return false;
        ++opening_book.last_preload.records;
        if (opening_book.last_preload.records >= limit_.max_records) spent_ = true;
        if ((opening_book.last_preload.records & 31) == 0 && elapsed_us() >= limit_.max_us) spent_ = true;
        return !spent_;
    }
    bool spent() const { return spent_; }
    std::int64_t elapsed_us() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start_).count();
    }

private:
    clock::time_point start_;
    preload_limit limit_;
    bool spent_ = false;
};

// One pass of the walk: depth-first below the current position over the
// moves valid where they are met (an invalid move is skipped with
// everything below it), storing the scores of the records `lo` to `hi` - 1
// plies below it. `deeper` tells whether a record at the last ply has
// replies, so a further pass has work. Each record is visited at most once
// in a sound tree, so a budget of one visit per record of the file bounds
// a pass over a damaged one. False when a limit ended it.
bool preload_pass(int lo, int hi, bool& deeper, preload_clock& budget) {
    std::int32_t cursor = opening_book.cursor;
    std::int32_t visits = learn_file.records;
    std::int32_t next_sibling[preload_depth + 1];
    int list_steps[preload_depth + 1];
    int depth = 0;
    list_steps[0] = 0;
    learn_rec r;
    learn_rec_reader records;
    for (;;) {
        if (cursor != 0 && visits > 0 && list_steps[depth] < max_list_length && valid_node(cursor)) {
            if (!budget.take()) break;
            if (!records.read(cursor, r)) {
                cursor = 0;
                continue;
            }
            --visits;
            ++list_steps[depth];
            if (!validate_move(r.move)) {
                cursor = r.sibling;
                continue;
            }
            worker.cur_ply->learn_node = cursor;
            if (depth >= lo && r.depth > 0) {
                store_learned_score(r, depth, cursor);
                ++opening_book.last_preload.stored;
            }
            if (depth + 1 >= hi) {
                deeper |= r.child != 0;
                cursor = r.sibling;
                continue;
            }
            next_sibling[depth] = r.sibling;
            make_move(r.move);
            ++depth;
            cursor = r.child;
            list_steps[depth] = 0;
            continue;
        }
        if (depth == 0) return true;
        take_back();
        --depth;
        cursor = next_sibling[depth];
    }
    while (depth-- > 0) take_back();
    return false;
}

// The learned scores below the position, nearest first: passes to 1, 2, 4,
// ... plies below it, up to preload_depth, each storing the plies the
// passes before did not reach, until the tree below is done or a limit is
// reached. Doubling the reach keeps the walks over long single lines to
// about twice a single walk.
void preload_learned_scores(preload_clock& budget) {
    int lo = 0;
    for (int hi = 1;; hi = std::min(2 * hi, preload_depth)) {
        bool deeper = false;
        if (!preload_pass(lo, hi, deeper, budget)) {
            opening_book.last_preload.cut = true;
            return;
        }
        opening_book.last_preload.complete_plies = hi;
        if (!deeper || hi == preload_depth) return;
        lo = hi;
    }
}

}  // namespace

bool game_from_start() {
    const std::uint64_t key = worker.ply == 0 ? worker.pos_key : worker.ply_stack[0].saved_pos_key;
    return key == start_position_key() && (worker.white_to_move ^ (worker.ply & 1)) == 1;
}

move_bytes game_move(int i) {
    move_bytes m = worker.ply_stack[i].move;
    for (int k = 0; k < 6 && m.type >= loss_white_king && m.type <= loss_black_a8; ++k)
        m.type = worker.loss_saved_type[m.type - loss_white_king];
    return m;
}

std::int32_t find_sibling(std::int32_t start, const move_bytes& m, std::int32_t& last) {
    learn_rec r;
    learn_rec_reader records;
    last = 0;
    std::int32_t n = start;
    for (int steps = 0; steps < max_list_length && valid_node(n) && records.read(n, r); ++steps) {
        if (r.move.from == m.from && r.move.to == m.to) return n;
        last = n;
        n = r.sibling;
    }
    return 0;
}

void walk_game_to_node() {
    opening_book.cursor = 1;
    std::int32_t last;
    learn_rec r;
    for (int i = 0; i < worker.ply && opening_book.cursor != 0; ++i) {
        const std::int32_t n = find_sibling(opening_book.cursor, worker.ply_stack[i].move, last);
        opening_book.cursor = n != 0 && read_learn_rec(n, r) ? r.child : 0;
    }
}

book_chooser::book_chooser() : bar_(worker.white_to_move ? 55 : 45) {}

void book_chooser::offer(const learn_rec& r) {
    const std::int64_t games = node_games(r);
    if (games <= 0) return;
    const std::int64_t own = worker.white_to_move ? r.white_wins : r.black_wins;
    const std::int64_t pct = (own + r.draws / 2) * 100 / games;
    const int lg = last_bit(static_cast<bitboard>(games));
    const bool scored = lg + 3 >= top_log_;
    std::int64_t score = 0;
    if (scored) {
        score = pct + lg + opening_book.draw() % 10;
        if (lg > top_log_) top_log_ = lg;
    }
    bool take = false;
    if (marked_seen_) {
        take = scored && r.mark == 1 && score > bar_;
    } else if (r.mark == 1) {
        take = true;
        marked_seen_ = true;
        if (scored) bar_ = static_cast<int>(score);
    } else {
        take = scored && score > bar_;
    }
    if (take) {
        if (scored) bar_ = static_cast<int>(score);
        choice = r.move;
        chosen = true;
    }
}

bool choose_book_move(std::int32_t first, move_bytes& choice) {
    std::srand(static_cast<unsigned>(std::clock()));
    book_chooser chooser;
    learn_rec r;
    learn_rec_reader records;
    std::int32_t n = first;
    for (int steps = 0; steps < max_list_length && valid_node(n) && records.read(n, r); ++steps, n = r.sibling)
        chooser.offer(r);
    if (chooser.chosen) choice = chooser.choice;
    return chooser.chosen;
}

bool book_preload(const preload_limit& limit) {
    preload_clock budget(preload_clock::clock::now(), limit);
    opening_book.last_preload = {};
    if (learn_file.fd < 0 || !game_from_start()) return false;
    refresh_learn_size();
    walk_game_to_node();
    if (opening_book.cursor == 0) return false;
    preload_learned_scores(budget);
    opening_book.last_preload.us = budget.elapsed_us();
    return true;
}

bool book_probe(move_bytes& choice, const preload_limit& limit) {
    preload_clock budget(preload_clock::clock::now(), limit);
    opening_book.last_preload = {};
    if (learn_file.fd < 0 || !game_from_start()) return false;
    refresh_learn_size();
    walk_game_to_node();
    if (opening_book.cursor == 0) return false;
    if (choose_book_move(opening_book.cursor, choice) && legal_move(playable(choice))) return true;
    preload_learned_scores(budget);
    opening_book.last_preload.us = budget.elapsed_us();
    return false;
}

bool book_move_for_search(move_bytes& choice, const preload_limit& limit) {
    return learn_file.book_enabled != 0 && book_probe(choice, limit);
}

}  // namespace kivo
