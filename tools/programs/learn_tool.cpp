// kivo-learn: the learned tree in the user's hands. Subcommands:
//   check FILE                     walk the tree and report any damage
//   show FILE [MOVES...]           the moves learned after the moves given
//   stats FILE                     counts, switches and game lengths
//   export FILE OUT.bin [--max-ply N] [--min-games N]   a Polyglot book
//   export FILE OUT.pgn [--max-ply N]                   one PGN game with variations
//   merge A.dat B.dat OUT.dat      one tree from two
//   repair-mates FILE [OUT.dat]    mate scores an older Kivo wrapped to the wrong sign, repaired
//   serve [FILE] [--port N] [--host ADDR]               the tree in a browser
//   html FILE -o OUT.html [--plies N] [--min-games G]   the same page as a file
// The learn files given are only read; export and merge write their
// output, repair-mates its output or (without one) the file itself, after
// a backup.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/tables.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "notation/position_text.h"
#include "notation/san.h"
#include "platform/file.h"
#include "search/game_start.h"
#include "tools/programs/arguments.h"
#include "tools/programs/explorer/explorer_commands.h"
#include "tools/programs/learn_check_report.h"
#include "tree/learn_walk.h"
#include "tree/polyglot.h"
#include "tree/tree_export.h"
#include "tree/tree_merge.h"
#include "tree/tree_report.h"
#include "tree/wrapped_scores.h"

