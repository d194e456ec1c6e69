// The console's own commands: help, the clock the console keeps (clock),
// the switch to xboard mode and back (xb), and the hand-over to the UCI
// front end (uci).
#include <cstdio>

#include "engine/state.h"
#include "engine/time_control.h"
#include "shell/command_table.h"
#include "shell/session.h"
#include "shell/shell.h"

namespace kivo {

namespace {

// Prints the two lists one after the other, in the same way in console and xboard mode. The text
// is fixed, so a command added to one of the tables shows up here when a line is written for it by
// hand.
bool cmd_help() {
    static const char* const lines[] = {
        "go, computer plays side to move\n",
        "force or off, to enter moves\n",
        "undo [u], takes a move back\n",
        "st n, computer searchs about n seconds\n",
        "sd n, computer searchs to depth n\n",
        "analyze [a], computer searchs indefinatly\n",
        "search [s], computer searches but does not move\n",
        "rb n, computer resigns if scoore falls below n; default:[-12]\n",
        "pr n, print learn record n;\n",
        "new, computer starts a new game\n",
        "exit or quit, to terminate the program\n",
        "donotlearn, Kivo will not learn\n",
        "donotuselearn, Kivo will not use that, which she has learned\n",
        "dolearn, Kivo will learn\n",
        "douselearn, Kivo will use that, which she has learned\n",
        "enter moves like this e2e4, e7e8n or for castleing e1g1\n",
    };
    // fputs adds no line end, so the strings bring their own, and it takes a percent sign in them
    // as plain text, which printf would not.
    for (const char* line : lines) std::fputs(line, stdout);
    // the other commands, each line its names (and arguments) before ": "
    static const char* const more[] = {
        "More commands:\n",
        "help [h]: this list\n",
        "?: computer moves now; at the console, when it is not thinking, force mode\n",
        ".: in xboard mode while the computer thinks, a status line (stat01)\n",
        "level m b i: a clock of m moves (0: all) in b minutes or min:sec, i seconds added a move; the console "
        "keeps both sides' clocks\n",
        "time n, otim n: the computer's and the opponent's clock in centiseconds; at the console they replace "
        "its own clock\n",
        "clock: at the console, both sides' time left under level or st (also shown after each computer move)\n",
        "hard, easy: computer thinks on the opponent's time, or does not\n",
        "post, nopost: thinking lines shown or not (in xboard mode none until post)\n",
        "remove [r]: takes two moves back, one of each side\n",
        "playother: computer plays the side not to move\n",
        "setboard fen: sets up the position of a FEN\n",
        "result r: the game ended with r (1-0, 0-1 or 1/2-1/2); learned when learning is on\n",
        "hint: the move the computer expects here\n",
        "bk: the learned moves of this position\n",
        "bookview: the learned moves here, the book's choice and what the search preloads\n",
        "book [n]: shows the book value; n sets it for this session until the next merge (0 off, 1 on, 2 on and "
        "marking the winner's moves)\n",
        "book_on, book_off: use what was learned, or not (as douselearn, donotuselearn)\n",
        "learn_on, learn_off: learn, or not (as dolearn, donotlearn)\n",
        "merge file: learns the games of a PGN file\n",
        "threads n, cores n: search with n threads, at most the machine's cores\n",
        "memory n: the hash tables within n megabytes\n",
        "option name=value: sets a setting that protover lists\n",
        "ping n: answers pong n\n",
        "protover n: lists the features for an xboard interface\n",
        "xboard: talks to an xboard interface from now on (no board, no prompts)\n",
        "xb: switches between the console and xboard mode\n",
        "uci: talks the UCI protocol from now on\n",
        "accepted, rejected, computer, name, rating, ics, random, white, black, egtpath, draw: an interface's "
        "information, no answer (a draw offer is declined)\n",
        "a console game is learned when it ends by mate, stalemate or a draw the engine announces; result 1-0 "
        "(or 0-1, 1/2-1/2) learns a game ended otherwise\n",
    };
    for (const char* line : more) std::fputs(line, stdout);
    // False lets the pass go on with the next input line; a command returns true when the pass has
    // to end, as cmd_uci does below.
    return false;
}

// Both sides' time left under the clock the console keeps.
bool cmd_clock() {
    // The order of the tests decides which clock is shown. The clock kept here comes first, but
    // not in xboard mode, where the interface's times count even if a level was set at the console
    // before. Without a clock in use the answer is the depth limit. The else-if tests use_clock
    // alone; c is just a short name for the game clock. Its times are in milliseconds and the
    // tenths are cut: 75340 gives 75 and 340 / 100 = 3, shown as 75.3 s.
    if (!settings.xboard_mode && shell.console_clock.kept())
        print_console_clock();
    else if (const game_clock& c = shell.game_clock; shell.use_clock)
        std::printf("Clock: as time and otim gave it, Kivo %d.%d s, the opponent %lld.%d s\n", c.time_left / 1000,
                    c.time_left % 1000 / 100, static_cast<long long>(c.opponent_time_ms / 1000),
                    static_cast<int>(c.opponent_time_ms % 1000 / 100));
    else
        std::printf("Clock: none (type level MOVES BASE INC or st N for one; without, Kivo searches to depth %d)\n",
                    shell.depth_limit);
    return false;
}

// One word serves both directions: the present mode picks the switch, so a second xb goes back.
// The pass is not ended by it, and lines that follow are read on.
bool cmd_xb() {
    if (settings.xboard_mode)
        leave_xboard_mode();
    else
        enter_xboard_mode();
    return false;
}

// uci at the console: the UCI front end takes over from here.
bool cmd_uci() {
    // cmd_quit clears running too, so this flag is what tells a hand-over to UCI from the end of
    // the program. Unlike cmd_quit, this command does not close the learn file.
    shell.uci_requested = true;
    shell.running = false;
    // Ends the pass, so that no further line is taken as a console command after the hand-over was
    // asked for.
    return true;
}


// Pairs a typed word with its handler; two words may share one, as help and h do. Handlers get no
// arguments: one that needs the rest of the line fetches it itself, as the learn commands do with
// command_args.
const shell_command console_table[] = {
    {"help", cmd_help},
    {"h", cmd_help},
    {"clock", cmd_clock},
    {"xb", cmd_xb},
    {"uci", cmd_uci},
};

}  // namespace

// The table itself stays private to this file and is reached through this span. The span takes its
// length from the array, so a new row needs no count changed, and the array is static, so the span
// stays valid for the whole run.
const std::span<const shell_command> console_commands = console_table;

}  // namespace kivo
