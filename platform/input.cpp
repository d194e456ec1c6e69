#include "platform/input.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/input_source.h"

namespace kivo {

namespace {

// Room for the longest line an interface sends: a UCI position command
// with every move of the longest game.
char pending[32768];
std::size_t pending_start = 0, pending_end = 0;
bool at_end = false;
bool cut = false;

// Reads more bytes into the pending buffer; false at the end of input.
bool fill() {
    if (pending_start > 0) {
        std::memmove(pending, pending + pending_start, pending_end - pending_start);
        pending_end -= pending_start;
        pending_start = 0;
    }
    if (pending_end == sizeof pending) return true;
    // what the engine wrote reaches the interface before the engine waits
    // for the interface's answer
    std::fflush(stdout);
    const std::size_t n = input_source::read(pending + pending_end, sizeof pending - pending_end);
    if (n > 0) {
        pending_end += n;
        return true;
    }
    at_end = true;
    return false;
}

// Hands out the first pending line (or what is left at the end of input)
// and drops what does not fit into buf.
void take_line(std::size_t line_end, char* buf, std::size_t size) {
    const std::size_t len = line_end - pending_start;
    const std::size_t kept = len < size - 1 ? len : size - 1;
    cut = kept < len;
    std::memcpy(buf, pending + pending_start, kept);
    buf[kept] = '\0';
    if (kept < len && kept > 0 && pending[line_end - 1] == '\n') buf[kept - 1] = '\n';
    pending_start = line_end;
}

}  // namespace

bool read_line(char* buf, std::size_t size) {
    for (;;) {
        const void* nl = std::memchr(pending + pending_start, '\n', pending_end - pending_start);
        if (nl) {
            take_line(static_cast<std::size_t>(static_cast<const char*>(nl) - pending) + 1, buf, size);
            return true;
        }
        if (pending_end - pending_start == sizeof pending) {
            // an endless line: hand out its start and drop the rest of it
            take_line(pending_end, buf, size);
            cut = true;
            for (char c = 0; c != '\n'; c = pending[pending_start++])
                if (pending_start == pending_end && !fill()) return true;
            return true;
        }
        if (!fill()) {
            if (pending_end == pending_start) return false;
            take_line(pending_end, buf, size);
            return true;
        }
    }
}

bool last_line_cut() { return cut; }

bool input_waiting() { return pending_end > pending_start || at_end || input_source::ready(); }

bool input_is_terminal() { return input_source::is_terminal(); }

bool wait_for_line(int ms) {
    const std::int64_t deadline = clock_ms() + ms;
    if (input_source::is_terminal()) {
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    for (;;) {
        if (at_end || pending_end - pending_start == sizeof pending ||
            std::memchr(pending + pending_start, '\n', pending_end - pending_start))
            return true;
        const std::int64_t left = deadline - clock_ms();
        if (left <= 0) return false;
        std::fflush(stdout);
        if (!input_source::wait(static_cast<int>(left))) return false;
        fill();
    }
}

void reset_input(int fd) {
    input_source::reset(fd);
    pending_start = pending_end = 0;
    at_end = false;
}

}  // namespace kivo
