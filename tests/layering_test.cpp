// The layers of the source tree, read from its #include lines: every
// folder includes only its own and the folders of the rows below it in
// docs/architecture.md's layer table (the front ends not each other, but
// for the listed exceptions), each rule shown to fail on a planted include.
// And a search thread's state is one object: no variable of its own per
// thread exists outside it; what else a header shares is a few owners.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The source tree, from the path of a document the build names.
fs::path source_root() { return fs::path(KIVO_PERSONALITY_DOC).parent_path().parent_path(); }

struct project_include {
    std::string file;    // relative to the source tree
    std::string header;  // as included: "search/think.h"
};

// The folder a path of the tree starts with: "search" for "search/think.h".
std::string folder_of(const std::string& path) { return path.substr(0, path.find('/')); }

std::size_t skip_blanks(const std::string& s, std::size_t i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The word w stands at s[i], not as part of a longer name.
bool word_at(const std::string& s, std::size_t i, const std::string& w) {
    return s.compare(i, w.size(), w) == 0 && (i == 0 || !is_name_char(s[i - 1])) &&
           (i + w.size() == s.size() || !is_name_char(s[i + w.size()]));
}

bool contains_word(const std::string& s, const std::string& w) {
    for (std::size_t i = s.find(w); i != std::string::npos; i = s.find(w, i + 1))
        if (word_at(s, i, w)) return true;
    return false;
}

// After a line's "#" and the directive's name: where the rest starts, or
// npos when the line is not that directive.
std::size_t after_directive(const std::string& line, const std::string& directive) {
    std::size_t i = skip_blanks(line, 0);
    if (i >= line.size() || line[i] != '#') return std::string::npos;
    i = skip_blanks(line, i + 1);
    if (!word_at(line, i, directive)) return std::string::npos;
    return skip_blanks(line, i + directive.size());
}

// The header of an #include "folder/..." line; empty for any other line.
std::string included_header(const std::string& line) {
    std::size_t i = after_directive(line, "include");
    if (i == std::string::npos || i >= line.size() || line[i] != '"') return {};
    const std::size_t start = ++i;
    while (i < line.size() && (std::islower(static_cast<unsigned char>(line[i])) || line[i] == '_')) ++i;
    if (i == start || i >= line.size() || line[i] != '/') return {};
    const std::size_t end = line.find('"', i);
    return end == std::string::npos ? std::string{} : line.substr(start, end - start);
}

// Every #include "folder/..." of the sources under the given folder of the
// tree at root.
std::vector<project_include> includes_under(const fs::path& root, const std::string& folder) {
    std::vector<project_include> found;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (const std::string h = included_header(line); !h.empty())
                found.push_back({fs::relative(entry.path(), root).generic_string(), h});
    }
    return found;
}

// The layer table: the row of each folder its first cell names, from 0 at
// the bottom up.
struct layer_table {
    std::map<std::string, int> row;
    int rows = 0;
};

// The table under docs/architecture.md's "## The layers", read from the
// document, so that the test checks the table as written.
layer_table read_layer_table(const fs::path& doc) {
    layer_table t;
    std::ifstream in(doc);
    bool in_section = false, in_table = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) in_section = line == "## The layers";
        if (!in_section) continue;
        if (line.rfind("| Folder |", 0) == 0) {
            in_table = true;
            continue;
        }
        if (!in_table || line.rfind("|---", 0) == 0) continue;
        if (line.rfind("|", 0) != 0) break;
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        for (std::size_t i = cell.find('`'); i != std::string::npos; i = cell.find('`', i + 1)) {
            const std::size_t end = cell.find('`', i + 1);
            if (end == std::string::npos) break;
            const std::string name = cell.substr(i + 1, end - i - 1);
            if (!name.empty() && name.back() == '/') t.row[name.substr(0, name.size() - 1)] = t.rows;
            i = end;
        }
        ++t.rows;
    }
    return t;
}

// The includes that break the table and stay until the code they wait for
// exists, each with its reason. Only the file and header named here pass.
struct layer_exception {
    const char* file;
    const char* header;
    const char* reason;
};
const layer_exception layer_exceptions[] = {
    // The program's entry point, in the shell's folder, picks the protocol
    // from the command line and starts the UCI loop when asked for it.
    {"shell/main.cpp", "uci/uci.h", "the entry point starts the UCI loop"},
};

