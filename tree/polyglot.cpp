/*
 * Turns the position held in worker, and a move played from it, into the numbers a Polyglot book
 * uses, and carries lists of entries between memory and disk. The key is an XOR of numbers from
 * polyglot_random, so the order in which pieces, rights, en passant and turn are added does not
 * matter. put_be and get_be fix the byte order of the 16-byte entries whatever the machine's own;
 * writing sorts first, while reading keeps the file's order.
 */
#include "tree/polyglot.h"

#include <algorithm>
#include <cstdio>

#include "notation/position_text.h"

namespace kivo {

namespace {

constexpr int castle_offset = 768;
constexpr int ep_offset = 772;
constexpr int turn_offset = 780;

// The book's piece kind: black pawn 0, white pawn 1, black knight 2 ...
// white king 11; the engine counts white pawn 0 to white king 5, then black.
int book_kind(int kind) { return kind < 6 ? 2 * kind + 1 : 2 * (kind - 6); }

void put_be(unsigned char* p, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}

std::uint64_t get_be(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// The en-passant file counts only when a pawn of the side to move stands
// beside the pawn that has just moved two squares.
bool ep_capture_possible(int ep) {
    // ep is the square the pawn passed over, so the pawn itself stands one rank further on: with
    // White to move and ep 44 (e6), it is on 36 (e5).
    const int pawn_sq = worker.white_to_move ? ep - 8 : ep + 8;
    const int own_pawn = worker.white_to_move ? white_pawn_kind : black_pawn_kind;
    for (const int df : {-1, 1}) {
        const int file = (pawn_sq & 7) + df;
        // Without this test the square after the h-file would be taken as a neighbour, though it
        // lies on the a-file of the next rank.
        if (file < 0 || file > 7) continue;
        const int sq = pawn_sq + df;
        if (worker.board[sq] != empty_index && worker.piece_list[worker.board[sq]].kind == own_pawn) return true;
    }
    return false;
}

}  // namespace

std::uint64_t polyglot_key() {
    std::uint64_t key = 0;
    // A piece of engine kind 1 on square 6 has book kind 3 and takes number 64 * 3 + 6 = 198.
    for (int sq = 0; sq < 64; ++sq)
        if (worker.board[sq] != empty_index)
            key ^= polyglot_random[64 * book_kind(worker.piece_list[worker.board[sq]].kind) + sq];
    const int rights = castling_rights_held();
    for (int i = 0; i < 4; ++i)
        if (rights & (1 << i)) key ^= polyglot_random[castle_offset + i];
    const int ep = worker.cur_ply->ep_square;
    if (ep != no_square && ep_capture_possible(ep)) key ^= polyglot_random[ep_offset + (ep & 7)];
    if (worker.white_to_move) key ^= polyglot_random[turn_offset];
    return key;
}

std::uint16_t polyglot_move(const move_bytes& m) {
    int to = m.to;
    if (m.type == t_w_short) to = sq_h1;
    if (m.type == t_w_long) to = sq_a1;
    if (m.type == t_b_short) to = sq_h8;
    if (m.type == t_b_long) to = sq_a8;
    int piece = 0;
    if (is_promotion(m)) {
        switch (m.flags & promo_mask) {
            case promo_knight: piece = 1; break;
            case promo_bishop: piece = 2; break;
            case promo_rook: piece = 3; break;
            default: piece = 4; break;
        }
    }
    // For e2e4, from is 12 and to is 28, which gives 4 + 24 + 256 + 512 = 796.
    return static_cast<std::uint16_t>((to & 7) | (to >> 3) << 3 | (m.from & 7) << 6 | (m.from >> 3) << 9 | piece << 12);
}

void sort_polyglot_entries(std::vector<polyglot_entry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const polyglot_entry& a, const polyglot_entry& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.weight != b.weight) return a.weight > b.weight;
        return a.move < b.move;
    });
}

bool write_polyglot_book(const char* path, std::vector<polyglot_entry> entries) {
    sort_polyglot_entries(entries);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = true;
    for (const polyglot_entry& e : entries) {
        unsigned char b[16];
        put_be(b, e.key, 8);
        put_be(b + 8, e.move, 2);
        put_be(b + 10, e.weight, 2);
        put_be(b + 12, e.learn, 4);
        ok = ok && std::fwrite(b, sizeof b, 1, f) == 1;
    }
    // fclose stands first so that the file is closed even after a failed write; its result counts
    // because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

bool read_polyglot_book(const char* path, std::vector<polyglot_entry>& entries) {
    entries.clear();
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    unsigned char b[16];
    std::size_t got;
    while ((got = std::fread(b, 1, sizeof b, f)) == sizeof b)
        entries.push_back({get_be(b, 8), static_cast<std::uint16_t>(get_be(b + 8, 2)),
                           static_cast<std::uint16_t>(get_be(b + 10, 2)), static_cast<std::uint32_t>(get_be(b + 12, 4))});
    // A tail of 1 to 15 bytes ends the loop with got above 0, so the result is false, though the
    // whole entries before it stay in the vector.
    const bool ok = got == 0 && !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace kivo
