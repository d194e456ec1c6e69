/*
 * Parses the session's current line and prints the shell's standard answers. The argument readers
 * start again from shell.line_buffer on each call and keep no place in it, so a command may call
 * them repeatedly. The command word itself comes from shell.command_word, which must have been
 * scanned from the same line first, because the error lines and the cut test use it.
 */
#include "shell/command_text.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/position.h"
#include "engine/state.h"
#include "notation/coordinates.h"
#include "shell/board_display.h"
#include "shell/session.h"

namespace kivo {

bool is_word(const char* word) { return std::strcmp(shell.command_word, word) == 0; }

// The skipped command word isn't counted by sscanf, so 1 means a number was read. Text after the
// digits is ignored: "sd 6x" gives 6, where console_number refuses it.
bool read_number(int& n) { return std::sscanf(shell.line_buffer, "%*s %d", &n) == 1; }

bool read_clamped(int& n, int lo, int hi) {
    if (!read_number(n)) return false;
    n = std::clamp(n, lo, hi);
    return true;
}

bool word_was_cut() {
    // Only a word that fills its buffer can have been cut, so the token is measured again in the
    // line. In a buffer of 8 bytes a token of 7 characters fits, and one of 8 gives 9 > 8.
    if (std::strlen(shell.command_word) + 1 < sizeof shell.command_word) return false;
    // The casts to unsigned char matter in these scans: a negative char passed to isspace is
    // undefined.
    const char* s = shell.line_buffer;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    std::size_t n = 0;
    while (s[n] && !std::isspace(static_cast<unsigned char>(s[n]))) ++n;
    return n + 1 > sizeof shell.command_word;
}

// Points into line_buffer, at the space after the word or at the terminator, so the result changes
// with the next line read.
const char* command_args() {
    const char* s = shell.line_buffer;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    while (*s && !std::isspace(static_cast<unsigned char>(*s))) ++s;
    return s;
}

void first_word(const char* args, char* out, std::size_t size) {
    while (std::isspace(static_cast<unsigned char>(*args))) ++args;
    std::size_t n = 0;
    // Keeps one byte for the terminator; size must be at least 1.
    while (args[n] && !std::isspace(static_cast<unsigned char>(args[n])) && n + 1 < size) {
        out[n] = args[n];
        ++n;
    }
    out[n] = '\0';
}

void unknown_command() { std::printf("Error (unknown command): %s\n", shell.command_word); }

void not_a_command() {
    if (settings.xboard_mode && move_shaped(shell.command_word))
        std::printf("Illegal move: %s\n", shell.command_word);
    else
        unknown_command();
}

[[gnu::format(printf, 1, 2)]] void console_answer(const char* format, ...) {
    if (settings.xboard_mode) return;
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

const char* on_off(bool on) { return on ? "on" : "off"; }

argument_words read_arguments() {
    argument_words a;
    const char* s = command_args();
    // Words beyond the fourth are left unread.
    for (; a.count < argument_words::most; ++a.count) {
        while (std::isspace(static_cast<unsigned char>(*s))) ++s;
        if (!*s) break;
        // Only the copy is cut, to 47 characters. The scan below passes the whole word in the
        // line, so its tail doesn't become the next argument.
        first_word(s, a.word[a.count], sizeof a.word[0]);
        while (*s && !std::isspace(static_cast<unsigned char>(*s))) ++s;
    }
    return a;
}

bool whole_number(const char* text, long long& v) {
    const char* s = text;
    // "+5" and "-3" pass; an empty text, a lone sign and "5x" fail and leave v as it was.
    if (*s == '+' || *s == '-') ++s;
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    while (std::isdigit(static_cast<unsigned char>(*s))) ++s;
    if (*s) return false;
    v = std::strtoll(text, nullptr, 10);  // saturates at the long long limits
    return true;
}

bool whole_number_in(const char* text, int& n, long long lo, long long hi) {
    long long v = 0;
    if (!whole_number(text, v)) return false;
    // Clamped while still a long long, so a huge number ends at hi instead of wrapping in the
    // conversion; lo and hi must themselves fit an int.
    n = static_cast<int>(std::clamp(v, lo, hi));
    return true;
}

bool decimal_seconds(const char* text, std::int64_t& ms, int max_seconds) {
    const char* s = text;
    while (std::isdigit(static_cast<unsigned char>(*s))) ++s;
    if (*s == '.') ++s;
    while (std::isdigit(static_cast<unsigned char>(*s))) ++s;
    // Refuses trailing text, an empty word and a lone "."; "5." passes.
    if (*s || s == text || (s == text + 1 && *text == '.')) return false;
    // Held to the maximum before the multiplication, which keeps the product in range. Adding 0.5
    // rounds to the nearest millisecond: 1.2346 seconds give 1235.
    const double seconds = std::min(std::strtod(text, nullptr), static_cast<double>(max_seconds));
    ms = static_cast<std::int64_t>(seconds * 1000 + 0.5);
    return true;
}

void missing_value(const char* value, const char* usage) {
    std::printf("Error (no %s; type %s): %s\n", value, usage, shell.command_word);
}

void bad_value(const char* value, const char* text, const char* usage) {
    std::printf("Error (\"%s\" is no %s; type %s): %s\n", text, value, usage, shell.command_word);
}

bool console_number(int& n, long long lo, long long hi, const char* value, const char* usage) {
    // Only the first word is judged; n changes only when the result is true.
    const argument_words a = read_arguments();
    if (a.count == 0) {
        missing_value(value, usage);
        return false;
    }
    if (!whole_number_in(a.word[0], n, lo, hi)) {
        bad_value(value, a.word[0], usage);
        return false;
    }
    return true;
}

void game_over_line() {
    std::printf("The game is over: type new for a new game, setboard FEN for a position, "
                "undo or remove to take moves back\n");
}

void no_position_line() {
    std::printf("No position is set up: type new for a new game or setboard FEN for a position\n");
}

void print_prompt() {
    print_board();
    // Two plies share a number: with a base of 2, plies 0 and 1 show 1 and ply 2 shows 2.
    std::printf("%s<%d>", worker.white_to_move ? "White" : "Black", (worker.ply + board_setup.move_number_base) / 2);
}

}  // namespace kivo