// Why an include breaks the layer table, or an empty text when it keeps to
// it: a file may include its own folder and the folders of the rows below
// its own; the top row (the programs, the fuzz targets and the tests beside
// the engine) may include any. A folder the table does not name breaks it.
std::string layer_breach(const layer_table& t, const project_include& inc) {
    const std::string from = folder_of(inc.file), to = folder_of(inc.header);
    const auto from_row = t.row.find(from), to_row = t.row.find(to);
    if (from_row == t.row.end()) return from + "/ is not in the layer table";
    if (to_row == t.row.end()) return to + "/ is not in the layer table";
    if (from == to || from_row->second == t.rows - 1 || to_row->second < from_row->second) return {};
    for (const layer_exception& e : layer_exceptions)
        if (inc.file == e.file && inc.header == e.header) return {};
    return inc.file + " includes " + inc.header + (to_row->second == from_row->second ? " of its own row" : ", a row above");
}

// The source folders: every folder of the tree but the build trees and the
// hidden ones.
std::vector<fs::path> source_folders() {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(source_root())) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name.rfind("build", 0) != 0 && name[0] != '.') folders.push_back(entry.path());
    }
    return folders;
}

fs::path architecture_doc() { return source_root() / "docs" / "architecture.md"; }

// The table as the document gives it: twelve rows, platform/ at the bottom,
// the game below the front ends, the tools and the tests on top.
TEST(Layering, TheTableIsReadFromTheArchitectureDocument) {
    const layer_table t = read_layer_table(architecture_doc());
    ASSERT_EQ(t.rows, 12);
    const std::map<std::string, int> expected = {
        {"platform", 0}, {"board", 1}, {"movegen", 2}, {"notation", 3}, {"engine", 4}, {"eval", 5},
        {"search", 6},   {"learn", 7}, {"tree", 8},    {"game", 9},     {"shell", 10}, {"uci", 10},
        {"tools", 11},   {"fuzz", 11}, {"tests", 11},
    };
    EXPECT_EQ(t.row, expected);
}

