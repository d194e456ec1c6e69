#include "search/threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "board/position.h"
#include "engine/state.h"
#include "platform/thread.h"
#include "search/poll.h"
#include "search/search.h"
#include "search/think.h"

namespace kivo {

namespace {

// A thread's stack also holds its thread-local storage (its search_worker:
// the position, the move area and the statistics, about 8 MB): room for the
// worker and, beside it, as much for the search's own frames as a main
// thread's default stack has.
constexpr std::size_t helper_frame_bytes = std::size_t{8} << 20;
constexpr std::size_t helper_stack_bytes = sizeof(search_worker) + helper_frame_bytes;

struct helper {
    system_thread thread;
    int index = 0;  // 1 for the first helper
    std::uint64_t generation = 0;  // the last search it was given (or none, at its start)
    std::atomic<std::int64_t> nodes{0};
    std::atomic<std::uint64_t> iteration{0};  // packed iteration_result, 0: none
};

// An iteration result in one word: depth, score and the move's four bytes.
std::uint64_t pack(const iteration_result& r) {
    return static_cast<std::uint64_t>(saturate_to<std::uint8_t>(r.depth)) |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(saturate_score16(r.score))) << 8 |
           static_cast<std::uint64_t>(r.move.from) << 24 | static_cast<std::uint64_t>(r.move.to) << 32 |
           static_cast<std::uint64_t>(r.move.type) << 40 | static_cast<std::uint64_t>(r.move.flags) << 48;
}

iteration_result unpack(std::uint64_t w) {
    iteration_result r;
    r.depth = static_cast<int>(w & 0xFF);
    r.score = static_cast<std::int16_t>(static_cast<std::uint16_t>(w >> 8));
    r.move = {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 32),
              static_cast<std::uint8_t>(w >> 40), static_cast<std::uint8_t>(w >> 48)};
    return r;
}

// What a search hands the helpers: the main thread's worker, whose root
// position and statistics they copy, and the depth to search to.
struct search_order {
    const search_worker* main = nullptr;
    int depth_limit = 0;
};

// The pool lives until the process ends: built in static storage on first
// use (no allocation while thinking) and never destroyed, so a helper that
// waits at exit never meets a destroyed mutex.
struct pool_state {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<helper>> helpers;
    std::uint64_t generation = 0;  // searches started
    bool quitting = false;
    int to_copy = 0;               // helpers still copying the root
    int running = 0;               // helpers in a search
    search_order order;
    std::atomic<bool> stop{false};
    // the main thread's own nodes at its last poll, under a node limit
    std::atomic<std::int64_t> main_nodes{0};
    bool active = false;           // main thread's view: helpers were started
};

void park_at_exit() { park_helpers(); }

pool_state& pool() {
    alignas(pool_state) static unsigned char storage[sizeof(pool_state)];
    static pool_state* const p = [] {
        pool_state* made = new (storage) pool_state;
        // a helper still unwinding when the process ends is waited for
        // before the static objects it may use are destroyed
        std::atexit(park_at_exit);
        return made;
    }();
    return *p;
}

// The calling helper's own record.
helper* own_helper() { return pool().helpers[worker.helper_index - 1].get(); }

void helper_main(void* arg) {
    helper& h = *static_cast<helper*>(arg);
    worker.helper_thread = true;
    worker.helper_index = h.index;
    pool_state& P = pool();
    std::unique_lock lock(P.mutex);
    std::uint64_t seen = h.generation;
    for (;;) {
        P.changed.wait(lock, [&] { return P.quitting || P.generation != seen; });
        if (P.quitting) return;
        seen = P.generation;
        const search_order order = P.order;
        lock.unlock();
        copy_position(*order.main);
        follow_statistics(*order.main);
        h.nodes.store(0, std::memory_order_relaxed);
        lock.lock();
        if (--P.to_copy == 0) P.changed.notify_all();
        lock.unlock();
        // odd helpers start one ply deeper than the main thread
        helper_search(h.index, order.depth_limit);
        h.nodes.store(worker.node_count + worker.qnode_count, std::memory_order_relaxed);
        if (const int ms = current_search.helper_park_delay_ms.load(std::memory_order_relaxed))
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        lock.lock();
        if (--P.running == 0) P.changed.notify_all();
    }
}

