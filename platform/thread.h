// Threads of the operating system with a stack of a chosen size: the
// search's helpers keep their whole search state in thread-local storage,
// which a POSIX system puts on the thread's stack, so std::thread's default
// stack is too small. POSIX threads, or Windows' own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo {

// A started thread until it is joined. The object stays where it is while
// the thread runs: the new thread reads its body and argument from it.
struct system_thread {
    void (*body)(void*) = nullptr;
    void* arg = nullptr;
    std::uintptr_t handle = 0;  // the system's: a pthread_t, or a Windows HANDLE
};

// Runs body(arg) on a new thread whose stack holds stack_bytes; false,
// with no thread, when the system cannot start one.
bool thread_start(system_thread& t, std::size_t stack_bytes, void (*body)(void*), void* arg);

// Waits until the thread has ended and releases what the system kept of it.
void thread_join(system_thread& t);

}  // namespace kivo
