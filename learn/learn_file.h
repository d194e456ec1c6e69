// The learn file "learn.dat": a tree of the moves of learned games, kept
// as an array of 28-byte little-endian records. Record 0 is the header,
// record 1 starts the list of moves of the standard starting position.
// This file pair owns the open file, record reading and writing with
// range checks, the record allocator, the advisory lock that guards every
// read-modify-write and the two switches stored in the header.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "learn/pgn_merge.h"

namespace kivo {

// A move node (records 1 and above). The header uses the same layout with
// the meanings given by the accessors below.
struct learn_rec {
    std::int32_t sibling = 0;  // next alternative in the same position; 0 = last
    std::int32_t child = 0;    // first reply in the position after the move; 0 = none
    move_bytes move;           // from, to, type, flags
    std::int8_t depth = 0;     // search depth behind score
    std::uint8_t mark = 0;     // 1 = preferred book move
    std::int16_t score = 0;    // score of the position before the move, mover's view
    std::int32_t white_wins = 0;
    std::int32_t black_wins = 0;
    std::int32_t draws = 0;
};

// The games played through a node, and whether its counters can be read
// as games at all (a damaged record may hold negative ones).
inline std::int64_t node_games(const learn_rec& r) { return std::int64_t{r.white_wins} + r.black_wins + r.draws; }
inline bool counters_sound(const learn_rec& r) { return r.white_wins >= 0 && r.black_wins >= 0 && r.draws >= 0; }

constexpr int learn_rec_bytes = 28;
constexpr int learn_block_records = 10000;
constexpr char learn_file_name[] = "learn.dat";
constexpr char baseline_pgn_name[] = "BaseLine.pgn";

// Header fields, record 0.
inline std::int32_t& header_first_free(learn_rec& h) { return h.sibling; }
inline std::int32_t& header_handed_out(learn_rec& h) { return h.child; }
inline std::uint8_t& header_learning_off(learn_rec& h) { return h.move.type; }
inline std::uint8_t& header_book_off(learn_rec& h) { return h.move.flags; }
inline std::int32_t& header_blocks(learn_rec& h) { return h.draws; }

// The open learn file and its switches: one value, `learn_file`.
struct learn_file_state {
    // The open file, -1 when there is none (it could neither be opened nor
    // created: the engine then plays without book and learning).
    int fd = -1;
    // 1 when learning is on.
    int learn_enabled = 0;
    // 0 when the book is off; 1, or the value of the book command, when on.
    int book_enabled = 0;
    // The book value before the last book command, restored after a merge.
    int saved_book_enabled = 0;
    // Whole records the file holds, as last seen (refresh_learn_size
    // rereads the size, which another engine sharing the file may have
    // grown).
    std::int32_t records = 0;
};
extern learn_file_state learn_file;

// Longest list of alternatives a walk follows. The moves of one list have
// distinct origin and destination pairs, so a longer list can only be a
// damaged one (a sibling chain that loops); it ends there.
constexpr int max_list_length = 64 * 64;

void refresh_learn_size();

// A link is usable when it names a move record inside the file.
bool valid_node(std::int32_t n);

// Positioned reads and writes of record n; false (and nothing read or
// written) when n is outside the file or the transfer fails.
bool read_learn_rec(std::int32_t n, learn_rec& r);
bool write_learn_rec(std::int32_t n, const learn_rec& r);

// Reads records as read_learn_rec does, but the neighbours of each record
// it reads come in the same transfer and are kept: a walk over a list or a
// tree (whose records mostly lie close together) asks the system once per
// run of records instead of once per record. What it keeps is what the
// file held then, so a reader lives only as long as a walk that writes
// nothing.
class learn_rec_reader {
public:
    bool read(std::int32_t n, learn_rec& r);

private:
    static constexpr int run_records = 64;
    std::int32_t first_ = 0;  // records first_ .. first_ + count_ - 1 are held
    std::int32_t count_ = 0;
    unsigned char bytes_[run_records * learn_rec_bytes];
};

// Hands out a free record (all fields 0), growing the file by a block of
// 10,000 records when the free chain ends. Returns 0 when no record can be
// handed out. The caller holds the lock.
std::int32_t alloc_learn_rec();

// Number of records in the child list of record n, counted up to limit.
int count_children(std::int32_t n, int limit = max_list_length);

// Exclusive advisory lock on the learn file for one read-modify-write;
// released when the guard goes out of scope.
class learn_lock {
public:
    learn_lock();
    ~learn_lock();
    learn_lock(const learn_lock&) = delete;
    learn_lock& operator=(const learn_lock&) = delete;
};

// Opens "learn.dat" in the folder of Kivo's files (platform/data_dir),
// creating it (with the folder's "BaseLine.pgn" games merged in, told to
// `report`) when it does not exist,
// and reads the switches from its header. Call once at start-up, after the
// first new game.
void open_learn_file(merge_report& report = silent_merge_report());
void close_learn_file();

// The learn_on/learn_off and book_on/book_off commands: the switch is
// stored in the header, so it survives a restart.
void set_learning(int on);
void set_book(int on);

// The book command with its argument text: the old book value is saved in
// learn_file.saved_book_enabled, the number becomes the book value (0 off;
// 2 also marks the winner's moves when learning). Not stored in the file;
// without a number nothing changes.
void command_book(const char* args);

}  // namespace kivo
