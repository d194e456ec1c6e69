// The parallel search: legal moves over many short searches and self-play
// with several threads, the helpers started once and waiting between
// searches, the node count over all threads, stops by the clock, by
// `?` and by UCI stop that end every thread, thread-count changes between
// searches, and the one-thread search untouched by earlier parallel ones.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/repetition.h"
#include "engine/state.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "platform/clock.h"
#include "search/poll.h"
#include "search/search.h"
#include "search/think.h"
#include "search/threads.h"
#if !defined(_WIN32)
#include "session.h"  // the sessions drive the binary through POSIX processes
#endif
#include "shell/shell.h"
#include "shell/think_output.h"
#include "play.h"
#include "support.h"

namespace {

using namespace kivo;

// A hand-over between two threads: release() lets one acquire() through.
// MinGW's std::binary_semaphore waits on an address-keyed pool that can
// miss a wake-up (a test hung under Wine one run in four), so the tests
// hand over on a mutex and a condition variable, as the engine's threads do.
class handover {
public:
    void release() {
        {
            std::lock_guard<std::mutex> lock(m_);
            ++count_;
        }
        cv_.notify_one();
    }
    void acquire() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return count_ > 0; });
        --count_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
};

std::set<std::string> legal_move_texts() {
    std::set<std::string> out;
    if (generate_targets() == king_capturable) return out;
    expand_targets(worker.cur_ply->list_start);
    std::vector<move_rec> list(worker.cur_ply->list_start, (worker.cur_ply + 1)->list_start);
    for (const move_rec& m : list) {
        make_move(m);
        const bool legal = generate_targets() != king_capturable;
        take_back();
        if (legal) {
            out.insert(coordinate_text(m));
        }
    }
    return out;
}

// A move of the game, entered in the repetition table as the front ends
// enter theirs: a new game takes every game move out of it again.
void play_game_move(const std::string& text) {
    kivo_test::play(text);
    rep_insert();
}

search_limits limits_of(int depth, bool clock = false, std::int64_t ms = unlimited_move_time) {
    search_limits limits;
    limits.depth = depth;
    limits.use_clock = clock;
    limits.move_time = ms;
    limits.prints = false;
    limits.reads_input = false;
    return limits;
}

think_result think_quietly(const search_limits& limits) { return think(limits); }

think_result think_quietly(int depth, bool clock = false, std::int64_t ms = unlimited_move_time) {
    return think_quietly(limits_of(depth, clock, ms));
}

#if !defined(_WIN32)
// The ids of the threads of this process (Linux: /proc).
std::set<std::string> thread_ids() {
    std::set<std::string> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ids.insert(e->d_name);
        closedir(d);
    }
    return ids;
}

// The ids once `count` threads are left, or after two seconds: a joined
// thread leaves /proc a moment after pthread_join has returned.
std::set<std::string> thread_ids_when(std::size_t count) {
    std::set<std::string> ids = thread_ids();
    for (int i = 0; i < 200 && ids.size() != count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ids = thread_ids();
    }
    return ids;
}
#endif

// Threads beyond what the machine has are clamped away; the tests ask for
// at most four and read back what they got.
int use_threads(int n) {
    set_search_threads(n);
    return settings.search_threads;
}

class Smp : public ::testing::Test {
protected:
    void SetUp() override {
        if (thread_limit() < 2) GTEST_SKIP() << "a build without the parallel search (KIVO_PARALLEL_SEARCH)";
    }
    void TearDown() override {
        set_search_threads(1);
        kivo_test::set_position(start_fen);
        think_quietly(1);  // the helpers end with the count back at one
    }
};

const char* const varied_fens[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - - 0 1",
};

