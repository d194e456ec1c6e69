#include "shell/shell.h"

int main() {
    kivo::start_up();
    kivo::main_loop();
    return 0;
}
