// A fresh temporary directory that the test works in: made and entered on
// construction, left and removed with everything in it on destruction. The
// learn file and the personality file live in the working directory.
#pragma once

#include <stdlib.h>
#ifdef _WIN32
#include <process.h>
#endif

#include <filesystem>
#include <string>

namespace kivo_test {

class scratch_dir {
public:
    explicit scratch_dir(const char* prefix) : home_(std::filesystem::current_path()) {
#ifdef _WIN32
        static int made = 0;
        path_ = std::filesystem::temp_directory_path() /
                (std::string(prefix) + "-" + std::to_string(_getpid()) + "-" + std::to_string(++made));
        std::filesystem::remove_all(path_);
        if (!std::filesystem::create_directory(path_)) std::abort();
#else
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
#endif
        std::filesystem::current_path(path_);
    }
    ~scratch_dir() {
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(path_);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path home_, path_;
};

}  // namespace kivo_test