TEST_F(Smp, EveryReportedMoveIsLegalInSelfPlay) {
    // Self-play from varied positions with two and four threads, to fixed
    // depths and under a short clock: each reported move must be legal.
    for (int threads : {2, 4}) {
        const int got = use_threads(threads);
        for (const char* fen : varied_fens) {
            kivo_test::set_position(fen);
            for (int n = 0; n < 16; ++n) {
                const auto legal = legal_move_texts();
                if (legal.empty()) break;
                const think_result r = n % 2 ? think_quietly(max_search_depth, true, 20) : think_quietly(2 + n % 5);
                ASSERT_TRUE(legal.count(r.move_text))
                    << got << " threads, " << fen << " ply " << worker.ply << " played " << r.move_text;
                EXPECT_EQ(helper_count(), got - 1);
                play_game_move(r.move_text);
            }
        }
    }
}

TEST_F(Smp, AHelpersDeeperMoveKeepsToTheAllowedRootMoves) {
    // The move played may come from a helper's deeper iteration: it must be
    // one of the root moves the front end allows, as the main thread's is.
    use_threads(4);
    for (const char* fen : varied_fens) {
        kivo_test::set_position(fen);
        const auto legal = legal_move_texts();
        // the last two legal moves in text order, rarely the best ones
        const std::set<std::string> allowed(std::prev(legal.end(), 2), legal.end());
        std::vector<move_bytes> choices;
        for (const std::string& text : allowed) choices.push_back(kivo_test::find_move(text));
        for (int n = 0; n < 6; ++n) {
            search_limits limits = limits_of(max_search_depth, true, 30 + 20 * n);
            limits.root_choice_count = static_cast<int>(choices.size());
            std::copy(choices.begin(), choices.end(), limits.root_choices);
            const think_result r = think_quietly(limits);
            EXPECT_TRUE(allowed.count(r.move_text)) << fen << " played " << r.move_text;
        }
    }
}

#if !defined(_WIN32)
TEST_F(Smp, HelpersStartOnceAndFollowTheCount) {
    kivo_test::set_position(varied_fens[0]);
    const std::size_t alone = thread_ids().size();
    const int got = use_threads(3);
    if (got < 2) GTEST_SKIP() << "one core";
    think_quietly(3);
    const std::set<std::string> first = thread_ids();
    EXPECT_EQ(helper_count(), got - 1);
    EXPECT_GE(first.size(), alone + static_cast<std::size_t>(got - 1));
    // More searches use the same threads: none is made per move.
    for (int depth = 1; depth <= 5; ++depth) {
        think_quietly(depth);
        EXPECT_EQ(thread_ids(), first) << depth;
    }
    // A changed count takes effect at the next search, not before.
    set_search_threads(2);
    EXPECT_EQ(thread_ids(), first);
    think_quietly(3);
    EXPECT_EQ(helper_count(), 1);
    const std::size_t one_helper = first.size() - static_cast<std::size_t>(got - 2);
    EXPECT_EQ(thread_ids_when(one_helper).size(), one_helper);
    set_search_threads(1);
    think_quietly(3);
    EXPECT_EQ(helper_count(), 0);
    const std::size_t no_helper = first.size() - static_cast<std::size_t>(got - 1);
    EXPECT_EQ(thread_ids_when(no_helper).size(), no_helper);
}
#endif

TEST_F(Smp, NodesAreCountedOverAllThreads) {
    if (use_threads(4) < 2) GTEST_SKIP() << "one core";
    kivo_test::set_position(varied_fens[0]);
    think_quietly(7);
    const std::int64_t own = worker.node_count + worker.qnode_count;
    EXPECT_GT(helper_nodes(), 0);
    EXPECT_EQ(search_nodes(), own + helper_nodes());
}

