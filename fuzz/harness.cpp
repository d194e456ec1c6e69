#include "board/fen.h"
#include "fuzz/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
#include "engine/state.h"
#include "eval/pawns.h"
#include "eval/personality.h"
#include "game/adjudicate.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "learn/pgn_merge.h"
#include "movegen/generate.h"
#include "notation/legal_moves.h"
#include "notation/san.h"
#include "platform/input.h"
#include "search/game_start.h"
#include "search/root.h"
#include "search/search.h"
#include "search/table_size.h"
#include "search/think.h"
#include "search/tt.h"
#include "shell/commands.h"
#include "shell/learn_commands.h"
#include "shell/personality_listing.h"
#include "shell/shell.h"
#include "tree/learn_walk.h"
#include "tree/polyglot.h"
#include "tree/tree_export.h"
#include "tree/tree_merge.h"
#include "tree/tree_report.h"
#include "uci/uci.h"

namespace kivo {

namespace {

// Deepest iteration a search started by the input may run: with the whole
// input waiting in a pipe every search is stopped by the first poll of the
// input anyway; this bounds the ones that end before it.
constexpr int harness_depth_limit = 1;
// Nodes a search may count: two polls of the input. The first reads a line
// waiting there as a search does (the fuzz targets' build polls every few
// hundred nodes, see search/search.h); the second ends the search even
// when that line let it go on (a UCI isready, an xboard ".") or none waits.
constexpr std::int64_t harness_node_limit = 2 * poll_interval;
// Megabytes asked of the table sizing: its smallest tables, so that the
// clearing of a new game costs next to nothing. A memory command or Hash
// option of the input is held to this.
constexpr int harness_table_megabytes = 0;
// Threads a search may use: an input's cores, threads or Threads option
// is held to this, and every run starts with one (the count would stay
// with the process, and every later input would start and stop that many
// helpers at each search).
constexpr int harness_threads = 2;
// Records a book probe of the learn and pgn targets may preload: a damaged
// tree whose lists run into the free chain of a whole block is otherwise
// walked 10,000 records a pass, six passes a probe, fourteen probes an
// input. Both of the preload's own guards are still met: a pass visits no
// more records than the file holds (fewer than this before the game is
// learned), and the cap itself.
constexpr std::int32_t harness_preload_records = 2000;

std::string scratch_dir;

// The files a run leaves for the next one, which puts back only the bytes
// that differ: the fresh learn file, the two games the commands merge, and
// the learn images of the tree tools (each a whole block of records,
// 280 KB, that the system would otherwise hand out and take back for
// every input).
const char* const kept_files[] = {learn_file_name, "games.pgn", "a.dat", "b.dat", "tree.dat"};

bool kept(const char* name) {
    for (const char* k : kept_files)
        if (std::strcmp(name, k) == 0) return true;
    return false;
}

// Removes the files of a directory; with `keep`, not the kept ones.
void empty_directory(const char* path, bool keep = false) {
    DIR* d = opendir(path);
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (keep && kept(e->d_name)) continue;
        unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

void remove_scratch_dir() {
    empty_directory(scratch_dir.c_str());
    rmdir(scratch_dir.c_str());
}

// In memory where the system has it: every run writes and removes a learn
// file of a whole record block.
const char* scratch() {
    if (scratch_dir.empty()) {
        char pattern[] = "/dev/shm/kivo-fuzz-XXXXXX";
        char fallback[] = "/tmp/kivo-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) made = mkdtemp(fallback);
        if (!made) std::abort();
        scratch_dir = made;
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
        // the directory as the last run's end left it: emptied but for the
        // kept files
        home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (home_ < 0 || chdir(scratch()) != 0) std::abort();
        saved_stdout_ = dup(1);
        static const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_stdout_ < 0 || null_fd < 0 || dup2(null_fd, 1) < 0) std::abort();
        sigaction(SIGINT, nullptr, &saved_sigint_);
        sigaction(SIGTERM, nullptr, &saved_sigterm_);
        saved_search_input_ = settings.on_search_input;
        saved_output_ = settings.front_end_output;
    }
    ~run_scope() {
        close_learn_file();
        reset_input(0);
        settings.front_end_output = saved_output_;  // the UCI loop sets its own
        settings.on_search_input = saved_search_input_;
        shell.node_limit = 0;
        // the xboard command ignores both (the fuzzer must still stop on them)
        sigaction(SIGINT, &saved_sigint_, nullptr);
        sigaction(SIGTERM, &saved_sigterm_, nullptr);
        std::fflush(stdout);
        dup2(saved_stdout_, 1);
        close(saved_stdout_);
        empty_directory(".", true);
        if (fchdir(home_) != 0) std::abort();
        close(home_);
    }
    run_scope(const run_scope&) = delete;
    run_scope& operator=(const run_scope&) = delete;

private:
    int home_ = -1;
    int saved_stdout_ = -1;
    struct sigaction saved_sigint_ {};
    struct sigaction saved_sigterm_ {};
    search_input_handler saved_search_input_ = nullptr;
    const think_output* saved_output_ = nullptr;
};

// A new learn file as the engine creates it, read back after its first
// creation. Creating one writes a whole block of records; putting the
// same bytes back over the kept file of the last run costs far less, and
// nothing when that run left it unchanged.
std::vector<std::uint8_t> fresh_learn_image;

ssize_t bytes_of(const std::vector<std::uint8_t>& v) { return static_cast<ssize_t>(v.size()); }

// The modification time the harness gives a kept file it leaves: any
// write, truncation or replacement of the file by the engine sets the
// time to the present, so a kept file of the right size with this time
// still holds what the harness put there, and is not read back to compare.
constexpr timespec untouched_time{1, 0};

bool untouched(int fd, std::size_t size) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(size) &&
           st.st_mtim.tv_sec == untouched_time.tv_sec && st.st_mtim.tv_nsec == untouched_time.tv_nsec;
}

void mark_untouched(int fd) {
    const timespec times[2] = {untouched_time, untouched_time};
    if (futimens(fd, times) != 0) std::abort();
}

// Makes the kept file `name` hold `size` bytes at `data` again.
void put_back(const char* name, const std::uint8_t* data, std::size_t size) {
    const int fd = open(name, O_RDWR | O_CREAT, 0600);
    if (fd < 0) std::abort();
    if (!untouched(fd, size)) {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0 ||
            pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
        mark_untouched(fd);
    }
    close(fd);
}

// Opens "learn.dat" as a new one, as open_learn_file does in a directory
// without one.
void open_fresh_learn_file() {
    if (fresh_learn_image.empty()) {
        unlink(learn_file_name);
        open_learn_file();
        if (learn_file.fd < 0) std::abort();
        const off_t bytes = lseek(learn_file.fd, 0, SEEK_END);
        fresh_learn_image.resize(static_cast<std::size_t>(bytes));
        if (pread(learn_file.fd, fresh_learn_image.data(), fresh_learn_image.size(), 0) != bytes) std::abort();
        mark_untouched(learn_file.fd);
        return;
    }
    put_back(learn_file_name, fresh_learn_image.data(), fresh_learn_image.size());
    open_learn_file();
}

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

// The words of a line, split at white space as the front ends split them.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Applies `rewrite` to every line of the input (each passed without its
// line end, which is put back, and without what follows a NUL byte, which
// no front end reads; a line the rewrite changes loses that part).
template <typename F>
std::string each_line(const std::string& in, F rewrite) {
    std::string out;
    out.reserve(in.size() + 64);
    for (std::size_t start = 0; start < in.size();) {
        const std::size_t nl = in.find('\n', start);
        const std::size_t end = nl == std::string::npos ? in.size() : nl;
        // the front ends read a line up to its first NUL
        const std::string line = in.substr(start, end - start);
        const std::string head = line.substr(0, line.find('\0'));
        const std::string changed = rewrite(head);
        out += changed == head ? line : changed;
        if (nl != std::string::npos) out += '\n';
        start = end + 1;
    }
    return out;
}

// An xboard memory command asks for tables of that many megabytes: held to
// the harness's size, the smallest tables (a larger one is allocated anew
// and cleared by every new game, and the next run frees it); a cores
// or threads command is held to the harness's threads, a merge to the
// run's own games. The number is read as the command reads it.
std::string held_shell_line(const std::string& line) {
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) return line;
    const std::string command = lower(w[0]);  // as the shell reads its command word
    // A merge of the learn file or of a path reads the run's own games
    // instead: the learn file read as PGN is 280 KB of records, a byte at a
    // time (a fifth of a long stream's time; the pgn target feeds the
    // reader any bytes), and a path leaves the run's directory (the
    // machine's files, or a device that never ends). A name longer than
    // the merge reads is refused before any file is opened, and stays.
    if (command == "merge" && w.size() > 1 && w[1].size() <= static_cast<std::size_t>(max_token_length) &&
        (w[1] == learn_file_name || w[1].find('/') != std::string::npos))
        return "merge games.pgn";
    int n = 0;
    if (std::sscanf(line.c_str(), "%*s %d", &n) != 1) return line;
    if (command == "memory" && n > harness_table_megabytes)
        return "memory " + std::to_string(harness_table_megabytes);
    if ((command == "cores" || command == "threads") && n > harness_threads)
        return w[0] + " " + std::to_string(harness_threads);
    return line;
}