void end_all(pool_state& P) {
    {
        std::lock_guard lock(P.mutex);
        P.quitting = true;
    }
    P.changed.notify_all();
    for (auto& h : P.helpers) thread_join(h->thread);
    P.helpers.clear();
    P.quitting = false;
}

void start_thread(helper& h) {
    if (!thread_start(h.thread, helper_stack_bytes, helper_main, &h)) {
        std::fprintf(stderr, "kivo: cannot start a search thread\n");
        std::abort();
    }
}

// Makes the pool hold `count` helpers, waiting for their first search.
void resize_pool(pool_state& P, int count) {
    end_all(P);
    for (int i = 1; i <= count; ++i) {
        P.helpers.push_back(std::make_unique<helper>());
        P.helpers.back()->index = i;
        P.helpers.back()->generation = P.generation;
    }
    for (auto& h : P.helpers) start_thread(*h);
}

}  // namespace

void start_helpers() {
    pool_state& P = pool();
    park_helpers();
    const int wanted = std::clamp(settings.search_threads, 1, max_search_threads) - 1;
    if (wanted != static_cast<int>(P.helpers.size())) resize_pool(P, wanted);
    for (auto& h : P.helpers) {
        h->nodes.store(0, std::memory_order_relaxed);
        h->iteration.store(0, std::memory_order_relaxed);
    }
    if (P.helpers.empty()) return;
    P.stop.store(false, std::memory_order_relaxed);
    P.main_nodes.store(0, std::memory_order_relaxed);
    std::unique_lock lock(P.mutex);
    P.order = {&worker, current_search.limits.depth};
    P.to_copy = P.running = static_cast<int>(P.helpers.size());
    ++P.generation;
    P.changed.notify_all();
    P.changed.wait(lock, [&] { return P.to_copy == 0; });
    P.active = true;
}

void stop_helpers() { pool().stop.store(true, std::memory_order_relaxed); }

void park_helpers() {
    pool_state& P = pool();
    if (!P.active) return;
    P.stop.store(true, std::memory_order_relaxed);
    std::unique_lock lock(P.mutex);
    P.changed.wait(lock, [&] { return P.running == 0; });
    P.active = false;
}

std::int64_t helper_nodes() {
    std::int64_t n = 0;
    for (const auto& h : pool().helpers) n += h->nodes.load(std::memory_order_relaxed);
    return n;
}

void helper_poll() {
    pool_state& P = pool();
    own_helper()->nodes.store(worker.node_count + worker.qnode_count, std::memory_order_relaxed);
    if (P.stop.load(std::memory_order_relaxed)) throw search_abort{};
    // Under a node limit the helpers stop themselves once all threads
    // together reached it, so that a main thread short of processor time
    // does not let them run far past it; the main thread stops at its next
    // poll.
    const std::int64_t most = current_search.limits.nodes;
    if (most > 0 && P.main_nodes.load(std::memory_order_relaxed) + helper_nodes() >= most) {
        P.stop.store(true, std::memory_order_relaxed);
        throw search_abort{};
    }
}

void publish_main_nodes(std::int64_t nodes) { pool().main_nodes.store(nodes, std::memory_order_relaxed); }

int helper_count() { return static_cast<int>(pool().helpers.size()); }

void publish_iteration(const iteration_result& r) { own_helper()->iteration.store(pack(r), std::memory_order_relaxed); }

iteration_result deepest_helper_iteration() {
    iteration_result deepest;
    for (const auto& h : pool().helpers) {
        const iteration_result r = unpack(h->iteration.load(std::memory_order_relaxed));
        if (r.depth > deepest.depth || (r.depth == deepest.depth && r.depth > 0 && r.score > deepest.score))
            deepest = r;
    }
    return deepest;
}

}  // namespace kivo