TEST_F(Smp, TheClockStopsEveryThread) {
    // think returns within its budget (and the few milliseconds of a poll)
    // with every helper stopped: their counts no longer move.
    if (use_threads(4) < 2) GTEST_SKIP() << "one core";
    for (std::int64_t budget : {50, 200}) {
        kivo_test::set_position("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/2NPPN2/PPPQ1PPP/R4RK1 w - - 0 10");
        const auto legal = legal_move_texts();
        const std::int64_t start = clock_ms();
        const think_result r = think_quietly(max_search_depth, true, budget);
        const std::int64_t took = clock_ms() - start;
        // Every thread looks at the stop once a poll interval of its nodes:
        // the overrun is a few of the main thread's polls at the pace it
        // searched (a sanitizer build or a loaded machine searches slower).
        const double nodes_per_ms =
            static_cast<double>(worker.node_count + worker.qnode_count) / static_cast<double>(took);
        const double poll_ms = poll_interval / (nodes_per_ms > 1 ? nodes_per_ms : 1);
        EXPECT_LE(took, budget + 60 + static_cast<std::int64_t>(3 * poll_ms)) << budget << ", a poll " << poll_ms << " ms";
        EXPECT_TRUE(legal.count(r.move_text)) << budget << " " << r.move_text;
        const std::int64_t helpers = helper_nodes();
        EXPECT_GT(helpers, 0);
        // the helpers have nothing to answer: a while of watching their count is the check
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(helper_nodes(), helpers) << budget;
    }
}

#if !defined(_WIN32)
// Standard output into a pipe for the life of the object; a reader thread
// notes when a line starting with `prefix` arrived. POSIX pipes: the
// Windows test build leaves the test below out.
class output_watch {
public:
    explicit output_watch(std::string prefix) : prefix_(std::move(prefix)) {
        std::fflush(stdout);
        saved_ = dup(1);
        int fds[2];
        if (pipe(fds) != 0) return;
        dup2(fds[1], 1);
        close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] {
            std::string text;
            char buf[256];
            for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
                text.append(buf, static_cast<std::size_t>(n));
                if (seen_at_.load() < 0 && (text.rfind(prefix_, 0) == 0 || text.find("\n" + prefix_) != std::string::npos))
                    seen_at_.store(clock_ms());
            }
            close(fd);
        });
    }
    ~output_watch() { restore(); }
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
        if (reader_.joinable()) reader_.join();
    }
    std::int64_t seen_at() const { return seen_at_.load(); }

private:
    std::string prefix_;
    int saved_ = -1;
    std::thread reader_;
    std::atomic<std::int64_t> seen_at_{-1};
};

TEST_F(Smp, TheMoveGoesOutWithoutWaitingForTheHelpers) {
    // Helpers that take long to park (a test delay of 400 ms after their
    // search stopped) do not hold up the move: xboard's move line is out
    // within the budget, and think returns with the helpers parked. A
    // front end that writes the move itself gets it back at once and parks
    // the helpers after writing it.
    if (use_threads(4) < 2) GTEST_SKIP() << "one core";
    constexpr std::int64_t budget = 150, delay = 400;
    const char* fen = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/2NPPN2/PPPQ1PPP/R4RK1 w - - 0 10";
    kivo_test::set_position(fen);
    think_quietly(3);  // the helpers exist before the timed searches
    current_search.helper_park_delay_ms.store(static_cast<int>(delay));
    const bool saved_xboard = settings.xboard_mode, saved_thinking = settings.show_thinking;
    {
        output_watch watch("move ");
        settings.front_end_output = &xboard_output;
        settings.xboard_mode = true;
        settings.show_thinking = false;
        search_limits limits = limits_of(max_search_depth, true, budget);
        limits.prints = true;
        const std::int64_t start = clock_ms();
        think(limits);
        const std::int64_t returned = clock_ms();
        settings.front_end_output = nullptr;
        watch.restore();
        ASSERT_GE(watch.seen_at(), start) << "no move line";
        EXPECT_LE(watch.seen_at() - start, budget + 100);
        EXPECT_GE(returned - watch.seen_at(), delay - 50) << "think returned before the helpers parked";
    }
    settings.xboard_mode = saved_xboard;
    settings.show_thinking = saved_thinking;
    {
        static const think_output quiet{[](const iteration_report&) {}, [] {}, nullptr};
        settings.front_end_output = &quiet;
        const std::int64_t start = clock_ms();
        think_quietly(max_search_depth, true, budget);
        const std::int64_t returned = clock_ms();
        settings.front_end_output = nullptr;
        EXPECT_LE(returned - start, budget + 100);
        park_helpers();
        EXPECT_GE(clock_ms() - returned, delay - 50);
        const std::int64_t helpers = helper_nodes();
        // the parked helpers have nothing to answer: a while of watching their count is the check
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(helper_nodes(), helpers);
    }
    current_search.helper_park_delay_ms.store(0);
}
#endif

