#include "learn/learn_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/saturate.h"
#include "learn/pgn_merge.h"
#include "platform/data_dir.h"
#include "platform/file.h"

namespace kivo {

learn_file_state learn_file;

namespace {

using rec_bytes = unsigned char[learn_rec_bytes];

void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}
std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t get32(const unsigned char* p) { return get16(p) | static_cast<std::uint32_t>(get16(p + 2)) << 16; }

void encode(const learn_rec& r, unsigned char* b) {
    put32(b + 0, static_cast<std::uint32_t>(r.sibling));
    put32(b + 4, static_cast<std::uint32_t>(r.child));
    b[8] = r.move.from;
    b[9] = r.move.to;
    b[10] = r.move.type;
    b[11] = r.move.flags;
    b[12] = static_cast<unsigned char>(r.depth);
    b[13] = r.mark;
    put16(b + 14, static_cast<std::uint16_t>(r.score));
    put32(b + 16, static_cast<std::uint32_t>(r.white_wins));
    put32(b + 20, static_cast<std::uint32_t>(r.black_wins));
    put32(b + 24, static_cast<std::uint32_t>(r.draws));
}

void decode(const unsigned char* b, learn_rec& r) {
    r.sibling = static_cast<std::int32_t>(get32(b + 0));
    r.child = static_cast<std::int32_t>(get32(b + 4));
    r.move = {b[8], b[9], b[10], b[11]};
    r.depth = static_cast<std::int8_t>(b[12]);
    r.mark = b[13];
    r.score = static_cast<std::int16_t>(get16(b + 14));
    r.white_wins = static_cast<std::int32_t>(get32(b + 16));
    r.black_wins = static_cast<std::int32_t>(get32(b + 20));
    r.draws = static_cast<std::int32_t>(get32(b + 24));
}

// Record numbers are signed 32-bit; a file larger than they can count is
// used only up to the largest whole number of blocks they reach.
constexpr std::int64_t max_records = (INT32_MAX / learn_block_records) * std::int64_t{learn_block_records};

bool in_file(std::int32_t n) {
    if (n >= 0 && n < learn_file.records) return true;
    refresh_learn_size();
    return n >= 0 && n < learn_file.records;
}

// One block of free records, written in one transfer. Record i of the
// block links to the next record; the last one is all zero.
unsigned char block_image[learn_block_records * learn_rec_bytes];

bool write_free_block(int fd, std::int32_t base) {
    std::memset(block_image, 0, sizeof block_image);
    for (std::int32_t i = 0; i + 1 < learn_block_records; ++i)
        put32(block_image + i * learn_rec_bytes, static_cast<std::uint32_t>(base + i + 1));
    const std::int64_t at = std::int64_t{base} * learn_rec_bytes;
    return file_write_at(fd, block_image, sizeof block_image, at) == std::int64_t{sizeof block_image};
}

// A free record holds nothing but its link; a header naming anything else
// as free is damaged, and that record is not handed out again.
bool looks_free(const learn_rec& r) {
    return r.child == 0 && r.move == move_bytes{} && r.depth == 0 && r.mark == 0 && r.score == 0 &&
           r.white_wins == 0 && r.black_wins == 0 && r.draws == 0;
}

bool write_at(int fd, std::int32_t n, const learn_rec& r) {
    rec_bytes b;
    encode(r, b);
    return file_write_at(fd, b, sizeof b, std::int64_t{n} * learn_rec_bytes) == learn_rec_bytes;
}

// A new file of one block: the free chain over the whole block, then the
// header (first free record 2) and the e2-e4 node over records 0 and 1.
bool initialise(int fd) {
    if (!file_resize(fd, std::int64_t{learn_block_records} * learn_rec_bytes)) return false;
    if (!write_free_block(fd, 0)) return false;
    learn_rec header;
    header_first_free(header) = 2;
    header_blocks(header) = 1;
    learn_rec e2e4;
    e2e4.move = {12, 28, 0, 0};
    return write_at(fd, 0, header) && write_at(fd, 1, e2e4);
}

// Builds the new file under a private name and links it into place only
// when it is complete, so that an engine starting at the same moment never
// sees (or also builds) a half-made file, and a crash during creation
// never leaves a half-made "learn.dat".
// If another engine got there first, its file is used.
int create_learn_file(const std::string& path, merge_report& report) {
    const std::string temp_name = path + "." + std::to_string(process_id()) + ".tmp";
    const int fd = file_create(temp_name.c_str());
    if (fd < 0) return -1;
    if (!initialise(fd)) {
        file_close(fd);
        file_remove(temp_name.c_str());
        return -1;
    }
    learn_file.fd = fd;
    refresh_learn_size();
    merge_pgn(data_path(baseline_pgn_name).c_str(), report);
    learn_file.fd = -1;
    if (file_place(temp_name.c_str(), path.c_str())) return fd;
    file_close(fd);
    return file_open(path.c_str(), true);
}

void read_switches() {
    learn_rec h;
    const bool ok = read_learn_rec(0, h);
    learn_file.learn_enabled = ok && header_learning_off(h) == 0;
    learn_file.book_enabled = ok && header_book_off(h) == 0;
    learn_file.saved_book_enabled = learn_file.book_enabled;
}

// Stores one switch byte in the header under the lock.
bool store_switch(std::uint8_t& (*field)(learn_rec&), int on) {
    if (learn_file.fd < 0) return false;
    learn_lock lock;
    learn_rec h;
    if (!read_learn_rec(0, h)) return false;
    field(h) = on ? 0 : 1;
    return write_learn_rec(0, h);
}

}  // namespace

