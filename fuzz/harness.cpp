#include "fuzz/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/tables.h"
#include "eval/personality.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "learn/pgn_merge.h"
#include "movegen/generate.h"
#include "search/root.h"
#include "search/table_size.h"
#include "search/think.h"
#include "shell/adjudicate.h"
#include "shell/commands.h"
#include "platform/input.h"
#include "shell/setup.h"
#include "shell/shell.h"

namespace kivo {

namespace {

// Deepest iteration a search started by the input may run: with the whole
// input waiting in a pipe every search is stopped by the first poll of the
// input anyway; this bounds the ones that end before it.
constexpr int harness_depth_limit = 5;

std::string scratch_dir;

void empty_directory(const char* path) {
    DIR* d = opendir(path);
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

void remove_scratch_dir() {
    empty_directory(scratch_dir.c_str());
    rmdir(scratch_dir.c_str());
}

const char* scratch() {
    if (scratch_dir.empty()) {
        char pattern[] = "/tmp/kivo-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        scratch_dir = pattern;
        std::atexit(remove_scratch_dir);
    }
    return scratch_dir.c_str();
}

// One run: the working directory is the emptied scratch directory and
// standard output goes to /dev/null; everything is put back at the end.
class run_scope {
public:
    run_scope() {
        std::fflush(stdout);
        home_ = open(".", O_RDONLY | O_DIRECTORY);
        if (home_ < 0 || chdir(scratch()) != 0) std::abort();
        empty_directory(".");
        saved_stdout_ = dup(1);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (saved_stdout_ < 0 || null_fd < 0 || dup2(null_fd, 1) < 0) std::abort();
        close(null_fd);
        sigaction(SIGINT, nullptr, &saved_sigint_);
    }
    ~run_scope() {
        close_learn_file();
        reset_input(0);
        sigaction(SIGINT, &saved_sigint_, nullptr);  // the xboard command ignores it
        std::fflush(stdout);
        dup2(saved_stdout_, 1);
        close(saved_stdout_);
        empty_directory(".");
        if (fchdir(home_) != 0) std::abort();
        close(home_);
    }
    run_scope(const run_scope&) = delete;
    run_scope& operator=(const run_scope&) = delete;

private:
    int home_ = -1;
    int saved_stdout_ = -1;
    struct sigaction saved_sigint_ {};
};

void write_file(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// The input as the read end of a pipe whose write end is closed, so that
// once it is read the end of input is seen (and stops any search).
int input_pipe(const std::uint8_t* data, std::size_t size) {
    int p[2];
    if (pipe(p) != 0) std::abort();
    fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
    const int capacity = fcntl(p[1], F_GETPIPE_SZ);
    std::size_t left = std::min(size, static_cast<std::size_t>(capacity > 0 ? capacity : 4096));
    while (left > 0) {
        const ssize_t n = write(p[1], data, left);
        if (n <= 0) break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    close(p[1]);
    return p[0];
}

// A line whose first word is "." asks for a status report and does not
// stop a search, so each one lets a ponder search (which has no depth
// bound here) run on to the next poll. Only the first few of them are
// kept.
constexpr int kept_status_lines = 4;

std::string with_few_status_lines(const std::uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve(size);
    int seen = 0;
    for (std::size_t start = 0; start < size;) {
        const void* nl = std::memchr(data + start, '\n', size - start);
        const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nl) - data) + 1 : size;
        std::size_t w = start;
        while (w < end && std::isspace(data[w])) ++w;
        const bool status = w < end && data[w] == '.' && (w + 1 == end || data[w + 1] == 0 || std::isspace(data[w + 1]));
        if (!status || ++seen <= kept_status_lines) out.append(reinterpret_cast<const char*>(data + start), end - start);
        start = end;
    }
    return out;
}

// The personality values as they were, put back when the run ends (a
// kivo.per or an option command changes them).
class saved_parameters {
public:
    saved_parameters() {
        for (int i = 0; i < parameter_count(); ++i) values_.push_back(*parameter_at(i).value);
    }
    ~saved_parameters() {
        for (int i = 0; i < parameter_count(); ++i) *parameter_at(i).value = values_[i];
    }
    saved_parameters(const saved_parameters&) = delete;
    saved_parameters& operator=(const saved_parameters&) = delete;

private:
    std::vector<int> values_;
};

// The shell as start-up leaves it, at the start of a new game.
void reset_shell() {
    running = false;
    think_requested = false;
    read_next_line = true;
    line_buffer[0] = command_word[0] = '\0';
    xboard_mode = false;
    line_read_ahead = false;
    use_clock = false;
    show_thinking = true;
    sd_depth = 0;
    fixed_move_time = false;
    no_position = false;
    // a memory command of an earlier run resized the tables
    if (hash_table_megabytes() != default_table_megabytes) size_hash_tables(default_table_megabytes);
    saved_depth_limit = 12;
    saved_use_clock = false;
    time_left = moves_per_control = base_time = time_increment = 0;
    opponent_time = protocol_version = 0;
    mate_score_seen = 0;
    book_draw = std::rand;
    result_white_won = result_black_won = result_draw = 0;
    new_game();
    record_game_start();
    clear_search_result(ply_stack[0]);
}

void bound_searches() {
    depth_limit = std::min(depth_limit, harness_depth_limit);
    saved_depth_limit = std::min(saved_depth_limit, harness_depth_limit);
}

// Plays the move from `from` to `to` if the side to move has it and it is
// legal (listed at the start of the move area, as the shell lists them).
bool play(int from, int to) {
    generate_targets();
    expand_targets(move_area);
    for (const move_rec* m = move_area; m < (cur_ply + 1)->list_start; ++m) {
        if (m->from != from || m->to != to) continue;
        make_move(*m);
        if (generate_targets() != king_capturable) return true;
        take_back();
        return false;
    }
    return false;
}

void take_back_to_start() {
    while (ply > 0) take_back();
}

// Up to `plies` moves of a game from the starting position: the book's
// move where it has one, else the next move of a fixed opening. Each ply
// gets a search result for learning taken from `seed`.
void play_book_game(int plies, const std::uint8_t* seed, std::size_t seed_size) {
    static const int opening[][2] = {{12, 28}, {52, 36}, {6, 21}, {57, 42}, {5, 26}, {62, 45}, {11, 19}, {61, 34}};
    for (int i = 0; i < plies; ++i) {
        move_bytes m;
        if (book_probe(m))
            make_move(m);
        else if (!play(opening[i % 8][0], opening[i % 8][1]))
            break;
        const std::size_t at = static_cast<std::size_t>(i) * 3;
        clear_search_result(*cur_ply);
        if (at + 2 < seed_size) {
            ply_stack[ply - 1].result_depth = static_cast<std::int8_t>(seed[at]);
            ply_stack[ply - 1].result_score = static_cast<std::int16_t>(seed[at + 1] | seed[at + 2] << 8);
        }
    }
}

}  // namespace

void init_fuzz_engine() {
    static bool done = false;
    if (done) return;
    build_tables();
    make_keys();
    done = true;
}

void run_commands(const std::uint8_t* data, std::size_t size) {
    const saved_parameters saved;
    run_scope scope;
    reset_shell();
    open_learn_file();
    const std::string lines = with_few_status_lines(data, size);
    const int fd = input_pipe(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
    reset_input(fd);
    running = true;
    while (running) {
        if (think_requested) shell_think();
        command_pass();
        bound_searches();
    }
    close(fd);
}

void run_pgn(const std::uint8_t* data, std::size_t size) {
    run_scope scope;
    reset_shell();
    open_learn_file();
    write_file("game.pgn", data, size);
    merge_pgn("game.pgn");
    play_book_game(6, nullptr, 0);
    take_back_to_start();
}

void run_personality(const std::uint8_t* data, std::size_t size) {
    const saved_parameters saved;
    run_scope scope;
    write_file("kivo.per", data, size);
    load_personality("kivo.per");
    reset_shell();
    // Searches of the engine's own, each stopped by a waiting line at its
    // first poll of the input.
    static const std::uint8_t lines[] = "x\nx\nx\n";
    const int fd = input_pipe(lines, sizeof lines - 1);
    reset_input(fd);
    engine_mode = mode_white;
    depth_limit = harness_depth_limit;
    think();
    if (parse_fen("r3k2r/pp1b1ppp/2n1pn2/2pp4/3P1B2/2P1PN2/PP1N1PPP/R3KB1R b KQkq - 0 9")) {
        engine_mode = mode_black;
        think();
    }
    if (parse_fen("8/5k2/3p4/1p1P4/1P3P2/6K1/8/8 w - - 0 50")) {
        engine_mode = mode_white;
        think();
    }
    close(fd);
}

void run_learn(const std::uint8_t* data, std::size_t size) {
    run_scope scope;
    reset_shell();
    write_file(learn_file_name, data, size);
    open_learn_file();
    // The last byte picks the result (always one: the game is learned) and
    // whether learning marks the winner's moves.
    const int last = size > 0 ? data[size - 1] : 0;
    book_enabled = last & 4 ? 2 : 1;
    play_book_game(10, data, size);
    learn_pgn_result(last % 3 + 1);
    take_back_to_start();
    play_book_game(4, nullptr, 0);
    take_back_to_start();
    count_children(1);
    for (std::int32_t n : {0, 1, 2, learn_records - 1, learn_records}) print_learn_record(n);
    set_learning(0);
    set_book(0);
    open_learn_file();
    set_learning(1);
    set_book(1);
}

}  // namespace kivo
