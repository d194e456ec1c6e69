// The shared-file layer on Windows. Files are opened with CreateFile so
// that every sharing mode is granted (another engine may read, write, or
// rename the file while it is open here) and wrapped as CRT descriptors;
// they are never in text mode. Positioned transfers go through ReadFile
// and WriteFile with an offset. The lock is LockFileEx on one byte far
// beyond any learn file's end: Windows locks keep other handles from
// reading the locked bytes, and the engines read records without a lock.
#include "platform/file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>

namespace kivo {

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

OVERLAPPED at_offset(std::int64_t at) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(at));
    ov.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(at) >> 32);
    return ov;
}

// The locked byte: 2^62, past the largest file signed 32-bit record
// numbers can address.
constexpr std::int64_t lock_offset = std::int64_t{1} << 62;

int wrap(HANDLE h, bool writable) {
    if (h == INVALID_HANDLE_VALUE) return -1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), (writable ? _O_RDWR : _O_RDONLY) | _O_BINARY);
    if (fd < 0) CloseHandle(h);
    return fd;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

int file_open(const char* path, bool writable, bool* missing) {
    const HANDLE h = CreateFileA(path, writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, share_all, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (missing) {
        const DWORD e = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        *missing = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    return wrap(h, writable);
}

int file_create(const char* path) {
    return wrap(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share_all, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr),
                true);
}

void file_close(int fd) { _close(fd); }

std::int64_t file_read_at(int fd, void* buf, std::size_t n, std::int64_t at) {
    OVERLAPPED ov = at_offset(at);
    DWORD got = 0;
    if (ReadFile(handle_of(fd), buf, static_cast<DWORD>(n), &got, &ov)) return got;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

std::int64_t file_write_at(int fd, const void* buf, std::size_t n, std::int64_t at) {
    OVERLAPPED ov = at_offset(at);
    DWORD put = 0;
    return WriteFile(handle_of(fd), buf, static_cast<DWORD>(n), &put, &ov) ? std::int64_t{put} : -1;
}

std::int64_t file_size(int fd) {
    LARGE_INTEGER size;
    return GetFileSizeEx(handle_of(fd), &size) ? static_cast<std::int64_t>(size.QuadPart) : -1;
}

bool file_resize(int fd, std::int64_t size) {
    FILE_END_OF_FILE_INFO info;
    info.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(handle_of(fd), FileEndOfFileInfo, &info, sizeof info);
}

bool file_sync(int fd) { return FlushFileBuffers(handle_of(fd)); }

void file_lock(int fd) {
    OVERLAPPED ov = at_offset(lock_offset);
    LockFileEx(handle_of(fd), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &ov);
}

void file_unlock(int fd) {
    OVERLAPPED ov = at_offset(lock_offset);
    UnlockFileEx(handle_of(fd), 0, 1, 0, &ov);
}

bool file_place(const char* temp, const char* path) {
    // without MOVEFILE_REPLACE_EXISTING the move fails when path exists
    const bool placed = MoveFileExA(temp, path, MOVEFILE_WRITE_THROUGH);
    if (!placed) DeleteFileA(temp);
    return placed;
}

bool file_replace(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void file_remove(const char* path) { DeleteFileA(path); }

bool file_is(int fd, const char* path) {
    const HANDLE other = CreateFileA(path, 0, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    // Wine reports volume 0 for a handle whose file was renamed since it
    // was opened; the file index still names the file then.
    const bool same = GetFileInformationByHandle(handle_of(fd), &a) && GetFileInformationByHandle(other, &b) &&
                      (a.dwVolumeSerialNumber == b.dwVolumeSerialNumber || a.dwVolumeSerialNumber == 0) &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(other);
    return same;
}

long process_id() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace kivo
