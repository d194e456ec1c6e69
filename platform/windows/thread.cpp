// Threads on Windows: _beginthreadex (the C library's start of a thread,
// which sets up its own per-thread state) with the stack reserved at the
// size asked for.
#include "platform/thread.h"

#include <windows.h>
#include <process.h>

#include <algorithm>
#include <climits>

namespace kivo {

namespace {

unsigned __stdcall run_body(void* t) {
    const system_thread& thread = *static_cast<system_thread*>(t);
    thread.body(thread.arg);
    return 0;
}

}  // namespace

bool thread_start(system_thread& t, std::size_t stack_bytes, void (*body)(void*), void* arg) {
    t.body = body;
    t.arg = arg;
    const unsigned stack = static_cast<unsigned>(std::min<std::size_t>(stack_bytes, UINT_MAX));
    t.handle = _beginthreadex(nullptr, stack, run_body, &t, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return t.handle != 0;
}

void thread_join(system_thread& t) {
    const HANDLE h = reinterpret_cast<HANDLE>(t.handle);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    t.handle = 0;
}

}  // namespace kivo
