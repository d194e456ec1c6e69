// The engine's command line: --help and --version, which print and end
// the program before anything is read or written, and --dir DIR (or the
// environment variable KIVO_DIR) for the folder of learn.dat, kivo.per and
// BaseLine.pgn.
#pragma once

namespace kivo {

// The name of the variable that names the folder when --dir does not.
constexpr char data_dir_variable[] = "KIVO_DIR";

// What the command line asks for: the engine to run (the folder set), or
// the program to end with `status` (0 after --help or --version, 2 after
// an unknown option or a missing folder name, 1 when the folder cannot be
// made).
struct command_line_outcome {
    bool run = true;
    int status = 0;
};

// Reads the arguments (argv[0] is the program's name) and the variable;
// prints the help, the version or the error (errors and the usage after
// them to the standard error).
command_line_outcome read_command_line(int argc, const char* const* argv);

}  // namespace kivo