TEST_F(Smp, TheNodeLimitCountsAllThreads) {
    if (use_threads(4) < 2) GTEST_SKIP() << "one core";
    kivo_test::set_position(varied_fens[0]);
    search_limits limits = limits_of(max_search_depth);
    limits.nodes = 200000;
    think(limits);
    // the main thread looks every few thousand of its own nodes
    EXPECT_GE(search_nodes(), 200000);
    EXPECT_LT(search_nodes(), 200000 + 8 * poll_interval * 4);
    EXPECT_LT(worker.node_count + worker.qnode_count, 200000);
}

TEST_F(Smp, OneThreadSearchIsUnchangedByEarlierParallelSearches) {
    // Each thread's position and statistics are its own: a one-thread
    // search after a new game counts the same nodes whether or not parallel
    // searches ran before it (the killers, which a new game keeps, are
    // emptied for both).
    const auto forget_killers = [] {
        for (ply_rec& r : worker.ply_stack) r.killer1 = r.killer2 = move_bytes{};
    };
    const char* fen = "r1bqk2r/pp1nbppp/2p1pn2/3p4/2PP4/2N1PN2/PPQ2PPP/R1B1KB1R b KQkq - 1 7";
    set_search_threads(1);
    kivo_test::set_position(fen);
    forget_killers();
    const std::string move = think_quietly(7).move_text;
    const std::int64_t before = search_nodes();
    use_threads(4);
    for (const char* other : varied_fens) {
        kivo_test::set_position(other);
        think_quietly(6);
    }
    set_search_threads(1);
    kivo_test::set_position(fen);
    forget_killers();
    const std::string again = think_quietly(7).move_text;
    EXPECT_EQ(search_nodes(), before);
    EXPECT_EQ(again, move);
}

TEST(SmpStatistics, AHelperCopiesTheStatisticsOnlyAtItsFirstSearchAndAfterANewGame) {
    // Another thread follows the main thread's statistics at the start of
    // each search: it copies them at its first search and after the main
    // thread's next new game, and between those keeps what its own
    // searches made of them.
    kivo_test::set_position(start_fen);  // a new game clears the statistics
    std::uint32_t& tries = worker.history_tries[white_knight_kind][sq_g1][21];
    tries = 7;
    const search_worker* const main_worker = &worker;
    handover to_helper, to_main;
    std::vector<std::uint32_t> seen;
    std::thread helper([&] {
        std::uint32_t& own = worker.history_tries[white_knight_kind][sq_g1][21];
        for (int search = 0; search < 3; ++search) {
            to_helper.acquire();
            follow_statistics(*main_worker);
            seen.push_back(own);
            own = 40 + static_cast<std::uint32_t>(search);  // what its search made of it
            to_main.release();
        }
    });
    const auto helper_search_once = [&] {
        to_helper.release();
        to_main.acquire();
    };
    helper_search_once();  // the first search: a copy
    tries = 9;             // the main thread's own search, same game
    helper_search_once();  // kept its own
    clear_search_statistics();
    tries = 11;            // a new game
    helper_search_once();  // a copy again
    helper.join();
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{7, 40, 11}));
}

// The generated moves of the side to move, as coordinate texts.
std::set<std::string> generated_move_texts() {
    std::set<std::string> out;
    if (generate_targets() == king_capturable) return out;
    expand_targets(worker.cur_ply->list_start);
    for (const move_rec* m = worker.cur_ply->list_start; m != (worker.cur_ply + 1)->list_start; ++m)
        out.insert(coordinate_text(*m));
    return out;
}

