// Thinking allocates nothing: the search runs in the tables made at
// start-up. This file replaces the global operator new and delete of the
// test binary with counting forwarders and, outside the AddressSanitizer
// and ThreadSanitizer builds (whose allocators must see every block),
// malloc as well, which
// also counts what the C library and the C++ runtime allocate (stdio, the
// object of a thrown exception). Counting is on only around the thinks.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "learn/learn_file.h"
#include "platform/input.h"
#include "search/poll.h"
#include "search/think.h"
#include "shell/shell.h"
#include "support.h"

namespace {

bool counting = false;
long new_calls = 0;
long malloc_calls = 0;

void* counted_new(std::size_t n) {
    if (counting) ++new_calls;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

// The replacements pair malloc with free; GCC, seeing operator new's
// pointer reach free through them, takes it for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) { return counted_new(n); }
void* operator new[](std::size_t n) { return counted_new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KIVO_COUNTS_MALLOC 1
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* malloc(std::size_t n) noexcept {
    if (counting) ++malloc_calls;
    return __libc_malloc(n);
}
#endif

namespace {

struct allocations {
    long news;
    long mallocs;
};

// Thinks once in the position with counting on.
allocations counted_think(int depth, bool clock = false, std::int64_t ms = kivo::unlimited_move_time,
                          bool reads_input = false) {
    kivo::search_limits limits;
    limits.depth = depth;
    limits.use_clock = clock;
    limits.move_time = ms;
    limits.prints = false;
    limits.reads_input = reads_input;
    new_calls = malloc_calls = 0;
    counting = true;
    kivo::think(limits);
    counting = false;
    return {new_calls, malloc_calls};
}

class NoAllocation : public ::testing::Test {
protected:
    void SetUp() override {
        kivo_test::init_engine();
        kivo::learn_file.book_enabled = 0;
        fens_ = kivo_test::reference_fens();
        fens_.resize(std::min<std::size_t>(fens_.size(), 6));
        ASSERT_FALSE(fens_.empty());
    }
    void TearDown() override {
        kivo::reset_input(0);
    }
    std::vector<std::string> fens_;
};

// The counters themselves see an allocation.
TEST_F(NoAllocation, CountersSeeAllocations) {
    counting = true;
    new_calls = malloc_calls = 0;
    auto* p = new std::vector<int>(100);
    counting = false;
    delete p;
    EXPECT_EQ(new_calls, 2);
#ifdef KIVO_COUNTS_MALLOC
    EXPECT_GE(malloc_calls, 2);
#endif
}

TEST_F(NoAllocation, ThinkingToAFixedDepth) {
    for (const std::string& fen : fens_) {
        kivo_test::set_position(fen.c_str());
        const allocations a = counted_think(7);
        EXPECT_EQ(a.news, 0) << fen;
        EXPECT_EQ(a.mallocs, 0) << fen;
    }
}

// A search that the clock stops, at the deadline inside an iteration or
// between two, allocates at most the object of the abort.
TEST_F(NoAllocation, ThinkingUnderTheClock) {
    for (const std::string& fen : fens_) {
        kivo_test::set_position(fen.c_str());
        const allocations a = counted_think(60, true, 30);
        EXPECT_EQ(a.news, 0) << fen;
        EXPECT_LE(a.mallocs, 1) << fen;
    }
}

// A line of input aborts the search at its first poll: the line is read
// into the shell's buffers and the abort object is the one allocation.
TEST_F(NoAllocation, ThinkingStoppedByInput) {
    for (const std::string& fen : fens_) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], "force\n", 6), 6);
        kivo::reset_input(fds[0]);
        kivo_test::set_position(fen.c_str());
        const allocations a = counted_think(60, false, kivo::unlimited_move_time, true);
        close(fds[0]);
        close(fds[1]);
        EXPECT_TRUE(kivo::current_search.input_stopped_search) << fen;
        EXPECT_EQ(a.news, 0) << fen;
#ifdef KIVO_COUNTS_MALLOC
        EXPECT_EQ(a.mallocs, 1) << fen;
#endif
    }
}

}  // namespace
