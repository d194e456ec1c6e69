/*
 * Runs the serve and html commands, which show a learn file as a browsable tree, either from a
 * local web server or as one HTML file. Both parse their arguments first, then open the file
 * through the shared global learn_file, which the explorer calls read from, so it must stay open
 * until serving ends or the page text is built. The exit status is 2 for bad arguments, 1 when a
 * file can't be opened or written, and for serve otherwise whatever the server returns.
 */
#include "tools/programs/explorer/explorer_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "learn/learn_file.h"
#include "learn/learning.h"
#include "platform/file.h"
#include "search/game_start.h"
#include "shell/command_line.h"
#include "tools/programs/arguments.h"
#include "tools/programs/explorer/explorer_page.h"
#include "tree/explorer_api.h"
#ifdef KIVO_HAS_HTTPLIB
#include "tools/programs/explorer/explorer_server.h"
#endif

namespace kivo {

const char explorer_usage[] =
    "       kivo-learn serve [FILE] [--port N] [--host ADDR]\n"
    "       kivo-learn html FILE -o OUT.html [--plies N] [--min-games G]\n";

namespace {

int explorer_usage_error(const std::string& why) {
    std::fprintf(stderr, "kivo-learn: %s\n%s", why.c_str(), explorer_usage);
    return 2;
}


// The file name the page shows: the last part of the path.
std::string shown_name(const std::string& path) {
    // Either slash counts as a separator, so "a/b\c.dat" gives "c.dat"; a path without one is
    // returned whole.
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Opens the learn file read-only and reads its summary; a damaged tree is
// reported and still shown, as far as its records can be read.
bool open_for_explorer(const char* path) {
    // learn_file holds a single descriptor, so an earlier one is closed before fd is overwritten.
    close_learn_file();
    learn_file.fd = file_open(path, false);
    if (learn_file.fd < 0) {
        std::perror(path);
        std::fprintf(stderr, "kivo-learn: give the path of a learn file, for example: kivo-learn serve ~/.kivo/learn.dat\n");
        return false;
    }
    refresh_learn_size();
    explorer_read_summary(shown_name(path));
    // The verdict is read from the summary reply's JSON text. The match is exact, so a space after
    // the colon in that reply would silence the warning.
    const explorer_reply s = explorer_get("/api/summary", {});
    if (s.body.find("\"clean\":false") != std::string::npos)
        std::fprintf(stderr, "%s: the tree does not walk clean (kivo-learn check %s shows where); "
                     "the explorer shows what it can read\n", path, path);
    return true;
}

// Without a FILE: the engine's learn file, in the folder KIVO_DIR names
// when it is set, else in the current directory.
std::string default_learn_path() {
    // An empty variable counts as unset; otherwise the path would become "/" plus the file name,
    // at the root of the file system.
    const char* dir = std::getenv(data_dir_variable);
    if (dir == nullptr || *dir == '\0') return learn_file_name;
    return std::string(dir) + "/" + learn_file_name;
}

}  // namespace

int command_serve(int argc, char** argv) {
    std::string path = default_learn_path(), host = "127.0.0.1";
    int port = 8080;
    bool have_path = false;
    for (int i = 0; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        // A port that is missing, malformed or above 65535 fails this condition and, as "--port"
        // starts with a dash, falls through to the usage error, which names the option and not its
        // value.
        if (std::strcmp(argv[i], "--port") == 0 && has_value && parse_number(argv[i + 1], 0, 65535, port)) {
            ++i;
        } else if (std::strcmp(argv[i], "--host") == 0 && has_value && argv[i + 1][0] != '\0') {
            // argc and argv start after the command word, hence the loop from 0.
            host = argv[++i];
        } else if (!have_path && argv[i][0] != '-') {
            path = argv[i];
            have_path = true;
        } else {
            return explorer_usage_error(std::string("unknown or incomplete option ") + argv[i]);
        }
    }
#ifdef KIVO_HAS_HTTPLIB
    if (!open_for_explorer(path.c_str())) return 1;
    const int status = serve_explorer(host, port);
    close_learn_file();
    return status;
#else
    std::fprintf(stderr, "kivo-learn: serve is not in this build (it was built without cpp-httplib); "
                 "kivo-learn html %s -o tree.html makes the same page as a file\n", path.c_str());
    return 1;
#endif
}

int command_html(int argc, char** argv) {
    const char* path = nullptr;
    const char* out = nullptr;
    int plies = 8, min_games = 1;
    for (int i = 0; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "-o") == 0 && has_value) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--plies") == 0 && has_value &&
                   parse_number(argv[i + 1], 0, max_learned_plies, plies)) {
            ++i;
        } else if (std::strcmp(argv[i], "--min-games") == 0 && has_value &&
                   parse_number(argv[i + 1], 1, 1000000000, min_games)) {
            ++i;
        } else if (!path && argv[i][0] != '-') {
            // Only the first bare word is the learn file; a second one ends in the usage error. A
            // file whose name starts with a dash needs a form such as ./-name.
            path = argv[i];
        } else {
            return explorer_usage_error(std::string("unknown or incomplete option ") + argv[i]);
        }
    }
    if (!path || !out) return explorer_usage_error("html needs a learn file and -o OUT.html");
    if (!open_for_explorer(path)) return 1;
    int positions = 0;
    bool cut = false;
    // The whole page is built in memory before the output is opened, so the learn file can be
    // closed first. The call also fills in positions and cut for the messages below.
    const std::string page = explorer_page(explorer_tree_json(plies, min_games, positions, cut));
    close_learn_file();
    std::FILE* f = std::fopen(out, "wb");
    const bool written = f && std::fwrite(page.data(), 1, page.size(), f) == page.size();
    // fclose runs even after a short write, and its result counts because buffered data may fail
    // to reach the disk only then. With a null f the test stops before fclose.
    if (!f || std::fclose(f) != 0 || !written) {
        std::perror(out);
        return 1;
    }
    std::printf("%s: %d positions of the first %d plies (moves of at least %d game%s); open it in a browser\n", out,
                positions, plies, min_games, min_games == 1 ? "" : "s");
    if (cut)
        std::printf("The export stops at %d positions: give fewer --plies or more --min-games for the rest.\n",
                    explorer_max_export_positions);
    return 0;
}

}  // namespace kivo