// The Hash option as the UCI front end reads it (the first word of the
// value, by atoi) held to the harness's table size, the Threads option to
// the harness's threads.
std::string held_option_line(const std::string& line, const std::vector<std::string>& w) {
    std::string name;
    std::size_t i = 1;
    if (i >= w.size() || w[i] != "name") return line;
    for (++i; i < w.size() && w[i] != "value"; ++i) name += (name.empty() ? "" : " ") + w[i];
    if (i + 1 >= w.size()) return line;
    const std::string key = lower(name);
    const int value = std::atoi(w[i + 1].c_str());
    if (key == "hash" && value > harness_table_megabytes)
        return "setoption name Hash value " + std::to_string(harness_table_megabytes);
    if (key == "threads" && value > harness_threads)
        return "setoption name Threads value " + std::to_string(harness_threads);
    return line;
}

// A UCI line bounded for the harness: the Hash and Threads options held.
// Every go is held to the harness's depth and node cap by uci_go_bounds.
std::string bounded_uci_line(const std::string& line) {
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) return line;
    if (w[0] == "setoption") return held_option_line(line, w);
    return line;
}

// The personality values as they were, put back when the run ends (a
// kivo.per or an option command changes them).
class saved_parameters {
public:
    saved_parameters() {
        values_.reserve(places().size());
        for (int* p : places()) values_.push_back(*p);
    }
    ~saved_parameters() {
        for (std::size_t i = 0; i < values_.size(); ++i) *places()[i] = values_[i];
    }
    saved_parameters(const saved_parameters&) = delete;
    saved_parameters& operator=(const saved_parameters&) = delete;

private:
    // Where the values live, looked up once (each lookup walks the key
    // table).
    static const std::vector<int*>& places() {
        static const std::vector<int*> all = [] {
            std::vector<int*> v;
            for (int i = 0; i < parameter_count(); ++i) v.push_back(parameter_at(i).value);
            return v;
        }();
        return all;
    }
    std::vector<int> values_;
};