void refresh_learn_size() {
    const std::int64_t size = learn_file.fd < 0 ? -1 : file_size(learn_file.fd);
    if (size < 0) {
        learn_file.records = 0;
        return;
    }
    const std::int64_t whole = size / learn_rec_bytes;
    learn_file.records = static_cast<std::int32_t>(whole < max_records ? whole : max_records);
}

bool valid_node(std::int32_t n) { return n > 0 && in_file(n); }

bool read_learn_rec(std::int32_t n, learn_rec& r) {
    if (learn_file.fd < 0 || !in_file(n)) return false;
    rec_bytes b;
    if (file_read_at(learn_file.fd, b, sizeof b, std::int64_t{n} * learn_rec_bytes) != learn_rec_bytes) return false;
    decode(b, r);
    return true;
}

bool learn_rec_reader::read(std::int32_t n, learn_rec& r) {
    if (learn_file.fd < 0 || !in_file(n)) return false;
    if (n < first_ || n >= first_ + count_) {
        first_ = n - n % run_records;
        const std::int64_t got =
            file_read_at(learn_file.fd, bytes_, sizeof bytes_, std::int64_t{first_} * learn_rec_bytes);
        count_ = got > 0 ? static_cast<std::int32_t>(got / learn_rec_bytes) : 0;
        if (n >= first_ + count_) return false;
    }
    decode(bytes_ + std::size_t(n - first_) * learn_rec_bytes, r);
    return true;
}

bool write_learn_rec(std::int32_t n, const learn_rec& r) {
    return learn_file.fd >= 0 && in_file(n) && write_at(learn_file.fd, n, r);
}

// Takes the first free record F. When F ends the free chain (or the chain
// is damaged), a new block is added at the end of the file, sized on the
// open descriptor, and becomes the rest of the chain. The free records of
// the new block and the header are written before F is handed out, so an
// interrupted allocation loses at most a few free records.
std::int32_t alloc_learn_rec() {
    learn_rec h;
    if (!read_learn_rec(0, h)) return 0;
    std::int32_t f = header_first_free(h);
    learn_rec free_rec;
    if (f < 2 || !read_learn_rec(f, free_rec) || !looks_free(free_rec)) f = 0;
    const std::int32_t next = f ? free_rec.sibling : 0;
    if (next >= 2 && next != f && in_file(next)) {
        header_first_free(h) = next;
    } else {
        const std::int64_t base = (std::int64_t{learn_file.records} + learn_block_records - 1) / learn_block_records *
                                  learn_block_records;
        if (base + learn_block_records > max_records) return 0;
        std::int32_t b = static_cast<std::int32_t>(base);
        if (!file_resize(learn_file.fd, (base + learn_block_records) * learn_rec_bytes)) return 0;
        if (!write_free_block(learn_file.fd, b)) return 0;
        refresh_learn_size();
        header_blocks(h) = static_cast<std::int32_t>(base / learn_block_records + 1);
        if (f == 0) f = b++;
        header_first_free(h) = b;
    }
    // the count only informs; at its field's limit it stays there
    header_handed_out(h) = saturate_to<std::int32_t>(std::int64_t{header_handed_out(h)} + 1);
    if (!write_learn_rec(0, h)) return 0;
    return write_learn_rec(f, learn_rec{}) ? f : 0;
}

int count_children(std::int32_t n, int limit) {
    learn_rec r;
    if (!read_learn_rec(n, r)) return 0;
    int count = 0;
    for (std::int32_t c = r.child; count < limit && valid_node(c) && read_learn_rec(c, r); c = r.sibling)
        ++count;
    return count;
}

learn_lock::learn_lock() {
    if (learn_file.fd >= 0) {
        file_lock(learn_file.fd);
        refresh_learn_size();
    }
}

learn_lock::~learn_lock() {
    if (learn_file.fd >= 0) file_unlock(learn_file.fd);
}

void open_learn_file(merge_report& report) {
    close_learn_file();
    bool missing = false;
    const std::string path = data_path(learn_file_name);
    int fd = file_open(path.c_str(), true, &missing);
    if (fd < 0 && missing) fd = create_learn_file(path, report);
    learn_file.fd = fd;
    refresh_learn_size();
    read_switches();
}

void close_learn_file() {
    if (learn_file.fd >= 0) file_close(learn_file.fd);
    learn_file.fd = -1;
    learn_file.records = 0;
}

void set_learning(int on) {
    if (store_switch(header_learning_off, on)) learn_file.learn_enabled = on ? 1 : 0;
}

void set_book(int on) {
    if (store_switch(header_book_off, on)) learn_file.book_enabled = on ? 1 : 0;
}

void command_book(const char* args) {
    char* end = nullptr;
    const long n = std::strtol(args, &end, 10);
    if (end == args) return;
    learn_file.saved_book_enabled = learn_file.book_enabled;
    learn_file.book_enabled = static_cast<int>(n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : n);
}

}  // namespace kivo
