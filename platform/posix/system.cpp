// Process settings on POSIX.
#include "platform/system.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

namespace kivo {

void ignore_stop_signals() {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
}

// setvbuf has to come before any output on stdout, so call this at start-up.
void set_raw_stdio() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

int processor_count() { return static_cast<int>(std::thread::hardware_concurrency()); }

std::int64_t physical_memory_bytes() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell, hence both tests. Widening pages first avoids
    // overflow where long has 32 bits.
    if (pages > 0 && page > 0) return static_cast<std::int64_t>(pages) * page;
#endif
    return 0;
}

}  // namespace kivo
