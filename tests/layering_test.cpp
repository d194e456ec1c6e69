// The layers of the source tree, read from its #include lines: no folder
// below the front ends includes a front end's header, the board, the
// generator, the engine's settings and the platform include nothing of the
// evaluation, the search or the learning above them, and the evaluation
// nothing of the search or the learning. And a search thread's state is
// one object: no variable of its own per thread exists outside it.
#include <cctype>
#include <filesystem>
#include <fstream>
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

// The folder of an #include "folder/..." line; empty for any other line.
std::string included_folder(const std::string& line) {
    std::size_t i = after_directive(line, "include");
    if (i == std::string::npos || i >= line.size() || line[i] != '"') return {};
    const std::size_t start = ++i;
    while (i < line.size() && (std::islower(static_cast<unsigned char>(line[i])) || line[i] == '_')) ++i;
    if (i == start || i >= line.size() || line[i] != '/') return {};
    return line.substr(start, i - start);
}

// Every #include "folder/..." of the sources under the given folder.
std::vector<project_include> includes_under(const std::string& folder) {
    std::vector<project_include> found;
    for (const auto& entry : fs::recursive_directory_iterator(source_root() / folder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (const std::string f = included_folder(line); !f.empty())
                found.push_back({fs::relative(entry.path(), source_root()).string(), f});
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
        {{"eval"}, {"search", "learn"}},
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

}  // namespace