// Each rule of each row, planted: a file of every folder including every
// folder of its own row or a row above is caught, and including any folder
// below is not.
TEST(Layering, EachRowFailsOnAPlantedInclude) {
    const layer_table t = read_layer_table(architecture_doc());
    ASSERT_EQ(t.rows, 12);
    int caught = 0;
    for (const auto& [from, from_row] : t.row)
        for (const auto& [to, to_row] : t.row) {
            const project_include planted{from + "/planted.cpp", to + "/planted.h"};
            const bool breaks = from != to && from_row != t.rows - 1 && to_row >= from_row;
            EXPECT_EQ(!layer_breach(t, planted).empty(), breaks) << planted.file << " includes " << planted.header;
            caught += breaks;
        }
    // each of the twelve folders below the top row against every other
    // folder of its row and the rows above: 14 + 13 + ... + 5 + 4 + 4
    EXPECT_EQ(caught, 103);
    // the includes the layers were broken by before, and their allowed turns
    const struct {
        project_include inc;
        bool breaks;
    } cases[] = {
        {{"platform/input.cpp", "engine/clock.h"}, true},
        {{"search/think.h", "learn/book.h"}, true},
        {{"learn/book.cpp", "search/tt.h"}, false},
        {{"learn/book.cpp", "tree/learn_walk.h"}, true},
        {{"tree/learn_walk.cpp", "learn/book.h"}, false},
        {{"eval/pawns.cpp", "search/search.h"}, true},
        {{"engine/state.cpp", "eval/personality.h"}, true},
        {{"board/position.cpp", "platform/clock.h"}, false},
        {{"shell/commands.cpp", "uci/uci.h"}, true},
        {{"notation/san.cpp", "movegen/generate.h"}, false},
        {{"notation/coordinates.cpp", "learn/book.h"}, true},
        {{"uci/uci.cpp", "shell/shell.h"}, true},
        {{"game/setup.cpp", "shell/shell.h"}, true},
        {{"learn/book.cpp", "game/adjudicate.h"}, true},
        {{"uci/uci.cpp", "game/setup.h"}, false},
        {{"tests/uci_test.cpp", "shell/shell.h"}, false},
        {{"platform/posix/file.cpp", "platform/file.h"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!layer_breach(t, c.inc).empty(), c.breaks) << c.inc.file << " includes " << c.inc.header;
    // an exception lets only its own file include only its own header
    EXPECT_EQ(layer_breach(t, {"shell/main.cpp", "uci/uci.h"}), "");
    EXPECT_NE(layer_breach(t, {"shell/main.cpp", "uci/uci_options.h"}), "");
    EXPECT_NE(layer_breach(t, {"shell/shell.cpp", "uci/uci.h"}), "");
    // a folder the table does not name, on either side
    EXPECT_NE(layer_breach(t, {"match/new_match.cpp", "board/position.h"}), "");
    EXPECT_NE(layer_breach(t, {"search/think.cpp", "match/new_match.h"}), "");
}

// A violating line planted in a copy of a real file is read from the file
// and caught, however the directive is spaced; a commented-out one is not.
TEST(Layering, TheScanCatchesAnIncludePlantedInACopy) {
    const layer_table t = read_layer_table(architecture_doc());
    kivo_test::scratch_dir dir("kivo-layering");
    fs::create_directories(dir.path() / "platform");
    fs::copy_file(source_root() / "platform" / "input.cpp", dir.path() / "platform" / "input.cpp");
    const auto breaches = [&] {
        std::vector<std::string> found;
        for (const project_include& inc : includes_under(dir.path(), "platform"))
            if (std::string why = layer_breach(t, inc); !why.empty()) found.push_back(why);
        return found;
    };
    EXPECT_TRUE(breaches().empty());
    std::ofstream(dir.path() / "platform" / "input.cpp", std::ios::app)
        << "// #include \"learn/book.h\"\n#  include  \"search/think.h\"\n";
    EXPECT_EQ(breaches(), std::vector<std::string>{"platform/input.cpp includes search/think.h, a row above"});
}

// The tree itself: every include of every source folder keeps to the
// table (the exceptions aside), and every listed exception is an include
// the tree holds.
TEST(Layering, EveryIncludeOfTheTreeKeepsToTheTable) {
    const layer_table t = read_layer_table(architecture_doc());
    ASSERT_EQ(t.rows, 12);
    int looked_at = 0;
    std::set<std::pair<std::string, std::string>> seen;
    for (const fs::path& folder : source_folders())
        for (const project_include& inc : includes_under(source_root(), folder.filename().string())) {
            ++looked_at;
            seen.insert({inc.file, inc.header});
            if (const std::string why = layer_breach(t, inc); !why.empty()) ADD_FAILURE() << why;
        }
    // the tree was found and read: it holds hundreds of includes
    EXPECT_GT(looked_at, 500);
    for (const layer_exception& e : layer_exceptions)
        EXPECT_TRUE(seen.count({e.file, e.header})) << e.file << " no longer includes " << e.header << ": drop it from the exceptions";
}

// The code of a line: without its comment and the texts of its string
// and character literals. in_comment carries a block comment from line to
// line.
std::string code_of(const std::string& line, bool& in_comment) {
    std::string code;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (in_comment) {
            if (line.compare(i, 2, "*/") == 0) {
                in_comment = false;
                ++i;
            }
            continue;
        }
        if (line.compare(i, 2, "//") == 0) break;
        if (line.compare(i, 2, "/*") == 0) {
            in_comment = true;
            ++i;
            continue;
        }
        // (a quote after a digit separates the digits of a number)
        const bool digit_separator = line[i] == '\'' && i > 0 && std::isalnum(static_cast<unsigned char>(line[i - 1]));
        if ((line[i] == '"' || line[i] == '\'') && !digit_separator) {
            const char quote = line[i];
            for (++i; i < line.size() && line[i] != quote; ++i)
                if (line[i] == '\\') ++i;
            code += "\"\"";
            continue;
        }
        code += line[i];
    }
    return code;
}

// The calls that write a front end's text to the standard output, where
// the protocols and the console speak: directly or through the stream.
// Text built in memory (snprintf), writes to a FILE* the caller hands in
// and a last word on the standard error before an abort are not among them.
const char* const console_writers[] = {"printf", "vprintf", "puts", "putchar", "print", "println"};
const char* const console_streams[] = {"cout", "wcout"};
const char* const file_writers[] = {"fprintf", "vfprintf", "fputs", "fputc", "putc", "fwrite"};

// The word w is called in s: it stands there, followed by an opening
// parenthesis (not as the name of a format in an attribute, say).
bool calls(const std::string& s, const std::string& w) {
    for (std::size_t i = s.find(w); i != std::string::npos; i = s.find(w, i + 1)) {
        if (!word_at(s, i, w)) continue;
        const std::size_t after = skip_blanks(s, i + w.size());
        if (after < s.size() && s[after] == '(') return true;
    }
    return false;
}

// The name of the call that writes a front end's text in a line of code,
// or an empty text: one of console_writers called, one of console_streams
// named, or one of file_writers called on stdout.
std::string front_end_write(const std::string& code) {
    for (const char* w : console_writers)
        if (calls(code, w)) return w;
    for (const char* w : console_streams)
        if (contains_word(code, w)) return w;
    for (const char* w : file_writers)
        if (calls(code, w) && contains_word(code, "stdout")) return w;
    return {};
}

struct text_write {
    std::string file;  // relative to the source tree
    int line;
    std::string call;
};

// Calls visit(file, line number, code) for every line of every source
// file under the folder, the file relative to the source tree and the code
// without its comments and string contents.
template <typename Visit>
void for_each_code_line(const fs::path& folder, Visit visit) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        const std::string file = fs::relative(entry.path(), source_root()).string();
        std::ifstream in(entry.path());
        bool in_comment = false;
        int number = 0;
        for (std::string line; std::getline(in, line);) visit(file, ++number, code_of(line, in_comment));
    }
}