namespace {

using namespace kivo;

// The explorer's commands have their own text in explorer_usage, so both places that show the
// usage print the two strings one after the other.
constexpr char usage[] =
    "usage: kivo-learn check FILE\n"
    "       kivo-learn show FILE [MOVES...]\n"
    "       kivo-learn stats FILE\n"
    "       kivo-learn export FILE OUT.bin [--max-ply N] [--min-games N]\n"
    "       kivo-learn export FILE OUT.pgn [--max-ply N]\n"
    "       kivo-learn merge A.dat B.dat OUT.dat\n"
    "       kivo-learn repair-mates FILE [OUT.dat]\n";

// With a null reason only the usage is printed. The value returned is the exit status for bad
// arguments, so callers can return this call directly.
int usage_error(const char* why) {
    if (why) std::fprintf(stderr, "kivo-learn: %s\n", why);
    std::fputs(usage, stderr);
    std::fputs(explorer_usage, stderr);
    return 2;
}

// Opens the learn file read-only and checks that its tree walks clean, so
// that the reports below follow only sound links. False with a message.
bool open_clean(const char* path) {
    // The learn file is one shared object, so one left open is closed before its descriptor is
    // overwritten.
    close_learn_file();
    learn_file.fd = file_open(path, false);
    if (learn_file.fd < 0) {
        std::perror(path);
        return false;
    }
    // The board is set to the start of a game here, and command_show relies on that when it plays
    // its moves from this position.
    start_new_game();
    const learn_walk_result r = walk_learn_tree();
    if (!r.clean) {
        std::fprintf(stderr, "%s: the tree is damaged at record %d: %s (kivo-learn check %s shows where)\n", path,
                     r.fault_record, r.fault, path);
        // A failed open leaves nothing open, so callers return at once and close the file only
        // after a success.
        close_learn_file();
        return false;
    }
    return true;
}

// A count argument: a whole number from low to a million.
bool parse_count(const char* text, int low, int& out) { return parse_number(text, low, 1000000, out); }

const char* on_off(bool on) { return on ? "on" : "off"; }

// Plays the given moves on the board, then lists what the tree holds for the position reached. A
// position without learned moves is a normal answer with status 0; an illegal move gives 2 and a
// file that cannot be used gives 1.
int command_show(const char* path, int argc, char** argv) {
    if (!open_clean(path)) return 1;
    for (int i = 0; i < argc; ++i) {
        // The text is read against the current position, so each move has to be made before the
        // next is parsed.
        const move_bytes m = parse_move_text(argv[i]);
        if (m.type == t_empty) {
            std::fprintf(stderr, "kivo-learn: %s is not a legal move after", argv[i]);
            // Names the moves already played, so that the position meant is clear: for "e2e4 e2e4"
            // the message says that e2e4 is not a legal move after e2e4.
            for (int k = 0; k < i; ++k) std::fprintf(stderr, " %s", argv[k]);
            std::fprintf(stderr, "%s\n", i == 0 ? " the start" : "");
            close_learn_file();
            return 2;
        }
        make_move(m);
    }
    std::printf("Position: %s\n", position_fen().c_str());
    bool found = false;
    double none_share = 0;
    // The call also fills found and none_share. The share is used only below the table, in the
    // closing sentence about the book.
    const std::vector<learned_move> moves = learned_moves_here(found, none_share);
    learn_rec h;
    // Record 0 is the file's header, read here for the book switch that the last sentence reports.
    read_learn_rec(0, h);
    if (!found || moves.empty()) {
        std::printf("No learned moves in this position.\n");
        close_learn_file();
        return 0;
    }
    std::printf("%-8s %-6s %6s %5s %7s %7s %7s %4s %6s\n", "move", "coord", "score", "depth", "won", "drawn", "lost",
                "mark", "book");
    for (const learned_move& m : moves) {
        std::printf("%-8s %-6s %6d %5d %7lld %7lld %7lld %4d %6s\n", m.san.empty() ? "-" : m.san.c_str(),
                    m.coordinates.c_str(), m.rec.score, m.rec.depth, static_cast<long long>(m.won),
                    static_cast<long long>(m.drawn), static_cast<long long>(m.lost), m.rec.mark,
                    book_share_text(m).c_str());
    }
    // The side to move is taken after the given moves were made, so the legend speaks for the side
    // whose moves are listed.
    std::fputs(learned_moves_legend(worker.white_to_move != 0).c_str(), stdout);
    std::fputs(book_share_sentence(none_share, header_book_off(h) != 0).c_str(), stdout);
    close_learn_file();
    return 0;
}

// Prints the tree's totals and a bar chart of game lengths, scaled to the fullest bin and leaving
// out empty ones.
int command_stats(const char* path) {
    if (!open_clean(path)) return 1;
    const learn_tree_stats s = learn_tree_statistics();
    std::printf("%s: %lld bytes, %d records (%d handed out, %d free)\n", path, static_cast<long long>(s.file_bytes),
                s.records, s.handed_out, s.free_records);
    std::printf("nodes %d, marked %d, depth %d, games %lld\n", s.nodes, s.marked, s.depth,
                static_cast<long long>(s.games));
    std::printf("learning %s, book %s\n", on_off(s.learning_on), on_off(s.book_on));
    std::int64_t most = 0;
    for (std::int64_t n : s.by_length) most = std::max(most, n);
    std::printf("games by length in the tree (plies):\n");
    for (int i = 0; i < length_bins; ++i) {
        if (s.by_length[i] == 0) continue;
        // Bars are at most 50 marks long and rounded up, so that a bin with even one game shows a
        // mark. With most at 200, a count of 1 gives (50 + 199) / 200 = 1 mark, 100 gives 25 and
        // 200 gives 50.
        const int bar = most > 0 ? static_cast<int>((s.by_length[i] * 50 + most - 1) / most) : 0;
        // Bins count from ply 1: bin 0 covers 1 to length_bin_plies, and the next starts one ply
        // after that.
        std::printf("  %3d-%-3d %9lld %s\n", i * length_bin_plies + 1, (i + 1) * length_bin_plies,
                    static_cast<long long>(s.by_length[i]), std::string(static_cast<std::size_t>(bar), '#').c_str());
    }
    close_learn_file();
    return 0;
}

// The length is compared first because s.size() - n is unsigned and would wrap for a string
// shorter than the tail.
bool ends_with(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The ending of the output name chooses the format. All arguments are checked before the learn
// file is opened, and the tree is checked before the output is touched, so a usage error or a
// damaged tree leaves an existing output as it was.
int command_export(int argc, char** argv) {
    if (argc < 2) return usage_error("export needs a learn file and an output file");
    const std::string out = argv[1];
    const bool book = ends_with(out, ".bin");
    if (!book && !ends_with(out, ".pgn")) return usage_error("the output of export ends in .bin or .pgn");
    int max_ply = max_learned_plies, min_games = 1;
    for (int i = 2; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        // An option counts only when its value is present and parses within range; the value is
        // then skipped by the extra step of i. Anything else falls through to the usage error.
        if (std::strcmp(argv[i], "--max-ply") == 0 && has_value && parse_count(argv[i + 1], 0, max_ply)) {
            // Only a book takes --min-games; for a .pgn output it is refused like an unknown
            // option.
            ++i;
        } else if (book && std::strcmp(argv[i], "--min-games") == 0 && has_value &&
                   parse_count(argv[i + 1], 1, min_games)) {
            ++i;
        } else {
            // The joined text is a temporary that lives until the whole call has returned, so
            // passing its c_str() is valid.
            return usage_error((std::string("unknown or incomplete option ") + argv[i]).c_str());
        }
    }
    if (!open_clean(argv[0])) return 1;
    int status = 0;
    if (book) {
        const std::vector<polyglot_entry> entries = learned_book_entries(max_ply, min_games);
        if (write_polyglot_book(out.c_str(), entries)) {
            std::printf("%s: %zu entries\n", out.c_str(), entries.size());
        } else {
            std::perror(out.c_str());
            status = 1;
        }
    } else {
        std::FILE* f = std::fopen(out.c_str(), "wb");
        // A count of -1 stands for an output that could not be opened, so that failure and a
        // failed write share the branch below.
        const std::int64_t moves = f ? write_learned_pgn(f, max_ply) : -1;
        // Closing flushes what is still buffered, so an error such as a full disk may appear only
        // here and has to count as a failed export.
        if (f && std::fclose(f) != 0) status = 1;
        if (moves < 0 || status) {
            std::perror(out.c_str());
            status = 1;
        } else {
            std::printf("%s: %lld moves\n", out.c_str(), static_cast<long long>(moves));
        }
    }
    close_learn_file();
    return status;
}

// Expects exactly three names, two inputs and the output, which main ensures by its argument
// count. After a merge the output is checked like any learn file, and that check's result becomes
// the exit status, so a merge that succeeded can still end with a status other than 0.
int command_merge(char** argv) {
    start_new_game();
    const tree_merge_result r = merge_learn_trees(argv[0], argv[1], argv[2]);
    if (!r.ok) {
        std::fprintf(stderr, "kivo-learn: merge: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("merged: %lld nodes of %s joined, %lld added\n", static_cast<long long>(r.joined), argv[1],
                static_cast<long long>(r.added));
    return report_learn_check(argv[2]);
}

// A null out means that the file is repaired in place; otherwise the result goes to out. Either
// way the file holding the result is checked at the end and decides the exit status.
int command_repair_mates(const char* path, const char* out) {
    start_new_game();
    const wrapped_repair_result r = repair_wrapped_scores(path, out);
    if (!r.ok) {
        std::fprintf(stderr, "kivo-learn: repair-mates: %s\n", r.error.c_str());
        return 1;
    }
    const char* result = out ? out : path;
    if (r.repaired.empty()) {
        std::printf("no wrapped mate scores: %s is unchanged%s\n", path, out ? (std::string(", copied to ") + out).c_str() : "");
    } else {
        // The record kept in the list still has its old score and the repair is shown as its
        // negation: an old score of 900 is printed as "900 -> -900".
        for (const wrapped_score& w : r.repaired)
            std::printf("record %d, ply %zu, %s: score %d -> %d\n", w.record, w.line.size(),
                        line_text({w.line.back()}, 1).c_str(), w.rec.score, -w.rec.score);
        // Without a backup both last arguments are empty strings, and the sentence ends after the
        // file name.
        std::printf("repaired %zu record%s in %s%s%s\n", r.repaired.size(), r.repaired.size() == 1 ? "" : "s", result,
                    r.backup.empty() ? "" : "; the file as it was is kept as ", r.backup.c_str());
    }
    return report_learn_check(result);
}

}  // namespace

// The tables and keys are built before any command runs, since the commands work on the board.
// Commands with a fixed form are matched together with their argument count, so a wrong count
// reaches the usage error at the end; export, serve and html receive whatever follows their name
// and judge it themselves.
int main(int argc, char** argv) {
    if (argc < 2) return usage_error(nullptr);
    build_tables();
    make_keys();
    const std::string command = argv[1];
    if (command == "check" && argc == 3) return report_learn_check(argv[2]);
    // The moves start at argv[3] and there may be none, in which case the starting position is
    // shown.
    if (command == "show" && argc >= 3) return command_show(argv[2], argc - 3, argv + 3);
    if (command == "stats" && argc == 3) return command_stats(argv[2]);
    if (command == "export") return command_export(argc - 2, argv + 2);
    if (command == "merge" && argc == 5) return command_merge(argv + 2);
    if (command == "repair-mates" && (argc == 3 || argc == 4)) return command_repair_mates(argv[2], argc == 4 ? argv[3] : nullptr);
    if (command == "serve") return command_serve(argc - 2, argv + 2);
    if (command == "html") return command_html(argc - 2, argv + 2);
    // Help that was asked for goes to the standard output with status 0, unlike the same text
    // after an error.
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(usage, stdout);
        std::fputs(explorer_usage, stdout);
        return 0;
    }
    return usage_error(("unknown command or wrong arguments: " + command).c_str());
}
