// Standard input on POSIX: the descriptor itself is read, polled and asked
// for its byte count; nothing is read ahead of the line reader.
#include "platform/input_source.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"

namespace kivo::input_source {

namespace {
int input_fd = 0;
}

std::size_t read(char* buf, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(input_fd, buf, size);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

bool ready() {
    int bytes = 0;
    if (::ioctl(input_fd, FIONREAD, &bytes) == 0 && bytes > 1) return true;
    pollfd p{input_fd, POLLIN, 0};
    // a closed pipe polls ready with a hang-up
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
}

bool wait(int ms) {
    const std::int64_t deadline = clock_ms() + ms;
    for (;;) {
        const std::int64_t left = deadline - clock_ms();
        if (left < 0) return false;
        pollfd p{input_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

bool is_terminal() { return ::isatty(input_fd); }

void reset(int fd) { input_fd = fd; }

}  // namespace kivo::input_source
