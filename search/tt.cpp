#include "search/tt.h"

#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "board/repetition.h"
#include "search/search.h"

namespace kivo {

namespace {

// Zeroed memory from calloc: the pages of a large table are only touched
// when the search first writes them.
tt_entry* zeroed_table(std::size_t entries) {
    return static_cast<tt_entry*>(std::calloc(entries, sizeof(tt_entry)));
}

}  // namespace

tt_entry* trans_table = zeroed_table(tt_default_entries);
std::size_t tt_entries = tt_default_entries;
std::uint32_t tt_bucket_mask = static_cast<std::uint32_t>(tt_default_entries - 2);

bool tt_resize(std::size_t entries) {
    if (entries < tt_min_entries || entries > tt_max_entries || (entries & (entries - 1)) != 0) return false;
    tt_entry* const table = zeroed_table(entries);
    if (!table) return false;
    std::free(trans_table);
    trans_table = table;
    tt_entries = entries;
    tt_bucket_mask = static_cast<std::uint32_t>(entries - 2);
    return true;
}

namespace {

inline std::uint32_t key_hi() { return static_cast<std::uint32_t>(pos_key >> 32); }

inline std::uint8_t current_age() { return static_cast<std::uint8_t>(root_ply); }

// Node-relative form of a root-relative score, held in 16 bits. Bounds
// beyond the 16-bit range (from the widest windows) are saturated, never
// wrapped: a wrapped bound would change sign.
std::int16_t stored_score(int score) {
    const int p = search_ply();
    if (score >= tt_mate_threshold) score += p;
    else if (score <= -tt_mate_threshold) score -= p;
    if (score > 32767) score = 32767;
    if (score < -32768) score = -32768;
    return static_cast<std::int16_t>(score);
}

void write_entry(tt_entry& e, int bound, int score, const move_bytes& move, int depth) {
    e.key_check = key_hi();
    e.from = move.from;
    e.to = move.to;
    e.type = move.type;
    e.bound = static_cast<std::uint8_t>(bound);
    e.score = stored_score(score);
    e.depth = static_cast<std::uint8_t>(depth);
    e.age = current_age();
}

// Stops the walk well before the end of the ply stack.
inline bool walk_room_left() { return search_ply() < pv_walk_plies && ply + 8 < ply_stack_size; }

// Appends a move's text and a space when it fits, with the terminator.
bool append_move(char* text, std::size_t size, const move_bytes& m) {
    const std::size_t used = strnlen(text, size);
    char move[move_text_size];
    move_to_text(m, move);
    const std::size_t n = std::strlen(move);
    if (used + n + 2 > size) return false;
    std::memcpy(text + used, move, n);
    text[used + n] = ' ';
    text[used + n + 1] = '\0';
    return true;
}

}  // namespace

tt_entry* tt_probe() {
    tt_entry* const e = tt_bucket();
    const std::uint32_t hi = key_hi();
    if (e[0].key_check == hi) return &e[0];
    if (e[1].key_check == hi) return &e[1];
    return nullptr;
}

int tt_score(const tt_entry& e) {
    const int v = e.score;
    if (v >= tt_mate_threshold) return v - search_ply();
    if (v <= -tt_mate_threshold) return v + search_ply();
    return v;
}

bool tt_cutoff(const tt_entry* e, int depth, int& alpha, int& beta, int& score) {
    if (!e || e->depth < depth) return false;
    const int s = tt_score(*e);
    if (e->bound & exact) {
        score = s;
        return true;
    }
    if (e->bound & upper_bound) {
        if (s <= alpha) {
            score = alpha;
            return true;
        }
        if (s < beta) beta = s;
    } else if (e->bound & lower_bound) {
        if (s >= beta) {
            score = beta;
            return true;
        }
        if (s > alpha) alpha = s;
    }
    return false;
}

void tt_store(int bound, int score, const move_bytes& move, int depth) {
    tt_entry* const e = tt_bucket();
    const bool protect = e[0].age == current_age() && depth < e[0].depth;
    if (protect) {
        if (move.type != t_empty) write_entry(e[1], bound, score, move, depth);
        return;
    }
    if (e[0].type != t_empty) e[1] = e[0];
    write_entry(e[0], bound, score, move, depth);
}

void tt_insert_pv() {
    const ply_rec& root = ply_stack[root_ply];
    const int length = root.pv_length < pv_size ? root.pv_length : pv_size;
    int made = 0;
    for (int i = 0; i < length; ++i) {
        const move_rec& m = root.pv[i];
        if (!validate_move(m)) break;
        tt_entry& e = *tt_bucket();
        if (e.key_check != key_hi()) {
            const int depth = iteration_depth - i;
            e.key_check = key_hi();
            e.from = m.from;
            e.to = m.to;
            e.type = m.type;
            e.bound = static_cast<std::uint8_t>(m.flags | exact);
            e.score = static_cast<std::int16_t>(m.score);
            e.depth = static_cast<std::uint8_t>(depth > 0 ? depth : 0);
        }
        make_move(m);
        ++made;
    }
    while (made-- > 0) take_back();
}

int tt_walk_pv(char* text, std::size_t size) {
    int made = 0;
    while (walk_room_left()) {
        const tt_entry* const e = tt_probe();
        if (!e || e->type == t_empty) break;
        const move_bytes m = tt_move(*e);
        if (!validate_move(m)) break;
        make_move(m);
        // a move that leaves the mover's king in check ends the line
        if (in_check(!white_to_move) || !append_move(text, size, m)) {
            take_back();
            break;
        }
        ++made;
        if (rep_insert() >= 2) break;
    }
    return made;
}

void tt_clear() { std::memset(trans_table, 0, tt_entries * sizeof(tt_entry)); }

}  // namespace kivo
