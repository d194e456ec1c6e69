/*
 * Runs the shell's loop unless UCI was requested at start-up, then the UCI loop if it was.
 */
#include "shell/command_line.h"
#include "shell/shell.h"
#include "uci/uci.h"

int main(int argc, char** argv) {
    const kivo::command_line_outcome command_line = kivo::read_command_line(argc, argv);
    if (!command_line.run) return command_line.status;
    kivo::start_up();
    if (!kivo::shell.uci_requested) kivo::main_loop();
    // Tested again, not an else: the console's uci command can set the flag inside main_loop.
    if (kivo::shell.uci_requested) kivo::uci_loop();
    return 0;
}
