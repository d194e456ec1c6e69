// The folder of Kivo's own files (the learn file, the personality file and
// the baseline games): the current directory unless the command line or
// the environment names another. Names given by the user at run time (a
// merge's PGN, a tool's output) stay relative to the current directory.
#pragma once

#include <string>

namespace kivo {

// The folder from here on, made (with its parents) when it does not exist;
// false with the reason in `why` when it cannot be made or is no folder.
// An empty name means the current directory again.
bool set_data_dir(const std::string& dir, std::string& why);

// The path of the file `name` in the folder.
std::string data_path(const char* name);

}  // namespace kivo
