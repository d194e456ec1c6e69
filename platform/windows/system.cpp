// Process settings on Windows.
#include "platform/system.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdio>

namespace kivo {

// The null handler covers Ctrl+C only, and child processes inherit it.
void ignore_stop_signals() {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    SetConsoleCtrlHandler(nullptr, TRUE);
}

void set_raw_stdio() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    // Output stays in this 64 KB buffer until it fills or is flushed, which is why poll_input
    // flushes after an answer.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}

int processor_count() { return static_cast<int>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)); }

std::int64_t physical_memory_bytes() {
    MEMORYSTATUSEX status;
    // The call fails unless dwLength is set beforehand.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? static_cast<std::int64_t>(status.ullTotalPhys) : 0;
}

}  // namespace kivo
