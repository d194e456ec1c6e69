#include "uci/uci.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/derive.h"
#include "board/make_move.h"
#include "board/position.h"
#include "engine/state.h"
#include "engine/time_control.h"
#include "engine/version.h"
#include "eval/pawns.h"
#include "eval/personality.h"
#include "game/adjudicate.h"
#include "game/setup.h"
#include "game/start_up.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "notation/coordinates.h"
#include "notation/legal_moves.h"
#include "notation/san.h"
#include "platform/input.h"
#include "search/root.h"
#include "search/table_size.h"
#include "search/think.h"
#include "search/threads.h"
#include "search/tt.h"

namespace kivo {

uci_session uci;

namespace {

// ---- the game, as the position commands give it ----

void info(const std::string& text) { std::printf("info string %s\n", text.c_str()); }

// Plays one move of a position command; false (nothing made) when it is
// not a legal move here or the game record is full.
bool play_text_move(const std::string& text) {
    if (worker.ply >= max_game_plies) return false;
    const move_bytes m = parse_move_text(text);
    if (m.from == null_move.from && m.to == null_move.to && m.type == null_move.type) return false;
    make_move(m);
    clear_search_result(*worker.cur_ply);
    uci.game.end_flags = judge_move();
    return true;
}

// A fresh game from the set-up with its moves; false when the set-up
// fails. A move that fails is named, and the moves before it stand: the
// moves are cut to them.
bool set_up_game(const std::string& setup, std::vector<std::string>& moves) {
    start_game();
    // UCI's own settings as a new game has them
    settings.ponder_enabled = false;
    settings.engine_mode = mode_force;
    uci.game.end_flags = 0;
    if (setup != "startpos" && !set_up_position(setup.c_str())) {
        info("illegal position: " + setup);
        return false;
    }
    for (std::size_t i = 0; i < moves.size(); ++i)
        if (!play_text_move(moves[i])) {
            info("illegal move: " + moves[i]);
            moves.resize(i);
            break;
        }
    return true;
}

// 1 white won, 2 black won, 3 drawn, 0 unknown: from the board when the
// moves end the game, else from the engine's last two searches when both
// saw the same side beyond the resign threshold.
int followed_result() {
    if (uci.game.end_flags & end_mate) return worker.white_to_move ? 2 : 1;
    if (uci.game.end_flags) return 3;
    if (uci.game.searched < 2) return 0;
    const int bar = std::max(1, std::abs(board_setup.resign_threshold));
    if (uci.game.scores[0] >= bar && uci.game.scores[1] >= bar) return 1;
    if (uci.game.scores[0] <= -bar && uci.game.scores[1] <= -bar) return 2;
    return 0;
}

// The game followed so far is over: learned once, when its result is
// known and learning is on (a game not from the start is not learned).
void learn_followed_game() {
    if (uci.game.learned) return;
    uci.game.learned = true;
    if (learn_file.learn_enabled != 1) return;
    if (const int code = followed_result()) learn_pgn_result(code);
}

void cmd_position(const std::string& args) {
    std::istringstream in(args);
    std::string word, setup;
    in >> word;
    if (word == "startpos") {
        setup = "startpos";
        in >> word;
    } else if (word == "fen") {
        while (in >> word && word != "moves") setup += (setup.empty() ? "" : " ") + word;
        if (setup.empty()) {
            info("position fen without a FEN");
            return;
        }
    } else {
        info("position needs startpos or fen");
        return;
    }
    std::vector<std::string> moves;
    if (word == "moves")
        while (in >> word) moves.push_back(word);
    else if (in >> word || (setup == "startpos" && word != "startpos")) {
        info("position: moves expected, not " + word);
        return;
    }

    const bool extends = !uci.game.setup.empty() && setup == uci.game.setup && moves.size() >= uci.game.moves.size() &&
                         std::equal(uci.game.moves.begin(), uci.game.moves.end(), moves.begin());
    if (extends) {
        // a move that fails is named; the moves before it stand
        for (std::size_t i = uci.game.moves.size(); i < moves.size(); ++i)
            if (!play_text_move(moves[i])) {
                info("illegal move: " + moves[i]);
                moves.resize(i);
                break;
            }
        uci.game.moves = moves;
        return;
    }
    learn_followed_game();
    if (!set_up_game(setup, moves)) {
        // the last good position stays; it has been learned already
        if (!uci.game.setup.empty()) set_up_game(uci.game.setup, uci.game.moves);
        return;
    }
    uci.game = followed_game{setup, moves, uci.game.end_flags, 0, {0, 0}, false};
}

// ---- searching ----

struct go_request {
    int wtime = -1, btime = -1, winc = 0, binc = 0, movestogo = 0, movetime = 0, depth = 0, mate = 0;
    std::int64_t nodes = 0;
    bool infinite = false, ponder = false;
    std::vector<move_bytes> searchmoves;  // legal moves only
};


std::string first_word(const char* line) {
    std::istringstream in(line);
    std::string w;
    in >> w;
    return w;
}

void print_iteration(const iteration_report& r) {
    const int mate = mate_in_moves(r.score);
    char score[32];
    if (mate != 0)
        std::snprintf(score, sizeof score, "mate %d", mate);
    else
        std::snprintf(score, sizeof score, "cp %d", r.score);
    std::string pv = r.pv;
    while (!pv.empty() && pv.back() == ' ') pv.pop_back();
    const std::int64_t ms = r.elapsed_ms > 0 ? r.elapsed_ms : 1;
    std::printf("info depth %d score %s nodes %lld nps %lld time %lld pv %s\n", r.depth, score,
                static_cast<long long>(r.nodes), static_cast<long long>(r.nodes * 1000 / ms),
                static_cast<long long>(r.elapsed_ms), pv.c_str());
    std::fflush(stdout);
}

void print_book_move() { info("book move"); }

const think_output uci_output = {print_iteration, print_book_move, nullptr};

// A line that arrives during a search: isready is answered, stop ends the
// search with its best move, ponderhit puts a ponder search on the clock,
// quit ends it without one; every other line waits for the search's end.
// At the end of the input a search with a limit is played out (a script
// that pipes in its commands gets its answer); one without is stopped.
search_input uci_search_input() {
    if (!read_line(uci.search_line, sizeof uci.search_line)) {
        uci.input_ended = true;
        const search_limits& L = current_search.limits;
        const bool limited = L.use_clock || L.depth < open_depth || L.nodes > 0;
        return limited && !uci.waits_for_stop ? search_input::go_on : search_input::move_now;
    }
    const std::string word = first_word(uci.search_line);
    if (word == "isready") {
        std::printf("readyok\n");
        std::fflush(stdout);
    } else if (word == "stop") {
        uci.stop_seen = true;
        return search_input::move_now;
    } else if (word == "ponderhit" && uci.waits_for_stop && !uci.ponderhit_seen) {
        uci.ponderhit_seen = true;
        restart_search_clock(uci.clock_after_ponderhit, uci.time_after_ponderhit);
    } else if (word == "quit") {
        uci.quit_seen = true;
        return search_input::stop;
    }
    return search_input::go_on;
}

// After a go infinite or go ponder search that ended by itself: the
// bestmove waits for stop or ponderhit.
void wait_for_stop() {
    while (!uci.stop_seen && !uci.ponderhit_seen && !uci.quit_seen && !uci.input_ended) {
        if (!read_line(uci.search_line, sizeof uci.search_line)) {
            uci.input_ended = true;
            return;
        }
        const std::string word = first_word(uci.search_line);
        if (word == "isready") std::printf("readyok\n");
        uci.stop_seen = word == "stop";
        uci.ponderhit_seen = word == "ponderhit";
        uci.quit_seen = word == "quit";
        std::fflush(stdout);
    }
}

go_request read_go(const std::string& args) {
    go_request g;
    std::istringstream in(args);
    auto number = [&in]() {
        long long v = 0;
        in >> v;
        if (!in) {
            in.clear();
            return 0LL;
        }
        return v;
    };
    auto held = [](long long v) { return static_cast<int>(std::clamp<long long>(v, 0, 1'000'000'000)); };
    for (std::string w; in >> w;) {
        if (w == "wtime") g.wtime = held(number());
        else if (w == "btime") g.btime = held(number());
        else if (w == "winc") g.winc = held(number());
        else if (w == "binc") g.binc = held(number());
        else if (w == "movestogo") g.movestogo = held(number());
        else if (w == "movetime") g.movetime = held(number());
        else if (w == "depth") g.depth = held(number());
        else if (w == "mate") g.mate = held(number());
        else if (w == "nodes") g.nodes = std::max(0LL, number());
        else if (w == "infinite") g.infinite = true;
        else if (w == "ponder") g.ponder = true;
        else if (w == "searchmoves") {
            for (std::string m; in >> m;) {
                const move_bytes c = parse_move_text(m);
                if (c.from == c.to) continue;  // not a legal move here
                if (g.searchmoves.size() < max_root_choices) g.searchmoves.push_back(c);
            }
        }
    }
    return g;
}

// A search for movetime N takes N ms less this much, which the
// bestmove's way through the pipes and the interface's reading of it take.
constexpr int movetime_margin_ms = 5;

// The search's limits for the request; the clock of a ponder search is
// kept for its ponderhit.
search_limits limits_for(const go_request& g) {
    settings.engine_mode = worker.white_to_move ? mode_white : mode_black;
    search_limits limits;
    limits.engine_side = worker.white_to_move ? played_side::white : played_side::black;
    limits.depth = g.depth > 0 ? std::min(g.depth, max_search_depth)
                 : g.mate > 0 ? std::min(2 * g.mate, max_search_depth)
                              : open_depth;
    limits.nodes = g.nodes;
    const int own = worker.white_to_move ? g.wtime : g.btime;
    limits.use_clock = true;
    if (g.movetime > 0) {
        limits.move_time = std::max(1, g.movetime - movetime_margin_ms);
        limits.whole_time = true;
    } else if (own >= 0) {
        game_clock clock;
        clock.time_left = own;
        clock.time_increment = worker.white_to_move ? g.winc : g.binc;
        clock.moves_to_go_given = g.movestogo;
        limits.move_time = time_budget(clock, worker.ply);
    } else {
        limits.use_clock = false;
    }
    for (const move_bytes& m : g.searchmoves) limits.root_choices[limits.root_choice_count++] = m;
    const go_bounds& b = uci.go_bounds;
    if (b.depth > 0) limits.depth = std::min(limits.depth, b.depth);
    if (b.nodes > 0) limits.nodes = limits.nodes > 0 ? std::min(limits.nodes, b.nodes) : b.nodes;
    uci.waits_for_stop = g.infinite || g.ponder;
    uci.clock_after_ponderhit = limits.use_clock;
    uci.time_after_ponderhit = limits.move_time;
    if (uci.waits_for_stop) limits.use_clock = false;
    return limits;
}

// The reply the search expects to the move, from the table; empty if none.
std::string expected_reply(const std::string& best) {
    const move_bytes m = parse_move_text(best);
    if (m.from == m.to) return {};
    make_move(m);
    std::string reply;
    tt_data e;
    if (tt_probe(e) && e.type != t_empty) {
        const move_bytes r = tt_move(e);
        for (const move_rec& legal : legal_move_list())
            if (legal.from == r.from && legal.to == r.to) {
                reply = coordinate_text(legal);
                break;
            }
    }
    take_back();
    return reply;
}

void cmd_go(const std::string& args) {
    const go_request g = read_go(args);
    if (legal_move_list().empty() || worker.ply >= max_game_plies) {
        if (g.infinite || g.ponder) {
            uci.waits_for_stop = true;
            uci.stop_seen = uci.ponderhit_seen = false;
            wait_for_stop();
        }
        if (!uci.quit_seen) std::printf("bestmove 0000\n");
        return;
    }
    const search_limits limits = limits_for(g);
    uci.stop_seen = uci.ponderhit_seen = uci.quit_seen = false;
    const think_result result = think(limits);
    // The helpers may still be unwinding: they are parked once bestmove is
    // out.
    const auto end_search = [] {
        std::fflush(stdout);
        park_helpers();
    };
    if (uci.quit_seen) return end_search();
    if (worker.ply_stack[worker.ply].result_depth > 0 && !uci.game.learned) {
        const int s = worker.ply_stack[worker.ply].result_score;
        uci.game.scores[0] = uci.game.scores[1];
        uci.game.scores[1] = worker.white_to_move ? s : -s;
        ++uci.game.searched;
    }
    const std::string best = result.outcome == think_outcome::move ? result.move_text : "0000";
    if (uci.waits_for_stop) wait_for_stop();
    uci.waits_for_stop = false;
    if (uci.quit_seen) return end_search();
    const std::string reply = best == "0000" ? std::string() : expected_reply(best);
    if (reply.empty())
        std::printf("bestmove %s\n", best.c_str());
    else
        std::printf("bestmove %s ponder %s\n", best.c_str(), reply.c_str());
    end_search();
}

// ---- options ----

void print_identity() {
    std::printf("id name %s\n", engine_name);
    std::printf("id author the Kivo developers\n");
    std::printf("option name Hash type spin default %d min 1 max %d\n", hash_table_megabytes(), max_table_megabytes);
    std::printf("option name Threads type spin default %d min 1 max %d\n", settings.search_threads, thread_limit());
    std::printf("option name Ponder type check default false\n");
    std::printf("option name OwnBook type check default %s\n", learn_file.book_enabled ? "true" : "false");
    std::printf("option name Learning type check default %s\n", learn_file.learn_enabled ? "true" : "false");
    std::printf("option name Clear Hash type button\n");
    for (int i = 0; i < parameter_count(); ++i) {
        const parameter_info p = parameter_at(i);
        if (p.value == &resign) continue;  // UCI has no resignation
        // the usual range, widened to take in a value the file set outside it
        std::printf("option name %s type spin default %d min %d max %d\n", p.name, *p.value,
                    std::min(p.min, *p.value), std::max(p.max, *p.value));
    }
    std::printf("uciok\n");
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// setoption name NAME [value VALUE]: names in any case, with spaces.
void cmd_setoption(const std::string& args) {
    std::istringstream in(args);
    std::string word, name, value;
    in >> word;
    if (word != "name") return;
    while (in >> word && word != "value") name += (name.empty() ? "" : " ") + word;
    if (word == "value")
        while (in >> word) value += (value.empty() ? "" : " ") + word;
    const std::string key = lower(name);
    const bool on = lower(value) == "true";
    if (key == "hash") {
        size_hash_tables(std::atoi(value.c_str()));
    } else if (key == "threads") {
        set_search_threads(std::atoi(value.c_str()));
    } else if (key == "ponder") {
        settings.ponder_enabled = on;
    } else if (key == "ownbook") {
        set_book(on);
    } else if (key == "learning") {
        set_learning(on);
    } else if (key == "clear hash") {
        tt_clear();
        clear_pawn_hash();
    } else if (set_parameter_value(name.c_str(), std::atoi(value.c_str()))) {  // readable name or file key
        clear_pawn_hash();  // it holds scores made with the old weights
    } else {
        info("no option " + name);
    }
}


}  // namespace

void uci_loop() {
    // No game followed and no quit seen yet, also when an earlier loop of
    // this process ended with one.
    uci.game = followed_game{};
    uci.quit_seen = uci.stop_seen = uci.ponderhit_seen = false;
    settings.xboard_mode = false;
    settings.show_thinking = true;  // info lines always; an xboard nopost does not hold here
    settings.front_end_output = &uci_output;
    settings.on_search_input = uci_search_input;
    resign = 0;
    print_identity();
    print_personality_problems("info string ");
    std::fflush(stdout);
    while (read_line(uci.line, sizeof uci.line)) {
        // helpers still unwinding from the last search are waited for
        // before a command can change what they share
        park_helpers();
        if (last_line_cut()) {
            info("line too long, not read");
            continue;
        }
        std::string line = uci.line;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::istringstream in(line);
        std::string word;
        in >> word;
        std::string args;
        std::getline(in, args);
        if (word == "uci") {
            print_identity();
        } else if (word == "isready") {
            std::printf("readyok\n");
        } else if (word == "ucinewgame") {
            learn_followed_game();
            uci.game = followed_game{};
        } else if (word == "position") {
            cmd_position(args);
        } else if (word == "go") {
            cmd_go(args);
        } else if (word == "setoption") {
            cmd_setoption(args);
        } else if (word == "quit") {
            uci.quit_seen = true;
        }
        std::fflush(stdout);
        if (uci.quit_seen) break;
    }
    learn_followed_game();
    close_learn_file();
}

}  // namespace kivo
