/*
 * Keeps search results in a table the search threads share without locks, and turns them back into
 * cutoffs or a line of moves. A position maps to a pair of entries: the first favours deep results
 * of the current search, the second takes what the first refuses or gives up. Each entry's check
 * word is XORed with its other two, which exposes a mix of different writes. Probing, storing and
 * scoring refer to the calling thread's current position, so its worker must stand on the node
 * concerned.
 */
#include "search/tt.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/repetition.h"
#include "notation/coordinates.h"
#include "search/search.h"

namespace kivo {

namespace {

// Zeroed memory from calloc: the pages of a large table are only touched
// when the search first writes them.
tt_entry* zeroed_table(std::size_t entries) {
    return static_cast<tt_entry*>(std::calloc(entries, sizeof(tt_entry)));
}

}  // namespace

transposition_table trans_table = {zeroed_table(tt_default_entries), tt_default_entries,
                                   static_cast<std::uint32_t>(tt_default_entries - 2)};

// The new table is allocated before the old one is freed, so a refused size or failed allocation
// leaves the old table in use. Success starts empty. The fields change one by one, so the helpers
// must be parked first.
bool tt_resize(std::size_t entries) {
    if (entries < tt_min_entries || entries > tt_max_entries || (entries & (entries - 1)) != 0) return false;
    tt_entry* const table = zeroed_table(entries);
    if (!table) return false;
    std::free(trans_table.entries);
    trans_table.entries = table;
    trans_table.size = entries;
    // For a power of two this mask has bit 0 clear, so a masked index is even and its partner
    // follows it: 1024 entries give 1022, and the last pair is 1022 and 1023.
    trans_table.bucket_mask = static_cast<std::uint32_t>(entries - 2);
    return true;
}

namespace {

inline std::uint32_t load(const std::uint32_t& w) {
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(w)).load(std::memory_order_relaxed);
}
inline void store(std::uint32_t& w, std::uint32_t v) {
    std::atomic_ref<std::uint32_t>(w).store(v, std::memory_order_relaxed);
}

}  // namespace

tt_data tt_read(const tt_entry& e) {
    const std::uint32_t check = load(e.folded_check);
    const std::uint32_t move = load(e.move_word);
    const std::uint32_t data = load(e.data_word);
    tt_data d;
    // If another thread wrote between the three loads, the words do not belong together and this
    // yields, barring coincidence, a key that matches no probe.
    d.key_check = check ^ move ^ data;
    d.from = static_cast<std::uint8_t>(move);
    d.to = static_cast<std::uint8_t>(move >> 8);
    d.type = static_cast<std::uint8_t>(move >> 16);
    d.bound = static_cast<std::uint8_t>(move >> 24);
    d.score = static_cast<std::int16_t>(static_cast<std::uint16_t>(data));
    d.depth = static_cast<std::uint8_t>(data >> 16);
    d.age = static_cast<std::uint8_t>(data >> 24);
    return d;
}

void tt_write(tt_entry& e, const tt_data& d) {
    const std::uint32_t move = std::uint32_t{d.from} | std::uint32_t{d.to} << 8 | std::uint32_t{d.type} << 16 |
                               std::uint32_t{d.bound} << 24;
    const std::uint32_t data = std::uint32_t{static_cast<std::uint16_t>(d.score)} | std::uint32_t{d.depth} << 16 |
                               std::uint32_t{d.age} << 24;
    store(e.folded_check, d.key_check ^ move ^ data);
    store(e.move_word, move);
    store(e.data_word, data);
}