// Every line of code under the given folder that writes a front end's
// text, with the call it makes.
std::vector<text_write> text_writes_under(const std::string& folder) {
    std::vector<text_write> found;
    for_each_code_line(source_root() / folder, [&](const std::string& file, int number, const std::string& code) {
        if (const std::string call = front_end_write(code); !call.empty()) found.push_back({file, number, call});
    });
    return found;
}

// The layers below the front ends compute and hand back what they found;
// the shell, the UCI front end and the tools decide what is printed.
TEST(Layering, NoLayerBelowTheFrontEndsPrints) {
    for (const char* folder : {"board", "movegen", "eval", "search", "learn", "engine"})
        for (const text_write& w : text_writes_under(folder))
            ADD_FAILURE() << w.file << ":" << w.line << " writes a front end's text (" << w.call << ")";
}

// The scan sees the writes of the front ends themselves, each kind of
// them, so that the rule cannot pass by reading nothing.
TEST(Layering, TheScanSeesTheFrontEndsWrites) {
    std::set<std::string> calls;
    for (const char* folder : {"shell", "uci", "tools"})
        for (const text_write& w : text_writes_under(folder)) calls.insert(w.call);
    for (const char* call : {"printf", "fputs"}) EXPECT_TRUE(calls.count(call)) << call;
    // and no text passes for code: a call named only in a string or a comment is not one
    bool in_comment = false;
    EXPECT_EQ(front_end_write(code_of("std::snprintf(b, n, \"printf %d\", x);  // puts", in_comment)), "");
    EXPECT_EQ(front_end_write(code_of("std::fputs(s.c_str(), out_);", in_comment)), "");
    EXPECT_EQ(front_end_write(code_of("std::fflush(stdout);", in_comment)), "");
    EXPECT_EQ(front_end_write(code_of("void f(const char* s, ...) __attribute__((format(printf, 1, 2)));", in_comment)),
              "");
    EXPECT_EQ(front_end_write(code_of("if (show) std::printf (\"done.\\n\");", in_comment)), "printf");
    EXPECT_EQ(front_end_write(code_of("std::fputs(\"x\", stdout);", in_comment)), "fputs");
    EXPECT_EQ(front_end_write(code_of("std::cout << x;", in_comment)), "cout");
    EXPECT_EQ(front_end_write(code_of("std::fprintf(stderr, \"kivo: %s\\n\", why);", in_comment)), "");
}

struct per_thread_use {
    std::string file;  // relative to the source tree
    int line;
};

