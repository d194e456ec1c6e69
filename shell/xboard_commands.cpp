#include "shell/xboard_commands.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/state.h"
#include "engine/version.h"
#include "eval/pawns.h"
#include "eval/personality.h"
#include "learn/learn_file.h"
#include "shell/command_table.h"
#include "shell/command_text.h"
#include "shell/learn_commands.h"
#include "shell/session.h"
#include "shell/shell.h"

namespace kivo {

namespace {

void answer_ping(const char* token) { std::printf("pong %s\n", token); }

}  // namespace

void defer_ping() {
    if (shell.deferred_pings == shell_session::max_deferred_pings) return;
    first_word(command_args(), shell.deferred_ping[shell.deferred_pings++], sizeof shell.deferred_ping[0]);
}

void answer_deferred_pings() {
    for (int i = 0; i < shell.deferred_pings; ++i) answer_ping(shell.deferred_ping[i]);
    shell.deferred_pings = 0;
}

namespace {

// The settings an interface shows in its engine dialog: the learn-file
// switches, resigning, and every personality value.
constexpr char option_learning[] = "Learning";

constexpr char option_book[] = "Book";

constexpr char option_resign[] = "Resign";

bool cmd_protover() {
    read_number(shell.protocol_version);
    std::printf("feature analyze=1\n");
    std::printf("feature setboard=1\n");
    std::printf("feature ping=1\n");
    std::printf("feature myname=\"%s\"\n", engine_name);
    std::printf("feature colors=0\n");
    std::printf("feature memory=1\n");
    std::printf("feature sigint=0\n");
    std::printf("feature sigterm=0\n");
    std::printf("feature smp=1\n");
    std::printf("feature option=\"%s -check %d\"\n", option_learning, learn_file.learn_enabled ? 1 : 0);
    std::printf("feature option=\"%s -check %d\"\n", option_book, learn_file.book_enabled ? 1 : 0);
    std::printf("feature option=\"%s -check %d\"\n", option_resign, resign ? 1 : 0);
    // the usual range, widened to take in a value the file set outside it
    for (int i = 0; i < parameter_count(); ++i) {
        const parameter_info p = parameter_at(i);
        if (p.value == &resign) continue;
        std::printf("feature option=\"%s -spin %d %d %d\"\n", p.name, *p.value, std::min(p.min, *p.value),
                    std::max(p.max, *p.value));
    }
    std::printf("feature done=1\n");
    return false;
}

bool same_text_any_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// The parameter that an option name names (its readable name or its key,
// in any case); a null value when none does.
parameter_info named_parameter(const char* name) {
    for (int i = 0; i < parameter_count(); ++i) {
        const parameter_info p = parameter_at(i);
        if (same_text_any_case(p.key, name) || same_text_any_case(p.name, name)) return p;
    }
    return parameter_at(-1);
}

constexpr char option_usage[] = "option NAME=VALUE, such as option Resign=0";

// The console's option: the name must be known and the value a whole
// number; the answer says what is now set.
bool console_option(const char* name, const char* value) {
    const bool learning = same_text_any_case(name, option_learning), book = same_text_any_case(name, option_book);
    const bool resign_switch = same_text_any_case(name, option_resign);
    const parameter_info p = named_parameter(name);
    if (!learning && !book && !resign_switch && !p.value) {
        std::printf("Error (unknown option): %s\n", name);
        return false;
    }
    char text[48];
    first_word(value, text, sizeof text);
    int v = 0;
    if (!whole_number_in(text, v, INT_MIN, INT_MAX)) {
        text[0] ? bad_value("whole number", text, option_usage) : missing_value("value", option_usage);
        return false;
    }
    if (learning) {
        set_learning(v != 0);
        answer_switch("Learning", learn_file.learn_enabled);
    } else if (book) {
        set_book(v != 0);
        answer_switch("Book", learn_file.book_enabled);
    } else if (resign_switch) {
        resign = v != 0;
        std::printf("Resign: %s\n", on_off(resign));
    } else {
        set_parameter_value(name, v);
        clear_pawn_hash();  // it holds scores made with the old weights
        std::printf("%s (%s): %d\n", p.name, p.key, *p.value);
    }
    return true;
}

// option NAME=VALUE from the engine dialog, for this session; the
// learn-file switches are stored as their commands store them. A
// personality value is named by its readable name or its file key.
bool cmd_option() {
    const char* args = command_args();
    while (std::isspace(static_cast<unsigned char>(*args))) ++args;
    const char* eq = std::strchr(args, '=');
    if (!eq && !settings.xboard_mode) {
        missing_value("value", option_usage);
        return false;
    }
    if (!eq) return false;
    char name[64];
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(eq - args), sizeof name - 1);
    std::memcpy(name, args, n);
    name[n] = '\0';
    if (!settings.xboard_mode) {
        console_option(name, eq + 1);
        return false;
    }
    const int value = static_cast<int>(std::strtol(eq + 1, nullptr, 10));
    if (std::strcmp(name, option_learning) == 0) {
        set_learning(value != 0);
    } else if (std::strcmp(name, option_book) == 0) {
        set_book(value != 0);
    } else if (std::strcmp(name, option_resign) == 0) {
        resign = value != 0;
    } else if (set_parameter_value(name, value)) {
        clear_pawn_hash();  // it holds scores made with the old weights
    } else {
        std::printf("Error (unknown option): %s\n", name);
    }
    return false;
}

// Information from the interface that needs no answer, and a draw offer,
// declined by saying nothing.
bool cmd_noted() { return false; }

bool cmd_xboard() {
    settings.engine_mode = mode_black;
    enter_xboard_mode();
    std::printf("\n");
    return false;
}


const shell_command xboard_table[] = {
    {"protover", cmd_protover},
    {"option", cmd_option},
    {"ping", cmd_ping},
    {"xboard", cmd_xboard},
    {"draw", cmd_noted},
    {"accepted", cmd_noted},
    {"rejected", cmd_noted},
    {"random", cmd_noted},
    {"computer", cmd_noted},
    {"name", cmd_noted},
    {"rating", cmd_noted},
    {"ics", cmd_noted},
    {"white", cmd_noted},
    {"black", cmd_noted},
    {"egtpath", cmd_noted},
};

}  // namespace

bool cmd_ping() {
    char token[32];
    first_word(command_args(), token, sizeof token);
    answer_ping(token);
    return false;
}

const std::span<const shell_command> xboard_commands = xboard_table;

}  // namespace kivo
