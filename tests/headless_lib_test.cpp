// tools/lib/headless.sh, the helper the match and GUI scripts source: the
// xboard options it builds and the output directory it prepares, run
// through bash as the scripts run it; and tools/lib/options.sh, their
// command line.
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace {

// A file of tools/lib in the source tree, from the path of a document the
// build names.
std::string lib_path(const char* name) {
    return (std::filesystem::path(KIVO_PERSONALITY_DOC).parent_path().parent_path() / "tools/lib" / name).string();
}

std::string helper_path() { return lib_path("headless.sh"); }

struct run_result {
    int status = -1;
    std::string out;
};

run_result run_command(const std::string& line);

// Runs a bash script that sources the helper after defining die() as the
// scripts do; the output is stdout and stderr together.
run_result run_bash(const std::string& body) {
    const std::string script = "set -euo pipefail\n"
                               "die() { echo \"test: $*\" >&2; exit 2; }\n"
                               "source '" + helper_path() + "'\n" + body;
    std::string quoted;
    for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return run_command("bash -c '" + quoted + "'");
}

// Runs a shell command line; the output is stdout and stderr together.
run_result run_command(const std::string& line) {
    const std::string command = line + " 2>&1";
    run_result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Prints the arguments one a line, options and values alike.
const char* const print_args = "printf '%s\\n' \"${xboard_args[@]}\"\n";

// How often `line` stands as a whole line in `text`, and the line after it.
int count_line(const std::string& text, const std::string& line, std::string* next = nullptr) {
    int count = 0;
    std::size_t at = 0;
    const std::string wanted = line + "\n";
    while ((at = text.find(wanted, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') {
            ++count;
            if (next) {
                const std::size_t from = at + wanted.size();
                *next = text.substr(from, text.find('\n', from) - from);
            }
        }
        at += wanted.size();
    }
    return count;
}

TEST(HeadlessHelper, MatchOptionsTakeTheGivenValueOnceAndKeepTheDefaultsOtherwise) {
    const run_result r = run_bash(
        "xboard_match_args /m -fcp 'kivo x' -fd /m/kivo -scp fairymax -sd /m/opp -matchGames 4 "
        "-timeControl 0:10 -timeIncrement 0.1 -repeatsToDraw 3 -searchDepth '' -loadGameIndex -2\n" +
        std::string(print_args));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("-noGUI\n", 0), 0u) << r.out;
    struct expected {
        const char* option;
        const char* value;
    };
    // Given values in place of the defaults, defaults where none is given,
    // an option with no default added, an empty value kept as a value.
    const expected table[] = {
        {"-fcp", "kivo x"},           {"-matchGames", "4"},        {"-repeatsToDraw", "3"},
        {"-searchDepth", ""},         {"-loadGameIndex", "-2"},    {"-ponderNextMove", "false"},
        {"-secondTimeOdds", "1"},     {"-adjudicateDrawMoves", "0"}, {"-saveGameFile", "/m/match.pgn"},
        {"-nameOfDebugFile", "/m/xboard.debug"}, {"-saveSettingsOnExit", "false"}, {"-testClaims", "true"},
    };
    for (const expected& e : table) {
        std::string value;
        EXPECT_EQ(count_line(r.out, e.option, &value), 1) << e.option << "\n" << r.out;
        EXPECT_EQ(value, e.value) << e.option;
    }
}

TEST(HeadlessHelper, AnOptionWithoutADefaultValueMustBeGiven) {
    struct missing_case {
        const char* call;
        const char* option;
    };
    const missing_case table[] = {
        {"xboard_match_args /m -fcp k -fd /k -sd /o -matchGames 2 -timeControl 0:10 -timeIncrement 0", "-scp"},
        {"xboard_match_args /m -fcp k -fd /k -scp o -sd /o -matchGames 2 -timeIncrement 0", "-timeControl"},
        {"xboard_gui_args /m -fd /k", "-fcp"},
    };
    for (const missing_case& c : table) {
        const run_result r = run_bash(std::string(c.call) + "\n" + print_args);
        EXPECT_EQ(r.status, 2) << c.call << "\n" << r.out;
        EXPECT_NE(r.out.find(std::string("xboard option ") + c.option + " must be given"), std::string::npos) << r.out;
    }
    const run_result odd = run_bash("xboard_gui_args /m -fcp k -fd /k -showThinking\n");
    EXPECT_EQ(odd.status, 2) << odd.out;
    EXPECT_NE(odd.out.find("xboard option -showThinking has no value"), std::string::npos) << odd.out;
}

TEST(HeadlessHelper, TheWindowedRunHasNoMatchOptions) {
    const run_result r = run_bash("xboard_gui_args /a -fcp k -fd /a/kivo -initialMode Analysis\n" +
                                  std::string(print_args));
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* absent : {"-noGUI", "-scp", "-matchGames", "-saveGameFile"})
        EXPECT_EQ(count_line(r.out, absent), 0) << absent << "\n" << r.out;
    std::string value;
    EXPECT_EQ(count_line(r.out, "-initialMode", &value), 1);
    EXPECT_EQ(value, "Analysis");
    EXPECT_EQ(count_line(r.out, "-saveSettingsFile", &value), 1);
    EXPECT_EQ(value, "/a/xboard.settings");
}

TEST(HeadlessHelper, TheOutputDirectoryIsEmptiedOnlyWhenItIsOneOfOurs) {
    kivo_test::scratch_dir dir("kivo-headless");
    // A fresh directory gets its subdirectories and the marker; a second
    // run empties it; a directory of something else, or a file, is refused.
    const std::string prepare = "out=run; headless_out_dir .ours \"one of ours\" kivo opponent; echo \"out=$out\"\n";
    run_result r = run_bash(prepare + "touch \"$out/old-result\"\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "out=" + (dir.path() / "run").string() + "\n");
    for (const char* made : {"run/.ours", "run/kivo", "run/opponent", "run/old-result"})
        EXPECT_TRUE(std::filesystem::exists(made)) << made;
    r = run_bash(prepare);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(std::filesystem::exists("run/old-result"));
    EXPECT_TRUE(std::filesystem::exists("run/.ours"));

    std::filesystem::create_directory("foreign");
    run_bash("touch foreign/keep\n");
    r = run_bash("out=foreign; headless_out_dir .ours \"one of ours\"\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "test: foreign is not empty and not one of ours\n");
    EXPECT_TRUE(std::filesystem::exists("foreign/keep"));
    run_bash("touch afile\n");
    r = run_bash("out=afile; headless_out_dir .ours \"one of ours\"\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "test: afile is not a directory\n");
}

TEST(HeadlessHelper, TheOpeningsCycleAfterTen) {
    kivo_test::scratch_dir dir("kivo-openings");
    const run_result r = run_bash("xboard_openings book.pgn 12; grep -c '^\\[Event' book.pgn; sed -n '56,60p' book.pgn\n");
    ASSERT_EQ(r.status, 0) << r.out;
    // Game 12 is the second opening again, numbered as it.
    EXPECT_EQ(r.out, "12\n[Event \"opening 2\"]\n[Result \"*\"]\n\n1. d4 d5 2. c4 e6 3. Nc3 Nf6 *\n\n");
}

// An analysis check's report: its summary line and each PROBLEM line become
// the verdict, which fails with the count of the faults and the faults
// already found.
TEST(HeadlessHelper, TheVerdictCountsTheReportsProblems) {
    struct {
        const char* report;
        int status;
        const char* out;
    } const cases[] = {
        {"3 lines, depth 9", 0, "check: 3 lines, depth 9: PASS\n"},
        {"3 lines, depth 2\nPROBLEM\tthinking only to depth 2", 1,
         "FAIL: earlier\nFAIL: thinking only to depth 2\ncheck: 3 lines, depth 2: FAIL (2)\n"},
    };
    for (const auto& c : cases) {
        const std::string earlier = c.status == 0 ? "" : "failures+=(earlier); ";
        const run_result r = run_bash("failures=(); " + earlier + "report_problems \"$(printf '" + c.report +
                                      "')\"\nheadless_verdict \"check: $summary\"\n");
        EXPECT_EQ(r.status, c.status) << c.report;
        EXPECT_EQ(r.out, c.out) << c.report;
    }
}

// A script as the tools write theirs: its header comment is its usage, its
// options go through parse_options; it prints what it read.
TEST(OptionsHelper, OptionsFillTheirVariablesAndTheRestStayOperands) {
    kivo_test::scratch_dir dir("kivo-options");
    std::ofstream("tool.sh") << "#!/usr/bin/env bash\n"
                                "# The usage of the tool.\n"
                                "#   -g GAMES  games\n"
                                "set -euo pipefail\n"
                                "games=2 ponder=0\n"
                                "source '" << lib_path("options.sh") << "'\n"
                                "parse_options \"g:games p=ponder\" \"$@\"\n"
                                "set -- \"${operands[@]}\"\n"
                                "[ \"$games\" != bad ] || die \"games: $games\"\n"
                                "echo \"games=$games ponder=$ponder operands=$# ${1:-}\"\n";
    struct {
        const char* args;
        int status;
        const char* out;
    } const cases[] = {
        {"", 0, "games=2 ponder=0 operands=0 \n"},
        {"-g 10 -p build/kivo", 0, "games=10 ponder=1 operands=1 build/kivo\n"},
        {"-p -g '4 6' -- -x", 0, "games=4 6 ponder=1 operands=1 -x\n"},
        {"-h", 0, "The usage of the tool.\n  -g GAMES  games\n"},
        {"-x", 2, "tool.sh: illegal option -- x\nThe usage of the tool.\n  -g GAMES  games\n"},
        {"-g", 2, "tool.sh: option requires an argument -- g\nThe usage of the tool.\n  -g GAMES  games\n"},
        {"-g bad", 2, "tool: games: bad\n"},
    };
    for (const auto& c : cases) {
        const run_result r = run_command(std::string("bash tool.sh ") + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

}  // namespace