// The smallest tables, again after a memory command of an earlier run.
void smallest_tables() {
    if (trans_table.size != tt_min_entries || pawn_hash.size != pawn_hash_min_entries)
        size_hash_tables(harness_table_megabytes);
}

// The shell as start-up leaves it, at the start of a new game.
void reset_shell() {
    shell.running = false;
    shell.think_requested = false;
    shell.read_next_line = true;
    shell.line_buffer[0] = shell.command_word[0] = '\0';
    settings.xboard_mode = false;
    shell.line_read_ahead = false;
    shell.use_clock = false;
    settings.show_thinking = true;  // the console's; xboard mode starts without until post
    shell.sd_depth = 0;
    shell.fixed_move_time = false;
    shell.no_position = false;
    smallest_tables();
    set_search_threads(1);
    shell.saved_depth_limit = 12;
    shell.saved_use_clock = false;
    shell.game_clock = game_clock{};
    shell.console_clock = console_clock{};
    shell.protocol_version = 0;
    current_search.mate_score_seen = 0;
    opening_book.draw = std::rand;
    game_learning.white_won = game_learning.black_won = game_learning.draw = 0;
    new_game();
    record_game_start();
    clear_search_result(worker.ply_stack[0]);
}

void bound_searches() {
    shell.depth_limit = std::min(shell.depth_limit, harness_depth_limit);
    shell.saved_depth_limit = std::min(shell.saved_depth_limit, harness_depth_limit);
    shell.node_limit = harness_node_limit;
}

