// The words of a command line as the commands read them (the command word,
// its arguments, whole numbers and seconds), and the lines the shell
// answers with when a command cannot be run: an unknown command, a missing
// or wrong value, the end of the game, no position, and the console's
// prompt.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo {

// Ranges of the numbers that commands multiply, so that no product
// overflows: st up to about eleven days, time (centiseconds) likewise, rb
// within the score range.
constexpr int max_st_seconds = 1'000'000;
constexpr int max_time_centis = 100'000'000;
constexpr int max_rb_pawns = 400;

// The command word is `word`.
bool is_word(const char* word);

// The number after the command word; false (and n untouched) if none.
bool read_number(int& n);
// read_number held to lo..hi.
bool read_clamped(int& n, int lo, int hi);

// A first token longer than command_word holds is neither a move nor a
// command (the move entry would read a cut token as a move).
bool word_was_cut();

// The text after the command word.
const char* command_args();

// The first word of args, cut to fit a buffer of `size` bytes.
void first_word(const char* args, char* out, std::size_t size);

// "Error (unknown command): WORD".
void unknown_command();
// The answer to a line that names no command: a move-shaped word in
// xboard mode is an illegal move, so that the interface takes it back.
void not_a_command();

// A console command that sets something answers with what is now set; an
// xboard interface gets no such line (it could read it as a command or a
// move).
[[gnu::format(printf, 1, 2)]] void console_answer(const char* format, ...);
const char* on_off(bool on);

// The words after the command word, each cut to fit.
struct argument_words {
    static constexpr int most = 4;
    char word[most][48] = {};
    int count = 0;
};
argument_words read_arguments();

// A whole number: an optional sign and digits, nothing else; held to the
// range of a long long's digits that are read.
bool whole_number(const char* text, long long& v);
// whole_number held to lo..hi.
bool whole_number_in(const char* text, int& n, long long lo, long long hi);
// Seconds with an optional fraction ("5", "0.5", ".5"), in milliseconds
// held to max_seconds.
bool decimal_seconds(const char* text, std::int64_t& ms, int max_seconds);

// "Error (no depth; type sd N, such as sd 6): sd": a value the command
// needs is missing. Nothing changes.
void missing_value(const char* value, const char* usage);
// "Error ("x" is no depth; type sd N, such as sd 6): sd": the value given
// is none the command takes. Nothing changes.
void bad_value(const char* value, const char* text, const char* usage);
// The console's number argument: true with n when the first word is a
// whole number (held to lo..hi); otherwise the error line, false.
bool console_number(int& n, long long lo, long long hi, const char* value, const char* usage);

// After a game's end the console says so and what to type next.
void game_over_line();
// An empty board was set up: the console says what to type.
void no_position_line();

// The console's prompt: the board, then "White<N>" or "Black<N>".
void print_prompt();

}  // namespace kivo
