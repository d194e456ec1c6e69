#include "shell/shell.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/tables.h"
#include "shell/input.h"
#include "shell/setup.h"

namespace kivo {

bool running = false;
bool think_requested = false;
bool read_next_line = true;
char line_buffer[256];
char command_word[32];
bool xboard_mode = false;
int engine_mode = mode_force;

int depth_limit = 12;
bool use_clock = false;
std::int64_t time_per_move = 10000000;
bool ponder_enabled = false;
bool pondering = false;
int game_end_flags = 0;

namespace {

// The first token of line_buffer, lower-cased and cut to fit, into
// command_word.
void scan_command_word() {
    std::size_t n = 0;
    const char* s = line_buffer;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    while (*s && !std::isspace(static_cast<unsigned char>(*s)) && n + 1 < sizeof command_word)
        command_word[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*s++)));
    command_word[n] = '\0';
}

}  // namespace

void start_up() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("Kivo 0.1\n");
    std::printf("a chess engine for xboard and the console\n");
    std::printf("type quit to leave\n");
    build_tables();
    make_keys();
    xboard_mode = false;
    new_game();
    running = true;
}

void main_loop() {
    while (running) {
        if (!read_line(line_buffer, sizeof line_buffer)) break;
        scan_command_word();
        if (std::strcmp(command_word, "quit") == 0) running = false;
        std::fflush(stdout);
    }
}

}  // namespace kivo