// Plays the move from `from` to `to` if the side to move has it and it is
// legal (listed at the start of the move area, as the shell lists them).
bool play(int from, int to) {
    generate_targets();
    expand_targets(worker.move_area);
    for (const move_rec* m = worker.move_area; m < (worker.cur_ply + 1)->list_start; ++m) {
        if (m->from != from || m->to != to) continue;
        make_move(*m);
        if (generate_targets() != king_capturable) return true;
        take_back();
        return false;
    }
    return false;
}

void take_back_to_start() {
    while (worker.ply > 0) take_back();
}

// Up to `plies` moves of a game from the starting position: the book's
// move where it has one, else the next move of a fixed opening. Each ply
// gets a search result for learning taken from `seed`.
void play_book_game(int plies, const std::uint8_t* seed, std::size_t seed_size) {
    static const int opening[][2] = {{12, 28}, {52, 36}, {6, 21}, {57, 42}, {5, 26}, {62, 45}, {11, 19}, {61, 34}};
    for (int i = 0; i < plies; ++i) {
        move_bytes m;
        if (book_probe(m, preload_limit{preload_limit{}.max_us, harness_preload_records}))
            make_move(m);
        else if (!play(opening[i % 8][0], opening[i % 8][1]))
            break;
        const std::size_t at = static_cast<std::size_t>(i) * 3;
        clear_search_result(*worker.cur_ply);
        if (at + 2 < seed_size) {
            worker.ply_stack[worker.ply - 1].result_depth = static_cast<std::int8_t>(seed[at]);
            worker.ply_stack[worker.ply - 1].result_score = static_cast<std::int16_t>(seed[at + 1] | seed[at + 2] << 8);
        }
    }
}

// The input as the start of a learn file: its whole records, then empty
// ones up to a whole block, as the learn file grows. (A fuzzed input is
// far shorter than a block, and the tree tools refuse a file that is not
// whole blocks.)
// The file is kept from run to run (see kept_files): only the bytes that
// differ from the image the last run wrote are written.
void write_learn_image(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::size_t block = std::size_t{learn_block_records} * learn_rec_bytes;
    const std::size_t whole = size - size % learn_rec_bytes;
    const std::size_t bytes = (whole + block - 1) / block * block + (whole == 0 ? block : 0);
    struct image {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::size_t used = 0;  // the bytes of the input in it
    };
    static std::vector<image> last;  // as each kept file was written last
    auto at = std::find_if(last.begin(), last.end(), [name](const image& i) { return i.name == name; });
    if (at == last.end()) at = last.insert(last.end(), image{name, {}, 0});
    std::vector<std::uint8_t>& was = at->bytes;
    const int fd = open(name, O_RDWR | O_CREAT, 0600);
    if (fd < 0) std::abort();
    if (lseek(fd, 0, SEEK_END) != static_cast<off_t>(was.size()) || was.size() != bytes) {
        // a new file, or one of another size: written whole
        was.assign(bytes, 0);
        std::copy(data, data + whole, was.begin());
        if (ftruncate(fd, 0) != 0 || pwrite(fd, was.data(), was.size(), 0) != bytes_of(was)) std::abort();
    } else {
        // what differs lies within the longer of this input and the last
        const std::size_t end = std::max(whole, at->used);
        std::vector<std::uint8_t> now(end, 0);
        std::copy(data, data + whole, now.begin());
        std::size_t first = 0;
        while (first < end && now[first] == was[first]) ++first;
        if (first < end) {
            if (pwrite(fd, now.data() + first, end - first, static_cast<off_t>(first)) !=
                static_cast<ssize_t>(end - first))
                std::abort();
            std::copy(now.begin() + first, now.end(), was.begin() + first);
        }
    }
    at->used = whole;
    close(fd);
}

