#include "shell/input.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/clock.h"

namespace kivo {

namespace {

int input_fd = 0;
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
    for (;;) {
        const ssize_t n = ::read(input_fd, pending + pending_end, sizeof pending - pending_end);
        if (n > 0) {
            pending_end += static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        at_end = true;
        return false;
    }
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

bool input_waiting() {
    if (pending_end > pending_start || at_end) return true;
    int bytes = 0;
    if (::ioctl(input_fd, FIONREAD, &bytes) == 0 && bytes > 1) return true;
    pollfd p{input_fd, POLLIN, 0};
    // a closed pipe polls ready: what is left in it (nothing, or a last
    // byte) is all there will be, and that is the end of input
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
}

bool wait_for_line(int ms) {
    const std::int64_t deadline = clock_ms() + ms;
    if (::isatty(input_fd)) {
        ::poll(nullptr, 0, ms);
        return false;
    }
    for (;;) {
        if (at_end || pending_end - pending_start == sizeof pending ||
            std::memchr(pending + pending_start, '\n', pending_end - pending_start))
            return true;
        const std::int64_t left = deadline - clock_ms();
        if (left <= 0) return false;
        pollfd p{input_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r == 0) return false;
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        fill();
    }
}

void reset_input(int fd) {
    input_fd = fd;
    pending_start = pending_end = 0;
    at_end = false;
}

}  // namespace kivo
