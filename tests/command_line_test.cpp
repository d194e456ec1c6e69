// The engine's command line through the real binary: --help and --version
// print and end without a file made, a wrong command line is refused with
// the usage, and --dir or KIVO_DIR puts learn.dat, kivo.per and
// BaseLine.pgn in the folder named, in every mode.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kivo_test::engine;

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// The names in a folder, sorted, as a path relative to it ("a/b" for a
// file b in a folder a).
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CommandLine, HelpVersionAndWrongArgumentsTouchNoFile) {
    struct run_case {
        const char* args;
        int status;
        std::vector<std::string> out;  // texts the standard output holds
        std::vector<std::string> err;  // texts the standard error holds
    };
    const std::vector<std::string> help = {"usage: kivo [--dir DIR] [--help] [--version]",
                                           "xboard", "uci", "console", "learn.dat", "kivo.per", "BaseLine.pgn",
                                           "--dir DIR", "KIVO_DIR", "--version"};
    const run_case cases[] = {
        {"--help", 0, help, {}},
        {"-h", 0, help, {}},
        {"--version", 0, {"Kivo 0.1\n"}, {}},
        {"--dir here --version", 0, {"Kivo 0.1\n"}, {}},
        {"--bogus", 2, {}, {"kivo: unknown option: --bogus\n", "usage: kivo [--dir DIR]"}},
        {"-x --help", 2, {}, {"kivo: unknown option: -x\n", "usage: kivo"}},
        {"xboard", 2, {}, {"kivo: unexpected argument: xboard\n", "usage: kivo"}},
        {"--dir", 2, {}, {"kivo: a folder name must follow: --dir\n", "usage: kivo"}},
        {"--dir=", 2, {}, {"kivo: a folder name must follow: --dir=\n", "usage: kivo"}},
    };
    const kivo_test::scratch_dir scratch("kivo-command-line");
    fs::create_directory("run");
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.args);
        // the input would start a game if the engine read it
        const std::string command = "cd run && printf 'e2e4\\nquit\\n' | " + std::string(KIVO_BINARY) + " " + c.args +
                                    " >../out.txt 2>../err.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::string out = read_text("out.txt"), err = read_text("err.txt");
        for (const std::string& text : c.out) EXPECT_NE(out.find(text), std::string::npos) << text << " in\n" << out;
        for (const std::string& text : c.err) EXPECT_NE(err.find(text), std::string::npos) << text << " in\n" << err;
        if (c.out.empty()) {
            EXPECT_EQ(out, "");
        }
        if (c.err.empty()) {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(listing("run"), std::vector<std::string>{}) << "a file was made";
    }
    // a folder that cannot be made: said, and nothing run
    write_text("run/plain", "a file, not a folder\n");
    const int status = std::system(("cd run && " + std::string(KIVO_BINARY) +
                                    " --dir plain/kivo </dev/null >../out.txt 2>../err.txt").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(read_text("out.txt"), "");
    EXPECT_EQ(read_text("err.txt").rfind("kivo: cannot make the folder plain/kivo: ", 0), 0u) << read_text("err.txt");
    EXPECT_EQ(listing("run"), std::vector<std::string>{"plain"});
}

// The games learned in a learn file, as kivo-learn stats counts them.
std::string games_in(const fs::path& learn_file) {
    const std::string command = std::string(KIVO_LEARN_BINARY) + " stats " + learn_file.string() + " > stats.txt 2>&1";
    if (std::system(command.c_str()) != 0) return "kivo-learn stats failed: " + read_text("stats.txt");
    const std::string stats = read_text("stats.txt");
    const std::size_t at = stats.find(", games ");
    return at == std::string::npos ? stats : stats.substr(at + 8, stats.find('\n', at) - at - 8);
}

TEST(CommandLine, TheFolderHoldsTheFilesInEveryMode) {
    const std::string pgn = "[Event \"t\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
    struct folder_case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        std::string folder;       // where the files must be, relative to the working directory
        bool files_there;         // kivo.per (passed_pawn_bonus 55) and BaseLine.pgn in it before the start
        std::vector<std::string> script;
        std::string shown;        // a line that shows kivo.per was read: its start and, after '|', its end
        std::vector<std::string> cwd;  // the working directory's names afterwards
    };
    const folder_case cases[] = {
        {"console, --dir of a folder that does not exist", {"--dir", "files/kivo"}, {}, "files/kivo", false,
         {"sd 2", "e2e4", "quit"}, "", {"files", "files/kivo", "files/kivo/learn.dat"}},
        {"console, --dir of a folder with kivo.per and BaseLine.pgn", {"--dir", "mine"}, {}, "mine", true,
         {"sd 2", "quit"}, "passed pawn bonus |55",
         {"mine", "mine/BaseLine.pgn", "mine/kivo.per", "mine/learn.dat"}},
        {"xboard, KIVO_DIR", {}, {{"KIVO_DIR", "kept"}}, "kept", true,
         {"xboard", "protover 2", "ping 1", "@until pong 1", "quit"}, "feature option=\"Passed pawn bonus -spin 55|",
         {"kept", "kept/BaseLine.pgn", "kept/kivo.per", "kept/learn.dat"}},
        {"UCI, --dir= wins over KIVO_DIR", {"--dir=chosen"}, {{"KIVO_DIR", "ignored"}}, "chosen", true,
         {"uci", "isready", "@until readyok", "quit"}, "option name Passed pawn bonus type spin default 55|",
         {"chosen", "chosen/BaseLine.pgn", "chosen/kivo.per", "chosen/learn.dat"}},
    };
    for (const folder_case& c : cases) {
        SCOPED_TRACE(c.name);
        const kivo_test::scratch_dir scratch("kivo-folder");
        if (c.files_there) {
            fs::create_directories(c.folder);
            write_text(fs::path(c.folder) / "kivo.per", "*passed_pawn_bonus 55\n");
            write_text(fs::path(c.folder) / "BaseLine.pgn", pgn);
        }
        std::vector<std::string> lines;
        {
            engine e({}, scratch.path().string(), c.args, c.env);
            std::size_t seen = 0;
            for (const std::string& line : c.script) {
                if (line.rfind("@until ", 0) == 0) {
                    const int i = e.wait_line(line.substr(7), seen, 20000);
                    ASSERT_GE(i, 0) << line;
                    seen = static_cast<std::size_t>(i) + 1;
                } else {
                    e.send(line);
                }
            }
            e.close_input();
            ASSERT_TRUE(e.finish(30000));
            lines = e.lines();
        }
        EXPECT_EQ(listing(scratch.path()), c.cwd);
        EXPECT_TRUE(fs::exists(fs::path(c.folder) / "learn.dat"));
        if (!c.files_there) continue;
        EXPECT_EQ(games_in(fs::path(c.folder) / "learn.dat"), "1") << "BaseLine.pgn was not learned";
        fs::remove("stats.txt");
        const std::string start = c.shown.substr(0, c.shown.find('|'));
        const std::string end = c.shown.substr(c.shown.find('|') + 1);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(start, 0) == 0 && l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0;
        })) << "no line " << c.shown;
    }
}

}  // namespace
