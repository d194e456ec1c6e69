/*
 * Copies in pieces of up to 1 MiB at explicit offsets from 0 on; a read of 0 bytes ends it, and a
 * short write counts as failure.
 */
#include "tree/file_copy.h"

#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace kivo {

bool copy_file_bytes(int from, int to) {
    std::vector<char> buffer(1 << 20);
    std::int64_t at = 0;
    for (;;) {
        const std::int64_t got = file_read_at(from, buffer.data(), buffer.size(), at);
        if (got < 0) return false;
        if (got == 0) return true;
        if (file_write_at(to, buffer.data(), static_cast<std::size_t>(got), at) != got) return false;
        at += got;
    }
}

}  // namespace kivo