// Opens a learn file read-only from a new game, as the learn tool does;
// true when its tree walks clean (the tool reports only on such a tree).
bool open_walked(const char* name) {
    close_learn_file();
    learn_file.fd = open(name, O_RDONLY);
    if (learn_file.fd < 0) std::abort();
    start_new_game();
    if (walk_learn_tree().clean) return true;
    close_learn_file();
    return false;
}

// kivo-learn show: the learned moves at the start and along the first
// learned move of each list for a few plies.
void show_learned_moves() {
    for (int i = 0; i < 3; ++i) {
        bool found = false;
        double none_share = 0;
        const std::vector<learned_move> moves = learned_moves_here(found, none_share, 64);
        const learned_move* next = nullptr;
        for (const learned_move& m : moves)
            if (!m.san.empty()) {
                next = &m;
                break;
            }
        if (!found || !next) break;
        const move_bytes m = parse_move_text(next->coordinates);
        if (m.type == t_empty) std::abort();  // listed as legal, so it must parse
        make_move(m);
    }
    take_back_to_start();
}

// The harness's own failure: a check of a round trip that does not hold.
[[noreturn]] void check_failed(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Polyglot move codes of the legal moves of every position the tree
// reaches in fewer than max_ply plies, by the position's Polyglot key.
void collect_tree_positions(std::int32_t list, int max_ply,
                            std::vector<std::pair<std::uint64_t, std::vector<std::uint16_t>>>& out) {
    if (worker.ply >= max_ply || !valid_node(list)) return;
    std::vector<std::uint16_t> codes;
    for (const move_rec& m : legal_move_list()) codes.push_back(polyglot_move(m));
    out.emplace_back(polyglot_key(), std::move(codes));
    learn_rec r;
    for (std::int32_t n = list; valid_node(n) && read_learn_rec(n, r); n = r.sibling) {
        const move_bytes m = playable(r.move);
        if (!legal_move(m)) check_failed("a clean tree holds an illegal move");
        make_move(m);
        collect_tree_positions(r.child, max_ply, out);
        take_back();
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

// Two short games for the input's merge commands ("merge games.pgn"): a
// merge that reads real games and learns them, where the learn file itself
// (a whole block of binary records, which the pgn target covers as text)
// cost more than all the rest of an input.
constexpr char merge_games[] =
    "[Result \"1-0\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0\n\n"
    "[Result \"1/2-1/2\"]\n1. d4 d5 2. c4 e6 {a comment} 3. Nc3 (3. Nf3) Nf6 1/2-1/2\n";

void run_commands(const std::uint8_t* data, std::size_t size) {
    const saved_parameters saved;
    run_scope scope;
    reset_shell();
    open_fresh_learn_file();
    put_back("games.pgn", reinterpret_cast<const std::uint8_t*>(merge_games), sizeof merge_games - 1);
    const std::string lines = each_line(with_few_status_lines(data, size), held_shell_line);
    const int fd = input_pipe(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
    reset_input(fd);
    shell.running = true;
    while (shell.running) {
        shell_turn();
        bound_searches();
    }
    close(fd);
}

void run_uci(const std::uint8_t* data, std::size_t size) {
    const saved_parameters saved;
    run_scope scope;
    reset_shell();
    open_fresh_learn_file();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string lines = each_line(text, bounded_uci_line);
    const int fd = input_pipe(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
    reset_input(fd);
    uci.go_bounds = {harness_depth_limit, harness_node_limit};
    uci_loop();
    uci.go_bounds = {};
    close(fd);
}

// The tree tools use no shell state: each starts a new game of its own, as
// the learn tool does.
void run_tree(const std::uint8_t* data, std::size_t size) {
    run_scope scope;
    smallest_tables();
    const std::size_t half = size / 2;
    write_learn_image("a.dat", data, half);
    write_learn_image("b.dat", data + half, size - half);
    if (open_walked("a.dat")) {
        show_learned_moves();
        learn_tree_statistics();
        const std::vector<polyglot_entry> entries = learned_book_entries(max_learned_plies, 1);
        if (!write_polyglot_book("a.bin", entries)) std::abort();
        std::FILE* f = std::fopen("a.pgn", "w");
        if (!f || write_learned_pgn(f, max_learned_plies) < 0) std::abort();
        std::fclose(f);
        close_learn_file();
    }
    start_new_game();
    const tree_merge_result merged = merge_learn_trees("a.dat", "b.dat", "out.dat");
    if (merged.ok) {
        // the merge of two clean trees is clean
        const learn_file_check check = check_learn_file("out.dat");
        if (check.open_error != 0 || !check.walk.clean) check_failed("the merged tree does not walk clean");
        if (open_walked("out.dat")) {
            learn_tree_statistics();
            close_learn_file();
        }
    }
}

void run_polyglot(const std::uint8_t* data, std::size_t size) {
    run_scope scope;
    smallest_tables();
    // The last byte picks the depth of the book and the games a move needs.
    const int last = size > 0 ? data[size - 1] : 0;
    const int max_ply = last & 0x80 ? 1 + (last & 0x3f) : max_learned_plies;
    const int min_games = 1 + (last >> 6 & 1);
    write_learn_image("tree.dat", data, size);
    if (!open_walked("tree.dat")) return;
    const std::vector<polyglot_entry> written = learned_book_entries(max_ply, min_games);
    if (!write_polyglot_book("book.bin", written)) std::abort();
    std::vector<polyglot_entry> book;
    if (!read_polyglot_book("book.bin", book)) check_failed("the exported book cannot be read back");
    std::vector<polyglot_entry> sorted = written;
    sort_polyglot_entries(sorted);
    if (book != sorted) check_failed("the book read back is not the entries written, in book order");
    std::vector<std::pair<std::uint64_t, std::vector<std::uint16_t>>> positions;
    collect_tree_positions(1, max_ply, positions);
    take_back_to_start();
    std::sort(positions.begin(), positions.end());
    for (std::size_t i = 0; i < book.size(); ++i) {
        if (i > 0 && book[i].key == book[i - 1].key && book[i].move == book[i - 1].move)
            check_failed("the book holds a move twice in one position");
        const auto at = std::lower_bound(positions.begin(), positions.end(), book[i].key,
                                         [](const auto& p, std::uint64_t k) { return p.first < k; });
        if (at == positions.end() || at->first != book[i].key)
            check_failed("a book entry's key is no position of the tree");
        if (std::find(at->second.begin(), at->second.end(), book[i].move) == at->second.end())
            check_failed("a book entry's move is not legal in its position");
        if (book[i].weight == 0) check_failed("a book entry weighs nothing");
    }
    close_learn_file();
}

void run_pgn(const std::uint8_t* data, std::size_t size) {
    run_scope scope;
    reset_shell();
    open_fresh_learn_file();
    write_file("game.pgn", data, size);
    merge_pgn("game.pgn", console_merge_report());
    play_book_game(6, nullptr, 0);
    take_back_to_start();
}

void run_personality(const std::uint8_t* data, std::size_t size) {
    const saved_parameters saved;
    run_scope scope;
    write_file("kivo.per", data, size);
    load_personality("kivo.per", console_personality_listing());
    reset_shell();
    // Searches of the engine's own, each stopped by a waiting line at its
    // first poll of the input.
    static const std::uint8_t lines[] = "x\nx\nx\n";
    const int fd = input_pipe(lines, sizeof lines - 1);
    reset_input(fd);
    search_limits limits;
    limits.depth = harness_depth_limit;
    limits.engine_side = played_side::white;
    think(limits);
    if (parse_fen("r3k2r/pp1b1ppp/2n1pn2/2pp4/3P1B2/2P1PN2/PP1N1PPP/R3KB1R b KQkq - 0 9")) {
        limits.engine_side = played_side::black;
        think(limits);
    }
    if (parse_fen("8/5k2/3p4/1p1P4/1P3P2/6K1/8/8 w - - 0 50")) {
        limits.engine_side = played_side::white;
        think(limits);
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
    learn_file.book_enabled = last & 4 ? 2 : 1;
    play_book_game(10, data, size);
    learn_pgn_result(last % 3 + 1);
    take_back_to_start();
    play_book_game(4, nullptr, 0);
    take_back_to_start();
    count_children(1);
    for (std::int32_t n : {0, 1, 2, learn_file.records - 1, learn_file.records}) print_learn_record(n);
    set_learning(0);
    set_book(0);
    open_learn_file();
    set_learning(1);
    set_book(1);
}

}  // namespace kivo
