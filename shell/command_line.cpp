/*
 * Turns the arguments and the environment variable into a command_line_outcome. The arguments are
 * read from left to right, and the first that asks for help or the version, or is wrong, ends the
 * reading with its status. The folder is set only after the whole line has been accepted, so a
 * later error leaves it untouched.
 */
#include "shell/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/version.h"
#include "platform/data_dir.h"

namespace kivo {

namespace {

// Printed alone after an error, and ahead of help_text for --help.
constexpr char usage[] = "usage: kivo [--dir DIR] [--help] [--version]\n";

constexpr char help_text[] =
    "\n"
    "Kivo is a chess engine. It reads its first line of input to tell who talks to it:\n"
    "  xboard     an xboard/WinBoard (CECP) interface: the xboard protocol\n"
    "  uci        a UCI interface: the UCI protocol\n"
    "  otherwise  a person at the console: the line is the first command (help lists them)\n"
    "\n"
    "Files, in the folder of Kivo's files (the current directory unless told):\n"
    "  learn.dat     the learned games and the opening book; made at the first start\n"
    "  BaseLine.pgn  read once, when learn.dat is made: its games are learned first\n"
    "  kivo.per      read at start-up if present: the evaluation weights and settings\n"
    "PGN files given to merge are read from where the path says (relative to the current\n"
    "directory).\n"
    "\n"
    "Options:\n"
    "  --dir DIR     keep learn.dat, kivo.per and BaseLine.pgn in DIR (made if missing);\n"
    "                without it the variable KIVO_DIR names the folder, if set\n"
    "  --help, -h    print this help and end\n"
    "  --version     print the version and end\n"
    "\n"
    "Examples:\n"
    "  kivo --dir ~/.kivo                        the console, its files in ~/.kivo\n"
    "  KIVO_DIR=~/.kivo kivo                     the same\n"
    "  xboard -fcp \"kivo --dir $HOME/.kivo\"      an xboard engine with the same files\n";

command_line_outcome usage_error(const char* what, const char* argument) {
    std::fprintf(stderr, "kivo: %s: %s\n", what, argument);
    std::fputs(usage, stderr);
    std::fputs("kivo --help tells more.\n", stderr);
    return {false, 2};
}

// A folder name that starts with "~" as a shell would expand it: some
// interfaces start the engine without a shell, so "~/.kivo" in an engine
// line would otherwise be a folder named "~".
std::string expand_home(const char* dir) {
    // Expands "~", "~/x" and "~\x"; a form such as "~name/x" comes back unchanged. The second
    // character is read only after a "~", so an empty string is fine here.
    if (dir[0] != '~' || (dir[1] != '\0' && dir[1] != '/' && dir[1] != '\\')) return dir;
    // An empty variable counts as unset; with neither set the "~" stays in the name.
    const char* home = std::getenv("HOME");
    if (!home || !*home) home = std::getenv("USERPROFILE");
    if (!home || !*home) return dir;
    // Skipping just the "~" keeps the separator: with a home of /home/u, "~/.kivo" becomes
    // "/home/u/.kivo".
    return std::string(home) + (dir + 1);
}

}  // namespace

command_line_outcome read_command_line(int argc, const char* const* argv) {
    // Null when the variable is unset. A --dir replaces it, and of several the last one counts.
    const char* dir = std::getenv(data_dir_variable);
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Order decides: "--help --bogus" ends with status 0, "--bogus --help" with 2.
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::printf("%s%s", usage, help_text);
            return {false, 0};
        }
        if (std::strcmp(a, "--version") == 0) {
            std::printf("%s\n", engine_name);
            return {false, 0};
        }
        // The next argument is taken as the name whatever it looks like, and the extra step of i
        // keeps it from being read as an option.
        if (std::strcmp(a, "--dir") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return usage_error("a folder name must follow", a);
            dir = argv[++i];
        } else if (std::strncmp(a, "--dir=", 6) == 0) {
            if (a[6] == '\0') return usage_error("a folder name must follow", "--dir=");
            dir = a + 6;
        } else if (a[0] == '-') {
            return usage_error("unknown option", a);
        } else {
            return usage_error("unexpected argument", a);
        }
    }
    std::string why;
    // An empty variable means no folder was named; an empty --dir has already been refused above.
    // The error shows the name as given, before the "~" is expanded.
    if (dir && *dir && !set_data_dir(expand_home(dir), why)) {
        std::fprintf(stderr, "kivo: cannot make the folder %s: %s\n", dir, why.c_str());
        return {false, 1};
    }
    // The defaults: run the engine, status 0.
    return {};
}

}  // namespace kivo
