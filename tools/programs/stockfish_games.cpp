// kivo-sfgames: plays games of a UCI engine against itself and writes them
// as PGN, for merging and measuring the merge on real games.
//
//   kivo-sfgames GAMES OUT.pgn [--engine PATH] [--nodes N] [--random-plies K] [--seed S]
//
// The engine (default /usr/games/stockfish) plays both sides at N nodes a
// move (default 3000), after K random legal opening plies (default 4) that
// make the games differ. A game ends by mate, stalemate, a threefold
// repetition of the position key, the fifty-move rule or bare kings, or is
// adjudicated: a score of 10 pawns or more for six plies in a row wins, 300
// plies draw. The moves are written in SAN with every promotion piece.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "notation/coordinates.h"
#include "notation/legal_moves.h"
#include "notation/san.h"
#include "search/game_start.h"

namespace {

using namespace kivo;

// ---- the engine process

struct uci_engine {
    pid_t pid = -1;
    std::FILE* in = nullptr;   // what we write
    std::FILE* out = nullptr;  // what it prints

    bool start(const char* path) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            close(to_child[1]);
            close(from_child[0]);
            execl(path, path, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        in = fdopen(to_child[1], "w");
        out = fdopen(from_child[0], "r");
        return in && out;
    }
    void send(const std::string& line) {
        std::fprintf(in, "%s\n", line.c_str());
        std::fflush(in);
    }
    // Reads lines until one starts with `word`; false at the end of output.
    bool wait_for(const char* word, std::string& line) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, out)) {
            line = buf;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (line.rfind(word, 0) == 0) return true;
            last_info(line);
        }
        return false;
    }
    int score = 0;  // centipawns of the side to move, mates as +-100000
    void last_info(const std::string& line) {
        std::size_t at = line.find(" score ");
        if (line.rfind("info", 0) != 0 || at == std::string::npos) return;
        const char* p = line.c_str() + at + 7;
        if (std::strncmp(p, "cp ", 3) == 0) score = std::atoi(p + 3);
        if (std::strncmp(p, "mate ", 5) == 0) score = std::atoi(p + 5) > 0 ? 100000 : -100000;
    }
    void stop() {
        if (pid <= 0) return;
        send("quit");
        std::fclose(in);
        std::fclose(out);
        waitpid(pid, nullptr, 0);
    }
};

bool bare_kings() {
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 5; ++k)
            if (worker.sides[s].count[k] != 0 && !(k == 1 || k == 2)) return false;
    const int minors =
        worker.sides[0].count[1] + worker.sides[0].count[2] + worker.sides[1].count[1] + worker.sides[1].count[2];
    return minors <= 1;
}

// ---- one game

std::string play_game(uci_engine& e, std::mt19937& rng, int nodes, int random_plies, std::string& result) {
    start_new_game();
    std::vector<std::string> sans;
    std::vector<std::uint64_t> keys{worker.pos_key};
    std::string moves;
    int winning_streak = 0, winner = 0;
    e.send("ucinewgame");
    for (;;) {
        const std::vector<move_rec> legal = legal_move_list();
        if (legal.empty()) {
            result = in_check(worker.white_to_move) ? (worker.white_to_move ? "0-1" : "1-0") : "1/2-1/2";
            break;
        }
        if (worker.cur_ply->fifty >= 100 || bare_kings() || worker.ply >= 300) {
            result = "1/2-1/2";
            break;
        }
        int repeats = 0;
        for (std::uint64_t k : keys) repeats += k == worker.pos_key;
        if (repeats >= 3) {
            result = "1/2-1/2";
            break;
        }
        move_bytes chosen = legal[rng() % legal.size()];
        if (worker.ply >= random_plies) {
            e.send("position startpos" + (moves.empty() ? std::string() : " moves" + moves));
            e.send("go nodes " + std::to_string(nodes));
            std::string line;
            if (!e.wait_for("bestmove", line)) {
                result = "*";
                break;
            }
            const std::string best = line.substr(9, line.find(' ', 9) - 9);
            // A bestmove with more after the four squares of a move that is
            // no promotion still names that move.
            move_bytes engine_move = parse_move_text(best);
            if (engine_move == null_move && best.size() > 4) engine_move = parse_move_text(best.substr(0, 4));
            if (engine_move == null_move) {
                std::fprintf(stderr, "engine move %s not legal here\n", best.c_str());
                result = "*";
                break;
            }
            chosen = engine_move;
            const int side = worker.white_to_move ? 1 : -1;
            const int for_white = e.score * side;
            const int lead = for_white >= 1000 ? 1 : for_white <= -1000 ? -1 : 0;
            winning_streak = lead != 0 && lead == winner ? winning_streak + 1 : lead != 0 ? 1 : 0;
            winner = lead;
            if (winning_streak >= 6) {
                result = winner > 0 ? "1-0" : "0-1";
                break;
            }
        }
        sans.push_back(san_text(chosen));
        moves += " " + coordinate_text(chosen);
        make_move(chosen);
        keys.push_back(worker.pos_key);
    }
    std::string text;
    int column = 0;
    for (std::size_t i = 0; i < sans.size(); ++i) {
        std::string word = (i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : std::string()) + sans[i];
        if (column + static_cast<int>(word.size()) + 1 > 79) {
            text += "\n";
            column = 0;
        } else if (column > 0) {
            text += " ";
            ++column;
        }
        text += word;
        column += static_cast<int>(word.size());
    }
    text += (column > 0 ? " " : "") + result + "\n";
    while (worker.ply > 0) take_back();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: kivo-sfgames GAMES OUT.pgn [--engine PATH] [--nodes N] [--random-plies K] [--seed S]\n");
        return 2;
    }
    const int games = std::atoi(argv[1]);
    const char* out_name = argv[2];
    const char* engine = "/usr/games/stockfish";
    int nodes = 3000, random_plies = 4;
    unsigned seed = 1;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--engine") == 0) engine = argv[i + 1];
        else if (std::strcmp(argv[i], "--nodes") == 0) nodes = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--random-plies") == 0) random_plies = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    }
    signal(SIGPIPE, SIG_IGN);
    build_tables();
    make_keys();
    uci_engine e;
    std::string line;
    if (!e.start(engine)) return 1;
    e.send("uci");
    if (!e.wait_for("uciok", line)) {
        std::fprintf(stderr, "%s does not speak UCI\n", engine);
        return 1;
    }
    e.send("setoption name Threads value 1");
    e.send("setoption name Hash value 16");
    e.send("isready");
    e.wait_for("readyok", line);
    std::FILE* out = std::fopen(out_name, "w");
    if (!out) {
        std::perror(out_name);
        return 1;
    }
    std::mt19937 rng(seed);
    for (int g = 1; g <= games; ++g) {
        std::string result;
        const std::string moves = play_game(e, rng, nodes, random_plies, result);
        std::fprintf(out,
                     "[Event \"Kivo test games\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"%d\"]\n"
                     "[White \"Stockfish\"]\n[Black \"Stockfish\"]\n[Result \"%s\"]\n\n%s\n",
                     g, result.c_str(), moves.c_str());
        std::fflush(out);
        if (g % 100 == 0) std::fprintf(stderr, "%d games\n", g);
    }
    std::fclose(out);
    e.stop();
    return 0;
}
