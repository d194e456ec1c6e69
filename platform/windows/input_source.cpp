// Standard input on Windows: a reader thread blocks in ReadFile on the
// input handle (the anonymous pipe a GUI opens, a console, or a file) and
// queues the bytes it reads; the line reader and the search's input check
// only look at the queue. Peeking at a pipe (PeekNamedPipe) is not used:
// it fails on inputs that are not named pipes, and a blocking reader works
// on every kind of handle. Carriage returns are dropped, so a line ends in
// a bare newline as on POSIX.
#include "platform/input_source.h"

#include <windows.h>
#include <io.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace kivo::input_source {

namespace {

// The queue between the reader thread and the engine. It is made once and
// never destroyed: a reader thread may still be blocked in ReadFile when
// the process ends.
struct input_queue {
    std::mutex lock;
    std::condition_variable data;  // bytes or the end arrived
    std::condition_variable room;  // the engine took bytes
    char ring[1 << 16];
    std::size_t head = 0, count = 0;
    bool ended = false;
    bool started = false;
    bool terminal = false;
    // Each reset starts a reader of its own generation; an older reader
    // still blocked on its handle drops what it reads and stops.
    unsigned generation = 0;
};

input_queue& queue() {
    static input_queue* q = new input_queue;
    return *q;
}

void reader(HANDLE h, unsigned generation) {
    input_queue& q = queue();
    char chunk[4096];
    for (;;) {
        DWORD got = 0;
        const bool ok = ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0;
        std::unique_lock<std::mutex> guard(q.lock);
        if (q.generation != generation) return;
        if (!ok) {
            q.ended = true;
            q.data.notify_all();
            return;
        }
        for (DWORD i = 0; i < got; ++i) {
            if (chunk[i] == '\r') continue;
            q.room.wait(guard, [&] { return q.count < sizeof q.ring || q.generation != generation; });
            if (q.generation != generation) return;
            q.ring[(q.head + q.count) % sizeof q.ring] = chunk[i];
            ++q.count;
        }
        q.data.notify_all();
    }
}

// Starts the reader of the given handle; the caller holds the lock.
void start(input_queue& q, HANDLE h) {
    ++q.generation;
    q.head = q.count = 0;
    q.ended = false;
    q.started = true;
    q.terminal = h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR;
    q.room.notify_all();
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        q.ended = true;
        return;
    }
    std::thread(reader, h, q.generation).detach();
}

std::unique_lock<std::mutex> started_queue() {
    input_queue& q = queue();
    std::unique_lock<std::mutex> guard(q.lock);
    if (!q.started) start(q, GetStdHandle(STD_INPUT_HANDLE));
    return guard;
}

}  // namespace

std::size_t read(char* buf, std::size_t size) {
    input_queue& q = queue();
    auto guard = started_queue();
    q.data.wait(guard, [&] { return q.count > 0 || q.ended; });
    std::size_t n = 0;
    while (n < size && q.count > 0) {
        buf[n++] = q.ring[q.head];
        q.head = (q.head + 1) % sizeof q.ring;
        --q.count;
    }
    q.room.notify_all();
    return n;
}

bool ready() {
    input_queue& q = queue();
    auto guard = started_queue();
    return q.count > 1 || q.ended;
}

bool wait(int ms) {
    input_queue& q = queue();
    auto guard = started_queue();
    return q.data.wait_for(guard, std::chrono::milliseconds(ms), [&] { return q.count > 0 || q.ended; });
}

bool is_terminal() {
    input_queue& q = queue();
    auto guard = started_queue();
    return q.terminal;
}

void reset(int fd) {
    input_queue& q = queue();
    std::unique_lock<std::mutex> guard(q.lock);
    start(q, reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

}  // namespace kivo::input_source
