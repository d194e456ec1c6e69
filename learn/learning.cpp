#include "learn/learning.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/state.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "search/score.h"

namespace kivo {

game_learning_state game_learning;

namespace {

// A learned score held to +-max_learned_score. The sum it is given may lie
// far outside 16 bits (a mate score plus the result's pull), so it is
// limited as an int: a won mate stays a win.
std::int16_t clamp_score(int s) {
    return static_cast<std::int16_t>(std::clamp(s, -max_learned_score, max_learned_score));
}

// A counter held to its 32-bit field: at the field's limit it stays there
// instead of wrapping to a negative count, which the readers would take for
// a damaged record (counters_sound).
void add_count(std::int32_t& counter, int flag) {
    counter = saturate_to<std::int32_t>(std::int64_t{counter} + flag);
}

// A node for the move of ply i as the search left it, with the given
// counters.
learn_rec new_node(int i, std::int32_t white_wins, std::int32_t black_wins, std::int32_t draws) {
    learn_rec c;
    c.move = game_move(i);
    c.depth = worker.ply_stack[i].result_depth;
    c.score = worker.ply_stack[i].result_score;
    c.white_wins = white_wins;
    c.black_wins = black_wins;
    c.draws = draws;
    return c;
}

// Adds the game at ply i to an existing node: depth rule, marking,
// counters and the new score.
void update_node(learn_rec& r, int i) {
    int base = r.score;
    if (worker.ply_stack[i].result_depth >= r.depth) {
        r.depth = worker.ply_stack[i].result_depth;
        base = worker.ply_stack[i].result_score;
    }
    const bool even = (i & 1) == 0;
    if (learn_file.book_enabled == 2 && ((!even && game_learning.black_won) || (even && game_learning.white_won))) r.mark = 1;
    add_count(r.white_wins, game_learning.white_won);
    add_count(r.black_wins, game_learning.black_won);
    add_count(r.draws, game_learning.draw);
    if (game_learning.draw) {
        r.score = saturate_score16(base - base / 8);
    } else {
        const int k = (i + 40) / 4;
        const int toward = even ? game_learning.white_won - game_learning.black_won : game_learning.black_won - game_learning.white_won;
        r.score = clamp_score(base + toward * k);
    }
}

// Phase 1: the game's path through the tree, appending the nodes it lacks.
// A node is written completely before any link to it, so a reader never
// follows a link to an unwritten record. Returns the number of plies
// learned (fewer than the game's when the file cannot grow).
int learn_path() {
    const int plies = std::min(worker.ply, max_learned_plies);
    std::int32_t list = 1;
    for (int i = 0; i < plies; ++i) {
        std::int32_t last = 0;
        std::int32_t n = find_sibling(list, worker.ply_stack[i].move, last);
        learn_rec r;
        if (n == 0) {
            learn_rec tail;
            if (last == 0 || !read_learn_rec(last, tail)) return i;
            n = alloc_learn_rec();
            if (n == 0) return i;
            r = new_node(i, game_learning.white_won, game_learning.black_won, game_learning.draw);
            write_learn_rec(n, r);
            tail.sibling = n;
            write_learn_rec(last, tail);
        } else {
            if (!read_learn_rec(n, r)) return i;
            update_node(r, i);
            write_learn_rec(n, r);
        }
        worker.ply_stack[i].learn_node = n;
        if (i + 1 == plies) return plies;
        if (!valid_node(r.child)) {
            const std::int32_t c = alloc_learn_rec();
            if (c == 0) return i + 1;
            write_learn_rec(c, new_node(i + 1, 0, 0, 0));
            r.child = c;
            write_learn_rec(n, r);
        }
        list = r.child;
    }
    return plies;
}

// Phase 2: scores backed up along the path from replies that have been
// explored further (more than 7 replies of their own; counting stops at 8,
// so a damaged list costs no more than a sound one), ending at the first
// ply that does not change. In a drawn game the game's last learned node
// is worth 0 first, whatever the parity of the number of learned plies.
void back_up_scores(int learned) {
    learn_rec b;
    if (game_learning.draw && read_learn_rec(worker.ply_stack[learned - 1].learn_node, b)) {
        b.score = 0;
        write_learn_rec(worker.ply_stack[learned - 1].learn_node, b);
    }
    const int e = learned & 1 ? learned - 1 : learned;
    for (int i = e - 1; i >= 0; --i) {
        const std::int32_t n = worker.ply_stack[i].learn_node;
        if (!read_learn_rec(n, b)) return;
        int best = b.score;
        bool changed = false;
        learn_rec l;
        std::int32_t c = b.child;
        for (int steps = 0; steps < max_list_length && valid_node(c) && read_learn_rec(c, l); ++steps) {
            const int v = -l.score;
            const bool better = (i & 1) == 0 ? v < best : v > best;
            if (better && count_children(c, 8) > 7) {
                best = v;
                changed = true;
            }
            c = l.sibling;
        }
        if (!changed) return;
        // the negation of -32768 does not fit the field: it saturates
        b.score = saturate_score16(best);
        write_learn_rec(n, b);
    }
}

}  // namespace

void learn_from_game() {
    if (worker.ply == 0 || learn_file.fd < 0 || !game_from_start()) return;
    learn_lock lock;
    const int learned = learn_path();
    if (learned <= 0) return;
    back_up_scores(learned);
}

int result_of(const char* token) {
    if (std::strcmp(token, "1-0") == 0) return 1;
    if (std::strcmp(token, "0-1") == 0) return 2;
    if (std::strcmp(token, "1/2-1/2") == 0) return 3;
    return 0;
}

void learn_pgn_result(int code) {
    game_learning.white_won = code == 1;
    game_learning.black_won = code == 2;
    game_learning.draw = code == 3;
    if (code >= 1 && code <= 3) learn_from_game();
}

void learn_game_once(int code) {
    if (learn_file.learn_enabled != 1 || !game_learning.learnable || worker.ply == 0) return;
    game_learning.learnable = false;
    game_learning.white_won = code == 1;
    game_learning.black_won = code == 2;
    game_learning.draw = code == 3;
    learn_from_game();
}


bool learn_result(const char* args) {
    if (learn_file.learn_enabled != 1) return false;
    char token[32] = "";
    std::sscanf(args, "%31s", token);
    learn_game_once(result_of(token));
    return true;
}

}  // namespace kivo
