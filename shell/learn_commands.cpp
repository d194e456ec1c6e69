/*
 * Carries out the commands on the learn file and the book: the switches for learning and book use,
 * merging a PGN file, and printing a record or the book's view. The handlers in the table fetch
 * the rest of the line and hand it to functions that parse it themselves. The settings live in
 * learn_file, and the switches answer with the value read back from there after the change. No
 * command here asks the engine to think, so the handlers all return false.
 */
#include "shell/learn_commands.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/state.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "shell/book_view.h"
#include "shell/command_table.h"
#include "shell/command_text.h"

namespace kivo {

namespace {

// Turns what a merge reports into printed lines. It holds no state, so one shared object is
// enough.
class console_report final : public merge_report {
public:
    void refused() override { std::printf("Error (merge only at the start of a game): merge\n"); }
    void game(int number, int plies) override { std::printf("Game = %d  Ply = %d\n", number, plies); }
    void skipped() override { std::printf("Not learning\n"); }
    void learned_up_to(int ply, const char* held, const char* played) override {
        std::printf("Learned up to ply %d: the tree holds %s where the game plays %s\n", ply, held, played);
    }
    void merged(const char* file_name, const merge_summary& s) override {
        std::printf("Merged %s: %d games read, %d learned, %d skipped", file_name, s.games, s.learned, s.skipped);
        // The first skipped game and its reason are read just when a game was skipped.
        if (s.skipped > 0) std::printf(" (first skipped: game %d, %s)", s.first_skipped, s.first_why);
        std::printf("\n");
    }
};

}  // namespace

merge_report& console_merge_report() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static console_report report;
    return report;
}

void print_learn_record(std::int32_t n) {
    learn_rec r;
    if (!read_learn_rec(n, r)) {
        std::printf("Error (no record %d in the learn file): pr\n", n);
        return;
    }
    std::printf("Record %d sib %d chd %d fs %d ts %d t %d f %d d %d s %d score %d w %d l %d d %d\n", n, r.sibling,
                r.child, static_cast<std::int8_t>(r.move.from), static_cast<std::int8_t>(r.move.to),
                static_cast<std::int8_t>(r.move.type), r.move.flags, r.depth, r.mark, r.score, r.white_wins,
                r.black_wins, r.draws);
}

void command_pr(const char* args) {
    char* end = nullptr;
    const long n = std::strtol(args, &end, 10);
    // No digits leave end at args. The range is tested before the cast, which could otherwise turn
    // a number like 4294967297 into record 1.
    if (end == args || n < INT32_MIN || n > INT32_MAX) {
        std::printf("Error (no record number): pr\n");
        return;
    }
    print_learn_record(static_cast<std::int32_t>(n));
}

void command_merge(const char* args) {
    char name[max_token_length + 1];
    int length = 0;
    // The 79 must not exceed max_token_length, as sscanf adds a null after the name. %n stores how
    // far it read, leading blanks included, and is not counted in the result.
    if (std::sscanf(args, " %79s%n", name, &length) != 1) {
        std::printf("Error (no file name): merge\n");
        return;
    }
    const char after = args[length];
    // A name of 80 or more characters stops in its middle, so the next character is no blank; it
    // is refused here rather than opened under a shortened name.
    if (after != '\0' && after != ' ' && after != '\t' && after != '\n' && after != '\r') {
        std::printf("Error (file name too long): merge\n");
        return;
    }
    const merge_status status = merge_pgn(name, console_merge_report());
    if (status == merge_status::cannot_open) std::printf("Error (cannot open): %s\n", name);
    // Ends the effect of an earlier book N, also when the file could not be opened; a refused
    // merge leaves the value alone.
    if (status != merge_status::refused) learn_file.book_enabled = learn_file.saved_book_enabled;
}

void answer_switch(const char* what, int on) {
    console_answer("%s: %s%s\n", what, on_off(on != 0), learn_file.fd < 0 ? " (no learn file)" : "");
}

namespace {

// book N sets the book value until the next merge; book alone asks for it.
bool cmd_book() {
    // At the console a value such as 3 is turned away before command_book sees it; book without a
    // value passes.
    if (!settings.xboard_mode) {
        const argument_words a = read_arguments();
        int n = 0;
        if (a.count > 0 && (!whole_number_in(a.word[0], n, INT_MIN, INT_MAX) || n < 0 || n > 2)) {
            bad_value("book value", a.word[0], "book 0, 1 or 2 (0 off, 1 on, 2 on and marking the winner's moves)");
            return false;
        }
    }
    command_book(command_args());
    // Printed after the command, so it shows the new value, or the present one for book alone.
    console_answer("Book: %d (0 off, 1 on, 2 on and marking the winner's moves)\n", learn_file.book_enabled);
    return false;
}

bool cmd_learn_on() {
    set_learning(1);
    answer_switch("Learning", learn_file.learn_enabled);
    return false;
}

bool cmd_learn_off() {
    set_learning(0);
    answer_switch("Learning", learn_file.learn_enabled);
    return false;
}

bool cmd_book_on() {
    set_book(1);
    answer_switch("Book", learn_file.book_enabled);
    return false;
}

bool cmd_book_off() {
    set_book(0);
    answer_switch("Book", learn_file.book_enabled);
    return false;
}

bool cmd_merge() {
    command_merge(command_args());
    return false;
}

bool cmd_bookview() {
    command_bookview();
    return false;
}

bool cmd_pr() {
    command_pr(command_args());
    return false;
}


// The longer words from help, such as dolearn and donotuselearn, share the handlers of learn_on
// and book_off and their like.
const shell_command learn_file_table[] = {
    {"book", cmd_book},
    {"learn_on", cmd_learn_on},
    {"learn_off", cmd_learn_off},
    {"book_on", cmd_book_on},
    {"book_off", cmd_book_off},
    {"merge", cmd_merge},
    {"pr", cmd_pr},
    {"bookview", cmd_bookview},
    {"dolearn", cmd_learn_on},
    {"donotlearn", cmd_learn_off},
    {"douselearn", cmd_book_on},
    {"donotuselearn", cmd_book_off},
};

}  // namespace

const std::span<const shell_command> learn_file_commands = learn_file_table;

}  // namespace kivo
