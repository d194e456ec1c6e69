/*
 * Keeps one folder name for the whole process and puts it before file names; an empty name stands
 * for the current directory.
 */
#include "platform/data_dir.h"

#include <filesystem>
#include <system_error>

namespace kivo {

namespace {

std::string folder;

}  // namespace

bool set_data_dir(const std::string& dir, std::string& why) {
    if (dir.empty()) {
        folder.clear();
        return true;
    }
    namespace fs = std::filesystem;
    std::error_code made, seen;
    fs::create_directories(dir, made);
    // The folder itself is checked, since create_directories also returns false when it already
    // exists. On failure the previous folder stays in use.
    if (!fs::is_directory(dir, seen)) {
        why = made ? made.message() : seen ? seen.message() : "it is not a folder";
        return false;
    }
    folder = dir;
    return true;
}

std::string data_path(const char* name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + '/' + name;
}

}  // namespace kivo
