// The operating-system layer's file half, as the learn file relies on it:
// positioned transfers and growth, creation put in place without replacing
// a file another engine made first, the lock between two openers, and the
// identity test the tree merge uses to refuse writing over an input.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/stat.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/file.h"
#include "scratch_dir.h"

namespace {

using namespace kivo;

std::string contents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const char* path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PlatformFile, PositionedTransfersAndGrowth) {
    kivo_test::scratch_dir dir("kivo-platform");
    const int fd = file_create("f.dat");
    ASSERT_GE(fd, 0);
    // a write past the end leaves zeros before it; a read past the end
    // gets nothing; bytes keep their values (no newline translation)
    const char data[] = {'\n', '\r', '\0', 'x', '\x1a'};
    EXPECT_EQ(file_write_at(fd, data, sizeof data, 100), 5);
    EXPECT_EQ(file_size(fd), 105);
    char back[8] = {};
    EXPECT_EQ(file_read_at(fd, back, sizeof back, 100), 5);
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
    EXPECT_EQ(file_read_at(fd, back, sizeof back, 105), 0);
    EXPECT_EQ(file_read_at(fd, back, 4, 50), 4);
    EXPECT_EQ(std::string(back, 4), std::string(4, '\0'));
    // growth reads as zeros, a cut drops the end
    ASSERT_TRUE(file_resize(fd, 280000));
    EXPECT_EQ(file_size(fd), 280000);
    EXPECT_EQ(file_read_at(fd, back, 4, 279996), 4);
    EXPECT_EQ(std::string(back, 4), std::string(4, '\0'));
    ASSERT_TRUE(file_resize(fd, 3));
    EXPECT_EQ(file_size(fd), 3);
    file_close(fd);
    EXPECT_EQ(contents("f.dat"), std::string(3, '\0'));
}

TEST(PlatformFile, OpenTellsAMissingFileFromAnUnreadableOne) {
    kivo_test::scratch_dir dir("kivo-platform");
    bool missing = false;
    EXPECT_LT(file_open("none.dat", true, &missing), 0);
    EXPECT_TRUE(missing);
    std::filesystem::create_directory("sub");
    EXPECT_LT(file_open("sub/none.dat", false, &missing), 0);
    EXPECT_TRUE(missing);
    write_file("ro.dat", "abc");
    const int fd = file_open("ro.dat", false, &missing);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(missing);
    EXPECT_LT(file_write_at(fd, "z", 1, 0), 0);  // opened read-only
    file_close(fd);
    EXPECT_EQ(contents("ro.dat"), "abc");
}

// Two engines starting together both build a file under a private name;
// the first one placed stays, the second one's name is gone.
TEST(PlatformFile, PlaceNeverReplacesAndRemovesTheTemporaryName) {
    kivo_test::scratch_dir dir("kivo-platform");
    write_file("a.tmp", "first");
    write_file("b.tmp", "second");
    EXPECT_TRUE(file_place("a.tmp", "learn.dat"));
    EXPECT_FALSE(file_place("b.tmp", "learn.dat"));
    EXPECT_EQ(contents("learn.dat"), "first");
    EXPECT_FALSE(std::filesystem::exists("a.tmp"));
    EXPECT_FALSE(std::filesystem::exists("b.tmp"));
    // the descriptor of a placed file still reaches it under its new name
    const int fd = file_create("c.tmp");
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(file_place("c.tmp", "other.dat"));
    EXPECT_EQ(file_write_at(fd, "made", 4, 0), 4);
    EXPECT_TRUE(file_is(fd, "other.dat"));
    EXPECT_FALSE(file_is(fd, "learn.dat"));
    EXPECT_FALSE(file_is(fd, "absent.dat"));
    file_close(fd);
    EXPECT_EQ(contents("other.dat"), "made");
    // replace does put a file over another
    write_file("d.tmp", "new");
    EXPECT_TRUE(file_replace("d.tmp", "learn.dat"));
    EXPECT_EQ(contents("learn.dat"), "new");
}

// Waits until someone waits for the lock on the file. Linux lists a
// waiter in /proc/locks as "ID: -> FLOCK ADVISORY WRITE PID MAJ:MIN:INODE
// START END"; elsewhere nothing tells, and a pause stands in for it.
bool wait_for_lock_waiter(const char* path) {
#if defined(__linux__)
    struct stat file {};
    if (stat(path, &file) != 0) return false;
    char inode[32];
    std::snprintf(inode, sizeof inode, ":%llu ", static_cast<unsigned long long>(file.st_ino));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line))
            if (line.find(" -> FLOCK ") != std::string::npos && line.find(inode) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
#else
    (void)path;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return true;
#endif
}

// The lock keeps a second opener of the file (another engine) waiting
// until the first one lets go, and never blocks plain reads.
TEST(PlatformFile, LockKeepsASecondOpenerWaiting) {
    kivo_test::scratch_dir dir("kivo-platform");
    write_file("learn.dat", std::string(28, 'r'));
    const int first = file_open("learn.dat", true);
    const int second = file_open("learn.dat", true);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    file_lock(first);
    std::atomic<bool> got{false};
    std::thread other([&] {
        file_lock(second);
        got = true;
        file_unlock(second);
    });
    ASSERT_TRUE(wait_for_lock_waiter("learn.dat")) << "the second opener never waited for the lock";
    EXPECT_FALSE(got.load());
    char b[28];
    EXPECT_EQ(file_read_at(second, b, sizeof b, 0), 28);  // reads go on under the lock
    file_unlock(first);
    other.join();
    EXPECT_TRUE(got.load());
    file_close(first);
    file_close(second);
}

}  // namespace
