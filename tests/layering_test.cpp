// The layers of the source tree, read from its #include lines: no folder
// below the front ends includes a front end's header, and the board, the
// generator, the engine's settings and the platform include nothing of the
// evaluation, the search or the learning above them.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The source tree, from the path of a document the build names.
fs::path source_root() { return fs::path(KIVO_PERSONALITY_DOC).parent_path().parent_path(); }

struct project_include {
    std::string file;    // relative to the source tree
    std::string folder;  // of the included header: "search" for "search/think.h"
};

// Every #include "folder/..." of the sources under the given folder.
std::vector<project_include> includes_under(const std::string& folder) {
    std::vector<project_include> found;
    static const std::regex include_line(R"(^\s*#\s*include\s*"([a-z_]+)/)");
    for (const auto& entry : fs::recursive_directory_iterator(source_root() / folder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(entry.path());
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, include_line))
                found.push_back({fs::relative(entry.path(), source_root()).string(), m[1].str()});
    }
    return found;
}

struct layer_rule {
    std::vector<std::string> folders;        // the files looked at
    std::set<std::string> forbidden;         // the folders they must not include
};

TEST(Layering, NoFolderIncludesALayerAboveIt) {
    const layer_rule rules[] = {
        {{"board", "movegen", "eval", "search", "learn", "engine", "platform"}, {"shell", "uci"}},
        {{"board", "movegen", "engine", "platform"}, {"eval", "search", "learn"}},
    };
    int looked_at = 0;
    for (const layer_rule& rule : rules)
        for (const std::string& folder : rule.folders)
            for (const project_include& inc : includes_under(folder)) {
                ++looked_at;
                EXPECT_FALSE(rule.forbidden.count(inc.folder)) << inc.file << " includes " << inc.folder << "/";
            }
    // the tree was found and read: the folders hold hundreds of includes
    EXPECT_GT(looked_at, 200);
}

// The scan sees an include of the kind it forbids (a front end's header in
// a front end's own file), so that a rule cannot pass by reading nothing.
TEST(Layering, TheScanSeesFrontEndIncludes) {
    bool shell_includes_search = false;
    for (const project_include& inc : includes_under("shell"))
        if (inc.folder == "search") shell_includes_search = true;
    EXPECT_TRUE(shell_includes_search);
}

}  // namespace
