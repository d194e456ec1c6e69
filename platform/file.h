// Files the engine shares with other engines in the same folder (the learn
// file): binary positioned reads and writes, growth, an exclusive lock
// between processes, and creation under a private name that is put in
// place only when complete. Descriptors are plain ints on every system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo {

// Opens an existing file in binary mode, read-write or read-only; -1 when
// it cannot be opened, with *missing set when it does not exist.
int file_open(const char* path, bool writable, bool* missing = nullptr);

// Creates (or empties) a file, read-write, in binary mode; -1 on failure.
int file_create(const char* path);

void file_close(int fd);

// Positioned transfers that leave no shared file position behind; they
// return the bytes moved, or -1 on failure.
std::int64_t file_read_at(int fd, void* buf, std::size_t n, std::int64_t at);
std::int64_t file_write_at(int fd, const void* buf, std::size_t n, std::int64_t at);

// The file's size in bytes, -1 on failure.
std::int64_t file_size(int fd);

// Grows or cuts the file to size bytes (new bytes read as zero).
bool file_resize(int fd, std::int64_t size);

// Writes the file's data through to the disk.
bool file_sync(int fd);

// Exclusive lock between processes (flock on POSIX, LockFileEx on
// Windows) on the whole file; waits for it. Readers that take no lock are
// never blocked: it only keeps two lockers apart.
void file_lock(int fd);
void file_unlock(int fd);

// Puts the complete file temp in place under path unless path already
// exists (then the existing file stays); temp's name is gone afterwards.
// True when temp became path.
bool file_place(const char* temp, const char* path);

// Renames from to to, replacing to if it exists.
bool file_replace(const char* from, const char* to);

void file_remove(const char* path);

// True when path names the very file open as fd.
bool file_is(int fd, const char* path);

// The process number, for private file names.
long process_id();

}  // namespace kivo
