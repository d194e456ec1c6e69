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
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir)) {
        why = ec ? ec.message() : "it is not a folder";
        return false;
    }
    folder = dir;
    return true;
}

const std::string& data_dir() { return folder; }

std::string data_path(const char* name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + '/' + name;
}

}  // namespace kivo