// Every line of code in the sources under the given folder that declares
// or defines a variable of its own per thread (thread_local, or the
// KIVO_PER_THREAD that stands for it), the macro's own definitions aside.
std::vector<per_thread_use> per_thread_variables_under(const fs::path& folder) {
    std::vector<per_thread_use> found;
    for_each_code_line(folder, [&](const std::string& file, int number, const std::string& code) {
        const bool per_thread = contains_word(code, "thread_local") || contains_word(code, "KIVO_PER_THREAD");
        const auto names_macro = [&code](const char* directive) {
            const std::size_t i = after_directive(code, directive);
            return i != std::string::npos && word_at(code, i, "KIVO_PER_THREAD");
        };
        if (per_thread && !names_macro("define") && !names_macro("undef")) found.push_back({file, number});
    });
    return found;
}

TEST(Layering, NoVariableOfItsOwnPerThreadOutsideTheSearchWorker) {
    int in_worker = 0;
    for (const fs::path& folder : source_folders())
        for (const per_thread_use& use : per_thread_variables_under(folder)) {
            if (use.file == "board/worker.h" || use.file == "board/worker.cpp") {
                ++in_worker;
                continue;
            }
            ADD_FAILURE() << use.file << ":" << use.line << " declares a per-thread variable outside board/worker.h";
        }
    // the scan sees the worker's own declaration and definition
    EXPECT_EQ(in_worker, 2);
}

// The run state a header declares for every file to read and write: the
// lines of code that declare a variable with extern and without const or
// constexpr (extern "C" blocks are linkage, not state). The start-up tables
// (board/tables.h) and the personality's weights (eval/personality.h) are
// written once at start-up or between searches and are not counted.
std::vector<std::string> shared_variables_in(const fs::path& header) {
    std::vector<std::string> found;
    std::ifstream in(header);
    bool in_comment = false;
    for (std::string line; std::getline(in, line);) {
        const std::string code = code_of(line, in_comment);
        const std::size_t i = skip_blanks(code, 0);
        if (!word_at(code, i, "extern")) continue;
        const std::size_t after = skip_blanks(code, i + 6);
        if (word_at(code, after, "const") || word_at(code, after, "constexpr") || code.compare(after, 1, "\"") == 0)
            continue;
        found.push_back(code.substr(i));
    }
    return found;
}

const char* const start_up_headers[] = {"board/tables.h", "eval/personality.h"};

// Every such declaration in the engine's headers and the tools', each with
// its header: the tests and the fuzz targets keep their own.
std::vector<std::string> shared_variables_of_the_tree() {
    std::vector<std::string> found;
    for (const fs::path& folder : source_folders()) {
        const std::string name = folder.filename().string();
        if (name == "tests" || name == "fuzz") continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
            const std::string file = fs::relative(entry.path(), source_root()).generic_string();
            if (std::find(std::begin(start_up_headers), std::end(start_up_headers), file) != std::end(start_up_headers))
                continue;
            for (const std::string& d : shared_variables_in(entry.path())) found.push_back(file + ": " + d);
        }
    }
    return found;
}

// Run state has an owner: a search run, a session, the learn file, the
// settings. What is left for any file to reach is a handful of objects.
TEST(Layering, FewVariablesAreSharedThroughHeaders) {
    const std::vector<std::string> shared = shared_variables_of_the_tree();
    std::string listing;
    for (const std::string& s : shared) listing += "\n  " + s;
    // the tree was read: the worker and the transposition table at least
    EXPECT_GE(shared.size(), 2u) << listing;
    EXPECT_LE(shared.size(), 15u) << "run state shared through headers:" << listing;
}

// The count reads declarations as code: a commented or constant one is
// not counted, a planted one is, however it is spaced.
TEST(Layering, TheSharedVariableCountSeesAPlantedDeclaration) {
    kivo_test::scratch_dir dir("kivo-externs");
    const fs::path h = dir.path() / "planted.h";
    std::ofstream(h) << "#pragma once\n"
                        "extern const int table_size;\n"
                        "extern constexpr int limit = 3;\n"
                        "extern \"C\" int main_entry();\n"
                        "// extern int commented;\n"
                        "/* extern int\n   in_a_block; */\n"
                        "  extern  std::int64_t planted_ms;\n"
                        "extern int a, b;\n";
    const std::vector<std::string> found = shared_variables_in(h);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], "extern  std::int64_t planted_ms;");
    EXPECT_EQ(found[1], "extern int a, b;");
}

}  // namespace