#if !defined(KIVO_SINGLE_SEARCH_THREAD)
TEST(SearchWorker, ANewThreadsWorkerHoldsOnlyZeroBytes) {
    // Every member of the worker starts at zero, so that the object lives
    // in the zero-filled thread storage and no executable carries an image
    // of it for every new thread to copy.
    std::size_t nonzero = 0, first = 0;
    std::thread fresh([&] {
        const auto* const bytes = reinterpret_cast<const unsigned char*>(&worker);
        for (std::size_t i = 0; i < sizeof worker; ++i)
            if (bytes[i] != 0 && nonzero++ == 0) first = i;
    });
    fresh.join();
    EXPECT_EQ(nonzero, 0u) << "the first at byte " << first << " of " << sizeof worker;
}
#endif

#if !defined(KIVO_SINGLE_SEARCH_THREAD)
TEST(CopiedPosition, HoldsNoEnPassantSquareOfAnEarlierCopy) {
    // A helper copies the plies of the game up to the root only. A copy of
    // a deeper root once left 1...f5's en-passant square above a later,
    // shallower root: the helper then generated e5xf6 (and made it as an
    // en-passant capture of the empty f5) after any quiet black move.
    kivo_test::set_position(start_fen);
    for (const char* m : {"e2e4", "d7d5", "e4e5", "f7f5"}) play_game_move(m);
    handover copied, changed;
    std::set<std::string> helper_moves;
    const search_worker* const main_worker = &worker;
    std::thread helper([&] {
        copy_position(*main_worker);  // root at ply 4, f6 en passant
        copied.release();
        changed.acquire();
        copy_position(*main_worker);  // root at ply 3
        kivo_test::play("a7a6");
        helper_moves = generated_move_texts();
    });
    copied.acquire();
    kivo_test::set_position(start_fen);
    for (const char* m : {"e2e4", "d7d5", "e4e5"}) play_game_move(m);
    changed.release();
    helper.join();
    play_game_move("a7a6");
    const std::set<std::string> own_moves = generated_move_texts();
    EXPECT_EQ(helper_moves.count("e5f6"), 0u);
    EXPECT_EQ(helper_moves, own_moves);
}
#endif

#if !defined(_WIN32)
// The real binary: the interfaces' thread settings, stops that end all
// threads, count changes between searches.
TEST(SmpSessions, InterfacesSetTheThreads) {
    using kivo_test::run_sessions;
    run_sessions({
        // the pauses let the four threads search a while before they are
        // stopped: a stop in their midst is what is tested
        {"xboard announces smp; ? ends a search on four cores at once; cores changes between moves",
         {"xboard", "protover 2", "new", "cores 4", "post", "go", "@wait 500", "?",
          "@within 500 move *", "force", "sd 4", "cores 2", "go", "@within 5000 move *", "cores 1", "force", "go",
          "@within 5000 move *", "quit"},
         {"feature smp=1", "=feature*", "move *", "move *", "move *"},
         {"Error*", "Illegal*"}},
        {"the console's threads command",
         {"threads 4", "sd 5", "go", "@within 10000 My best move is *", "threads 1", "go",
          "@within 10000 My best move is *", "quit"},
         {"My best move is *", "My best move is *"},
         {"Error*"}},
        {"UCI Threads, stop within a poll of every thread, another count for the next search",
         {"uci", "setoption name Threads value 4", "isready", "@within 2000 readyok", "position startpos",
          "go infinite", "@within 5000 info depth 2 *", "@wait 300", "stop", "@within 500 bestmove *",
          "setoption name Threads value 2", "position startpos moves e2e4", "go depth 6",
          "@within 10000 bestmove *", "quit"},
         {"readyok", "bestmove *", "bestmove *"},
         {"info string no option*"}},
    });
}

TEST(SmpSessions, QuitEndsTheEngineWithHelpersWaiting) {
    kivo_test::engine e;
    for (const char* line : {"uci", "setoption name Threads value 4", "position startpos", "go depth 5"})
        e.send(line);
    ASSERT_GE(e.wait_line("bestmove *", 0, 10000), 0);
    e.send("quit");
    e.close_input();
    EXPECT_TRUE(e.finish(3000));
}

#endif

}  // namespace
