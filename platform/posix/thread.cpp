// Threads on POSIX: pthreads with the stack size set in their attributes.
#include "platform/thread.h"

#include <pthread.h>

#include <cstring>

namespace kivo {

namespace {

// thread_start copies the id's bytes into the handle, so a larger pthread_t would write past the
// field.
static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t), "a pthread_t fits the handle");

void* run_body(void* t) {
    const system_thread& thread = *static_cast<system_thread*>(t);
    thread.body(thread.arg);
    return nullptr;
}

}  // namespace

bool thread_start(system_thread& t, std::size_t stack_bytes, void (*body)(void*), void* arg) {
    // Both fields are set before pthread_create, because run_body may read them before that call
    // returns.
    t.body = body;
    t.arg = arg;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t id{};
    const int failed = pthread_create(&id, &attr, run_body, &t);
    pthread_attr_destroy(&attr);
    if (failed) return false;
    // Cleared first, so that a pthread_t shorter than the handle leaves no stale bytes behind it.
    t.handle = 0;
    std::memcpy(&t.handle, &id, sizeof id);
    return true;
}

void thread_join(system_thread& t) {
    pthread_t id{};
    std::memcpy(&id, &t.handle, sizeof id);
    pthread_join(id, nullptr);
    t.handle = 0;
}

}  // namespace kivo
