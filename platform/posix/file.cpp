// The shared-file layer on POSIX: pread/pwrite, ftruncate, flock, and a
// hard link that never replaces an existing file.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kivo {

int file_open(const char* path, bool writable, bool* missing) {
    const int fd = ::open(path, writable ? O_RDWR : O_RDONLY);
    if (missing) *missing = fd < 0 && errno == ENOENT;
    return fd;
}

int file_create(const char* path) { return ::open(path, O_RDWR | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR); }

void file_close(int fd) { ::close(fd); }

std::int64_t file_read_at(int fd, void* buf, std::size_t n, std::int64_t at) {
    return ::pread(fd, buf, n, static_cast<off_t>(at));
}

std::int64_t file_write_at(int fd, const void* buf, std::size_t n, std::int64_t at) {
    return ::pwrite(fd, buf, n, static_cast<off_t>(at));
}

std::int64_t file_size(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool file_resize(int fd, std::int64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool file_sync(int fd) { return ::fsync(fd) == 0; }

void file_lock(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void file_unlock(int fd) { ::flock(fd, LOCK_UN); }

bool file_place(const char* temp, const char* path) {
    // link never replaces an existing file; rename is the fallback for a
    // file system without hard links.
    bool placed = ::link(temp, path) == 0;
    if (!placed && errno != EEXIST) placed = std::rename(temp, path) == 0;
    ::unlink(temp);
    return placed;
}

bool file_replace(const char* from, const char* to) { return std::rename(from, to) == 0; }

void file_remove(const char* path) { ::unlink(path); }

bool file_is(int fd, const char* path) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

long process_id() { return static_cast<long>(::getpid()); }

}  // namespace kivo
