#include "shell/shell.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "board/position.h"
#include "board/tables.h"
#include "eval/personality.h"
#include "learn/learn_file.h"
#include "search/think.h"
#include "shell/adjudicate.h"
#include "shell/clock.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/setup.h"

namespace kivo {

bool running = false;
bool think_requested = false;
bool read_next_line = true;
char line_buffer[256];
char command_word[32];
bool xboard_mode = false;
int game_end_flags = 0;

void scan_command_word() {
    std::size_t n = 0;
    const char* s = line_buffer;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    while (*s && !std::isspace(static_cast<unsigned char>(*s)) && n + 1 < sizeof command_word)
        command_word[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*s++)));
    command_word[n] = '\0';
}

void enter_xboard_mode() {
    xboard_mode = true;
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
}

namespace {

constexpr int detection_ms = 600;

// An interface announces itself with a first line "xboard" soon after it
// starts the engine. Every other line that arrives in time is dropped.
void detect_protocol() {
    const std::int64_t deadline = clock_ms() + detection_ms;
    for (;;) {
        const std::int64_t left = deadline - clock_ms();
        if (left <= 0 || !wait_for_line(static_cast<int>(left))) return;
        if (!read_line(line_buffer, sizeof line_buffer)) return;
        scan_command_word();
        if (std::strcmp(command_word, "xboard") == 0) {
            enter_xboard_mode();
            return;
        }
    }
}

}  // namespace

void start_up() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("Kivo 0.1\n");
    std::printf("a chess engine for xboard and the console\n");
    std::printf("type quit to leave\n");
    load_personality("kivo.per");  // its weights come before the tables built from them
    build_tables();
    make_keys();
    xboard_mode = false;
    detect_protocol();
    ply = 0;
    new_game();
    record_game_start();
    open_learn_file();
    running = true;
}

void main_loop() {
    while (running) {
        if (think_requested) think();
        command_pass();
        std::fflush(stdout);
    }
}

}  // namespace kivo
