/*
 * Starts up, then runs the shell loop, the UCI loop or one after the other.
 */
#include "shell/shell.h"
#include "uci/uci.h"

int main() {
    kivo::start_up();
    if (!kivo::uci_requested) kivo::main_loop();
    if (kivo::uci_requested) kivo::uci_loop();
    return 0;
}