namespace {

// Copies an entry word by word; a torn copy fails its check as the
// original would have.
void copy_entry(tt_entry& to, const tt_entry& from) {
    store(to.folded_check, load(from.folded_check));
    store(to.move_word, load(from.move_word));
    store(to.data_word, load(from.data_word));
}

inline std::uint32_t key_hi() { return static_cast<std::uint32_t>(worker.pos_key >> 32); }

inline std::uint8_t current_age() { return static_cast<std::uint8_t>(worker.root_ply); }

// Node-relative form of a root-relative score, held in 16 bits. Bounds
// beyond the 16-bit range (from the widest windows) are saturated, never
// wrapped: a wrapped bound would change sign.
std::int16_t stored_score(int score) {
    const int p = search_ply();
    // Mate scores count plies from the root, but another path may reach this position at another
    // ply. With M for mate_value, M - 10 at ply 4 is stored as M - 6, and tt_score at ply 2
    // returns M - 8.
    if (score >= tt_mate_threshold) score += p;
    else if (score <= -tt_mate_threshold) score -= p;
    return saturate_score16(score);
}

void write_entry(tt_entry& e, int bound, int score, const move_bytes& move, int depth) {
    tt_data d;
    d.key_check = key_hi();
    d.from = move.from;
    d.to = move.to;
    d.type = move.type;
    d.bound = static_cast<std::uint8_t>(bound);
    d.score = stored_score(score);
    d.depth = saturate_to<std::uint8_t>(depth);
    d.age = current_age();
    tt_write(e, d);
}

// Stops the walk well before the end of the ply stack.
inline bool walk_room_left() { return search_ply() < pv_walk_plies && worker.ply + 8 < ply_stack_size; }

// Appends a move's text and a space when it fits, with the terminator.
bool append_move(char* text, std::size_t size, const move_bytes& m) {
    const std::size_t used = strnlen(text, size);
    char move[move_text_size];
    move_to_text(m, move);
    const std::size_t n = std::strlen(move);
    // The 2 covers the space and the terminator: with 10 characters used of 16, a four-letter move
    // just fits and a five-letter one is refused, leaving the text unchanged.
    if (used + n + 2 > size) return false;
    std::memcpy(text + used, move, n);
    text[used + n] = ' ';
    text[used + n + 1] = '\0';
    return true;
}

}  // namespace

// On a miss, found still holds the second entry's contents, so test the returned pointer first.
tt_entry* tt_probe(tt_data& found) {
    tt_entry* const e = tt_bucket();
    const std::uint32_t hi = key_hi();
    found = tt_read(e[0]);
    if (found.key_check == hi) return &e[0];
    found = tt_read(e[1]);
    if (found.key_check == hi) return &e[1];
    return nullptr;
}

int tt_score(const tt_data& e) {
    const int v = e.score;
    if (v >= tt_mate_threshold) return v - search_ply();
    if (v <= -tt_mate_threshold) return v + search_ply();
    return v;
}

// Sets score only when returning true; otherwise it may narrow the window. With a window of 10 to
// 50, an upper bound of 30 lowers beta to 30, while an upper bound of 5 returns score 10.
bool tt_cutoff(const tt_data* e, int depth, int& alpha, int& beta, int& score) {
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
    const tt_data first = tt_read(e[0]);
    // A first entry of depth 9 from this search sends a depth 5 result to the second entry, or
    // drops it if it has no move. Equal depth replaces.
    const bool protect = first.age == current_age() && depth < first.depth;
    if (protect) {
        if (move.type != t_empty) write_entry(e[1], bound, score, move, depth);
        return;
    }
    if (first.type != t_empty) copy_entry(e[1], e[0]);
    write_entry(e[0], bound, score, move, depth);
}

void tt_insert_pv() {
    const ply_rec& root = worker.ply_stack[worker.root_ply];
    const int length = root.pv_length < pv_size ? root.pv_length : pv_size;
    int made = 0;
    for (int i = 0; i < length; ++i) {
        const move_rec& m = root.pv[i];
        if (!validate_move(m)) break;
        tt_entry& e = *tt_bucket();
        tt_data d = tt_read(e);
        // A first entry that already holds this position is kept, since its result may be deeper
        // than the line's.
        if (d.key_check != key_hi()) {
            // the age stays the entry's own
            const int depth = worker.iteration_depth - i;
            d.key_check = key_hi();
            d.from = m.from;
            d.to = m.to;
            d.type = m.type;
            d.bound = static_cast<std::uint8_t>(m.flags | exact);
            d.score = saturate_score16(m.score);
            d.depth = saturate_to<std::uint8_t>(depth);
            tt_write(e, d);
        }
        make_move(m);
        ++made;
    }
    while (made-- > 0) take_back();
}

// The moves stay made on the board, with their repetition entries, so the caller must unwind to
// the root afterwards.
int tt_walk_pv(char* text, std::size_t size) {
    int made = 0;
    while (walk_room_left()) {
        tt_data e;
        if (!tt_probe(e) || e.type == t_empty) break;
        const move_bytes m = tt_move(e);
        if (!validate_move(m)) break;
        make_move(m);
        // a move that leaves the mover's king in check ends the line
        if (in_check(!worker.white_to_move) || !append_move(text, size, m)) {
            // This move has no repetition entry yet, so taking it back is enough.
            take_back();
            break;
        }
        ++made;
        if (rep_insert() >= 2) break;
    }
    return made;
}

void tt_clear() { std::memset(trans_table.entries, 0, trans_table.size * sizeof(tt_entry)); }

}  // namespace kivo
