// The opening explorer's JSON answers (tree/explorer_api): a table of
// positions of a small tree against kivo-learn show (moves, counts, scores
// for the side to move, the book's share), positions by FEN (through the
// index of the tree made at start, and searched for when the index does
// not hold them: learned since, or changed in the file), the bad
// requests and their 400 answers, a damaged tree, answers while an engine
// learns into the file, the real server (kivo-learn serve) over a socket
// (its answers, its refusals and the learn file it leaves untouched) and
// the html export.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/make_move.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "platform/file.h"
#include "shell/shell.h"
#include "tree/explorer_api.h"
#include "json_reader.h"
#include "learned_tree.h"
#include "support.h"

namespace {

using namespace kivo;
using kivo_test::json;

std::string read_text(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One line of kivo-learn show's table.
struct show_row {
    std::string san, coord, book;
    int score = 0, depth = 0, mark = 0;
    long long won = 0, drawn = 0, lost = 0;
};

struct show_table {
    std::string fen;
    std::vector<show_row> rows;
    std::string sentence;  // the book's sentence, its first line
};

show_table run_show(const std::string& moves) {
    const std::string command = std::string(KIVO_LEARN_BINARY) + " show learn.dat " + moves + " >show.out 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << moves;
    show_table t;
    std::istringstream in(read_text("show.out"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Position: ", 0) == 0) t.fen = line.substr(10);
        if (line.rfind("The book ", 0) == 0 || line.rfind("Here the book", 0) == 0) t.sentence = line;
        std::istringstream f(line);
        show_row r;
        if (f >> r.san >> r.coord >> r.score >> r.depth >> r.won >> r.drawn >> r.lost >> r.mark >> r.book) {
            t.rows.push_back(r);
        }
    }
    return t;
}

json answer(const explorer_params& params, int want_status = 200) {
    const explorer_reply r = explorer_get("/api/position", params);
    EXPECT_EQ(r.status, want_status) << r.body;
    bool ok = false;
    json j = kivo_test::parse_json(r.body, ok);
    EXPECT_TRUE(ok) << r.body;
    return j;
}

// The answer's moves against show's table, field by field.
void expect_agrees(const json& a, const show_table& t, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(a["fen"].s, t.fen);
    ASSERT_EQ(a["moves"].items.size(), t.rows.size());
    const bool white = a["white_to_move"].b;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const json& m = a["moves"][i];
        const show_row& r = t.rows[i];
        EXPECT_EQ(m["san"].s, r.san);
        EXPECT_EQ(m["uci"].s, r.coord);
        EXPECT_EQ(m["score"].i(), r.score);
        EXPECT_EQ(m["depth"].i(), r.depth);
        EXPECT_EQ(m["won"].i(), r.won);
        EXPECT_EQ(m["drawn"].i(), r.drawn);
        EXPECT_EQ(m["lost"].i(), r.lost);
        EXPECT_EQ(m["games"].i(), r.won + r.drawn + r.lost);
        // White's and Black's wins as the bar draws them
        EXPECT_EQ(m["white_wins"].i(), white ? r.won : r.lost);
        EXPECT_EQ(m["black_wins"].i(), white ? r.lost : r.won);
        EXPECT_EQ(m["mark"].i(), r.mark);
        EXPECT_EQ(m["book"].s, r.book);
    }
    if (!t.rows.empty()) {
        EXPECT_EQ(a["book"]["sentence"].s.substr(0, t.sentence.size()), t.sentence);
    }
}

class Explorer : public kivo_test::learned_tree_test {
protected:
    Explorer() : learned_tree_test("kivo-explorer") {}

    // The file as kivo-learn serve opens it: read-only, summary read.
    void open_read_only() {
        close_learn_file();
        learn_file.fd = file_open("learn.dat", false);
        ASSERT_GE(learn_file.fd, 0);
        refresh_learn_size();
        explorer_read_summary("learn.dat");
    }

    void learn_small_tree() {
        learn("e2e4 e7e5 g1f3 b8c6", 1, 6, 20, 7);
        learn("e2e4 e7e5 g1f3 b8c6", 3, 6, 20, 7);
        learn("e2e4 e7e5 g1f3 g8f6", 2, 4, -30, 7);
        learn("e2e4 e7e5 f1c4", 1, 0, 0, 7);
        learn("e2e4 c7c5 g1f3", 2, 8, -45, 7);
        learn("e2e4 c7c5 b1c3", 2, 8, -45, 7);
        learn("d2d4 d7d5 c2c4", 3, 5, 15, 7);
        learn("g1f3 b8c6 e2e4 e7e5", 1, 3, 10, 7);  // the Nf3/e4 position again, by another order
        learn("c2c4 e7e5", 2, 2, 5, 7);  // two replies that won: the book shares its choice between them
        learn("c2c4 c7c5", 2, 2, 5, 7);
    }
};

TEST_F(Explorer, PositionsAgreeWithLearnShow) {
    learn_small_tree();
    open_read_only();
    // moves from the start given as coordinates, as SAN and as a numbered list
    const struct {
        const char* moves;
        const char* show_args;
    } cases[] = {
        {"", ""},
        {"e2e4", "e2e4"},
        {"e4 e5", "e2e4 e7e5"},
        {"1. e4 e5 2. Nf3", "e2e4 e7e5 g1f3"},
        {"1.e4 c5", "e2e4 c7c5"},
        {"d4,d5", "d2d4 d7d5"},
        {"e2e4 e7e5 g1f3", "e2e4 e7e5 g1f3"},
        {"Nf3 Nc6", "g1f3 b8c6"},
        {"c4", "c2c4"},
    };
    for (const auto& c : cases) {
        const json a = answer({{"moves", c.moves}});
        EXPECT_TRUE(a["in_tree"].b) << c.moves;
        EXPECT_TRUE(a["from_start"].b) << c.moves;
        EXPECT_FALSE(a["moves"].items.empty()) << c.moves;
        expect_agrees(a, run_show(c.show_args), c.moves);
    }
    // the book shares its choice after 1.c4, and the answer names the move it plays most
    const json c4 = answer({{"moves", "c4"}});
    ASSERT_EQ(c4["moves"].items.size(), 2u);
    for (const json& m : c4["moves"].items) EXPECT_TRUE(m["book_share"].n > 0.2 && m["book_share"].n < 0.8) << m["book"].s;
    const json& most = c4["moves"][c4["moves"][0]["book_share"].n > c4["moves"][1]["book_share"].n ? 0 : 1];
    EXPECT_EQ(c4["book"]["choice"].s, most["uci"].s);
    // a line's last move: in the tree, nothing learned after it
    const json leaf = answer({{"moves", "e4 e5 Bc4"}});
    EXPECT_TRUE(leaf["in_tree"].b);
    EXPECT_TRUE(leaf["moves"].items.empty());
    // the line comes back in SAN with its coordinates
    const json deep = answer({{"moves", "e4 e5 Nf3"}});
    ASSERT_EQ(deep["line"].items.size(), 3u);
    EXPECT_EQ(deep["line"][2]["san"].s, "Nf3");
    EXPECT_EQ(deep["line"][2]["uci"].s, "g1f3");
    EXPECT_FALSE(deep["white_to_move"].b);
    // a position the games never reached: legal, outside the tree
    const json out = answer({{"moves", "a2a3"}});
    EXPECT_FALSE(out["in_tree"].b);
    EXPECT_TRUE(out["moves"].items.empty());
    EXPECT_EQ(out["legal"].items.size(), 20u);
}

TEST_F(Explorer, AFenIsFoundThroughTheTree) {
    learn_small_tree();
    open_read_only();
    const std::string after_nc6 = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    const json a = answer({{"fen", after_nc6}});
    EXPECT_TRUE(a["in_tree"].b) << a["notes"][0].s;
    EXPECT_TRUE(a["fen_search"]["found"].b);
    // the first line in list order that reaches it, and its own moves
    std::string line;
    for (const json& m : a["line"].items) line += (line.empty() ? "" : " ") + m["uci"].s;
    EXPECT_EQ(line, "e2e4 e7e5 g1f3 b8c6");
    expect_agrees(a, run_show(line), after_nc6);
    // the FEN's own move counters do not matter, nor an en-passant square
    const json b = answer({{"fen", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 9"}});
    EXPECT_TRUE(b["in_tree"].b);
    EXPECT_EQ(b["line"].items.size(), 2u);
    // moves after a FEN go on from the line found
    const json c = answer({{"fen", after_nc6}, {"moves", "Bb5"}});
    EXPECT_EQ(c["line"].items.size(), 5u);
    // the start as a FEN is the start
    const json s = answer({{"fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"}});
    EXPECT_TRUE(s["in_tree"].b);
    EXPECT_TRUE(s["line"].items.empty());
    // castling rights are part of the position: without them it is another one
    const json no_rights =
        answer({{"fen", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w - - 2 3"}});
    EXPECT_FALSE(no_rights["in_tree"].b);
    // a legal position no line reaches: said so, after a complete search
    const json far = answer({{"fen", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"}});
    EXPECT_FALSE(far["in_tree"].b);
    EXPECT_FALSE(far["from_start"].b);
    EXPECT_TRUE(far["fen_search"]["complete"].b);
    EXPECT_FALSE(far["notes"].items.empty());
    EXPECT_EQ(far["legal"].items.size(), 15u);  // king 5, rook 9, O-O
}

std::string uci_line(const json& a) {
    std::string line;
    for (const json& m : a["line"].items) line += (line.empty() ? "" : " ") + m["uci"].s;
    return line;
}

// An answer's body without the account of the FEN's look-up.
std::string without_fen_search(std::string body) {
    const std::size_t at = body.find("\"fen_search\":{");
    if (at != std::string::npos) body.erase(at, body.find('}', at) - at + 2);
    return body;
}

// The FEN the answer by moves gives, with other move counters when given.
std::string fen_of(const std::string& moves, const std::string& counters = "") {
    std::string fen = answer({{"moves", moves}})["fen"].s;
    if (!counters.empty()) {
        std::size_t at = 0;
        for (int field = 0; field < 4; ++field) at = fen.find(' ', at) + 1;
        fen = fen.substr(0, at) + counters;
    }
    return fen;
}

TEST_F(Explorer, AFenIsFoundThroughTheIndexAsByItsMoves) {
    learn_small_tree();
    learn("g1f3 g8f6 f3g1 f6g8 e2e4", 3);  // the position after 1.e4 again, five plies in
    open_read_only();
    bool read = false;
    const json summary = kivo_test::parse_json(explorer_get("/api/summary", {}).body, read);
    ASSERT_TRUE(read);
    EXPECT_EQ(summary["index_positions"].i(), summary["nodes"].i());
    const struct {
        const char* reach;     // the moves whose position the FEN gives
        const char* counters;  // the FEN's move counters, "" as the moves give them
        const char* line;      // the line the answer goes by
    } cases[] = {
        {"e2e4", "", "e2e4"},
        {"e2e4 e7e5", "", "e2e4 e7e5"},
        {"e2e4 e7e5 f1c4", "", "e2e4 e7e5 f1c4"},  // a line's last move
        {"d2d4 d7d5 c2c4", "", "d2d4 d7d5 c2c4"},
        {"e2e4 c7c5 b1c3", "", "e2e4 c7c5 b1c3"},
        {"e2e4 e7e5 g1f3 b8c6", "", "e2e4 e7e5 g1f3 b8c6"},
        // the same position by another order: the first line in the tree's order, not merged
        {"g1f3 b8c6 e2e4 e7e5", "", "e2e4 e7e5 g1f3 b8c6"},
        // a line as long as the FEN's move number says goes first, then the first of any length
        {"g1f3 g8f6 f3g1 f6g8 e2e4", "", "g1f3 g8f6 f3g1 f6g8 e2e4"},
        {"g1f3 g8f6 f3g1 f6g8 e2e4", "0 1", "e2e4"},
        {"e2e4", "0 3", "g1f3 g8f6 f3g1 f6g8 e2e4"},
        {"e2e4", "0 30", "e2e4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reach) + " / " + c.counters);
        const std::string fen = fen_of(c.reach, c.counters);
        const explorer_reply by_fen = explorer_get("/api/position", {{"fen", fen}});
        bool ok = false;
        const json a = kivo_test::parse_json(by_fen.body, ok);
        ASSERT_TRUE(ok) << by_fen.body;
        EXPECT_TRUE(a["fen_search"]["found"].b);
        EXPECT_TRUE(a["fen_search"]["index"].b);
        EXPECT_EQ(uci_line(a), c.line);
        // the rest of the answer is the answer by the line's moves
        EXPECT_EQ(without_fen_search(by_fen.body), explorer_get("/api/position", {{"moves", c.line}}).body);
    }
}

// The index holds the tree as the walk at start found it. A position
// learned since is searched for; a record changed since is not taken on
// the index's word, its line is replayed and checked.
TEST_F(Explorer, AFenTheIndexDoesNotHoldIsSearchedFor) {
    learn_small_tree();
    open_read_only();
    const std::string before_change = fen_of("d2d4 d7d5 c2c4");
    const std::int32_t c4 = static_cast<std::int32_t>(answer({{"moves", "d4 d5"}})["moves"][0]["record"].i());
    // an engine learns a game and the c2c4 record becomes c2c3, the index untouched
    close_learn_file();
    new_game();
    open_learn_file();
    learn("h2h4 a7a5 h4h5", 1);
    learn_rec r;
    ASSERT_TRUE(read_learn_rec(c4, r));
    ASSERT_EQ(r.move.to, 26);
    r.move.to = 18;
    ASSERT_TRUE(write_learn_rec(c4, r));
    close_learn_file();
    learn_file.fd = file_open("learn.dat", false);
    ASSERT_GE(learn_file.fd, 0);
    refresh_learn_size();
    const struct {
        std::string fen;
        bool found, indexed;
        const char* line;
    } cases[] = {
        {fen_of("h2h4 a7a5"), true, false, "h2h4 a7a5"},
        {fen_of("h2h4 a7a5 h4h5"), true, false, "h2h4 a7a5 h4h5"},
        {fen_of("d2d4 d7d5 c2c3"), true, false, "d2d4 d7d5 c2c3"},
        {before_change, false, false, ""},  // the index's line now leads elsewhere
        {fen_of("e2e4 e7e5 g1f3"), true, true, "e2e4 e7e5 g1f3"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", false, false, ""},  // never in the tree
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        const json a = answer({{"fen", c.fen}});
        EXPECT_EQ(a["fen_search"]["found"].b, c.found);
        EXPECT_EQ(a["fen_search"]["index"].b, c.indexed);
        EXPECT_TRUE(a["fen_search"]["complete"].b);
        EXPECT_EQ(a["in_tree"].b, c.found);
        EXPECT_EQ(a["from_start"].b, c.found);
        EXPECT_EQ(uci_line(a), c.line);
        if (c.found) {
            EXPECT_EQ(a["fen"].s.substr(0, a["fen"].s.rfind(' ', a["fen"].s.rfind(' ') - 1)),
                      c.fen.substr(0, c.fen.rfind(' ', c.fen.rfind(' ') - 1)));
        } else {
            ASSERT_EQ(a["notes"].items.size(), 1u);
            EXPECT_EQ(a["notes"][0].s, "No line of the tree reaches this position.");
            EXPECT_EQ(a["fen"].s, c.fen);
        }
    }
}

TEST_F(Explorer, BadRequestsGetAClearMessage) {
    learn_small_tree();
    open_read_only();
    std::string dance;  // 244 plies of knight moves: past a learned game's length
    const char* steps[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 244; ++i) dance += std::string(steps[i % 4]) + " ";
    const struct {
        explorer_params params;
        const char* message;
    } cases[] = {
        {{{"fen", "not a fen"}}, "not a FEN of a legal position: not a fen"},
        {{{"fen", "8/8/8/8/8/8/8/8 w - - 0 1"}}, "not a FEN of a legal position"},
        {{{"moves", "e2e5"}}, "e2e5 is not a legal move after the start"},
        {{{"moves", "e4 e5 Ke3"}}, "Ke3 is not a legal move after 1.e4 e5"},
        {{{"moves", std::string(3000, 'e')}}, "the request is too long"},
        {{{"fen", std::string(3000, '8')}}, "the request is too long"},
        {{{"colour", "white"}}, "unknown field colour"},
        {{{"moves", dance}}, "the move list is longer than 240 plies"},
    };
    for (const auto& c : cases) {
        const json a = answer(c.params, 400);
        EXPECT_EQ(a["error"].s.substr(0, std::strlen(c.message)), c.message);
    }
    EXPECT_EQ(explorer_get("/api/other", {}).status, 404);
    EXPECT_EQ(explorer_get("/../learn.dat", {}).status, 404);
    // and a bad request leaves the next answer as it was
    expect_agrees(answer({{"moves", "e4"}}), run_show("e2e4"), "after the bad requests");
}

// A damaged tree: a record with a move that is not legal where it stands,
// one with negative counts, and a list that loops back to itself. The
// answers report them and stay bounded.
TEST_F(Explorer, ADamagedTreeIsReportedNotCrashedOn) {
    learn_small_tree();
    // the start's list: e2e4 (record 1), then d2d4 and g1f3
    learn_rec r;
    ASSERT_TRUE(read_learn_rec(1, r));
    const std::int32_t second = r.sibling;
    learn_rec d;
    ASSERT_TRUE(read_learn_rec(second, d));
    const std::int32_t third = d.sibling;
    ASSERT_NE(third, 0);
    learn_rec t;
    ASSERT_TRUE(read_learn_rec(third, t));
    d.move = {8, 40, 0, 0};  // a2-a6: no such move from the start
    ASSERT_TRUE(write_learn_rec(second, d));
    t.white_wins = -5;
    t.sibling = 1;  // back to the list's first record
    ASSERT_TRUE(write_learn_rec(third, t));
    const std::string before = read_text("learn.dat");
    open_read_only();
    bool read = false;
    const json s = kivo_test::parse_json(explorer_get("/api/summary", {}).body, read);
    EXPECT_TRUE(read);
    EXPECT_FALSE(s["clean"].b);
    const json a = answer({});
    ASSERT_EQ(a["moves"].items.size(), 3u);  // the loop ends at the record met again
    EXPECT_TRUE(a["moves"][1]["san"].kind == json::null_v);
    EXPECT_FALSE(a["moves"][1]["sound"].b);
    EXPECT_EQ(a["moves"][1]["book"].s, "illegal");
    EXPECT_FALSE(a["moves"][2]["sound"].b);
    EXPECT_EQ(a["notes"].items.size(), 2u);
    // a FEN search over the loop ends, with an answer
    const json f = answer({{"fen", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"}});
    EXPECT_FALSE(f["in_tree"].b);
    EXPECT_EQ(read_text("learn.dat"), before);
}

// An engine merges games into the file while the explorer answers: every
// answer is whole, and once the engine is done the answers agree with show.
TEST_F(Explorer, AnswersWhileAnEngineLearnsIntoTheFile) {
    learn_small_tree();
    close_learn_file();
    std::string script;
    for (int i = 0; i < 30; ++i) script += std::string("merge ") + KIVO_STOCKFISH_GAMES + "\n";
    script += "quit\n";
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const pid_t engine = fork();
    if (engine == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(KIVO_BINARY, "kivo", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    ASSERT_EQ(write(in[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(in[1]);
    open_read_only();
    int answers = 0, status = 0;
    // the lines of the merged games' first moves, asked for again and again
    const char* lines[] = {"", "e4", "h4", "f4", "Nf3", "d4 d5", "e4 e5 Nf3"};
    while (waitpid(engine, &status, WNOHANG) == 0) {
        for (const char* line : lines) {
            const explorer_reply r = explorer_get("/api/position", {{"moves", line}});
            ASSERT_EQ(r.status, 200) << line << " " << r.body;
            bool ok = false;
            kivo_test::parse_json(r.body, ok);
            ASSERT_TRUE(ok) << r.body;
            ++answers;
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(answers, 0);
    for (const char* line : {"", "e2e4", "h2h4"}) expect_agrees(answer({{"moves", line}}), run_show(line), line);
    bool read = false;
    const json summary = kivo_test::parse_json(explorer_get("/api/summary", {}).body, read);
    EXPECT_TRUE(read);
    EXPECT_EQ(summary["games"].i(), 10 + 30 * 40);
}

// ---------------------------------------------------------------- the server

struct http_answer {
    int status = 0;
    std::string head, body;
};

http_answer http_request(int port, const std::string& request) {
    http_answer out;
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return out;
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // read to the end of the body its length gives (a refused request may
    // leave the connection open)
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = recv(s, buf, sizeof buf, 0)) > 0;) {
        all.append(buf, static_cast<std::size_t>(n));
        const std::size_t split = all.find("\r\n\r\n");
        const std::size_t length = all.find("Content-Length: ");
        if (split != std::string::npos && length < split &&
            all.size() >= split + 4 + std::strtoul(all.c_str() + length + 16, nullptr, 10))
            break;
    }
    close(s);
    const std::size_t split = all.find("\r\n\r\n");
    out.head = all.substr(0, split);
    out.body = split == std::string::npos ? "" : all.substr(split + 4);
    if (all.rfind("HTTP/1.1 ", 0) == 0) out.status = std::atoi(all.c_str() + 9);
    return out;
}

http_answer http_get(int port, const std::string& target, const std::string& host = "") {
    const std::string h = host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
    return http_request(port, "GET " + target + " HTTP/1.1\r\nHost: " + h + "\r\nConnection: close\r\n\r\n");
}

// kivo-learn serve on a port the system chooses, stopped at the end;
// without a file, with KIVO_DIR set to kivo_dir (unset when null).
class server_process {
public:
    explicit server_process(const char* file, const char* kivo_dir = nullptr) {
        int out[2];
        if (pipe(out) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(out[0]);
            close(out[1]);
            if (kivo_dir) setenv("KIVO_DIR", kivo_dir, 1);
            else unsetenv("KIVO_DIR");
            if (file) execl(KIVO_LEARN_BINARY, "kivo-learn", "serve", file, "--port", "0", static_cast<char*>(nullptr));
            else execl(KIVO_LEARN_BINARY, "kivo-learn", "serve", "--port", "0", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // the first line says where to go
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') first_line += c;
        close(out[0]);
        const std::size_t at = first_line.find("127.0.0.1:");
        if (at != std::string::npos) port = std::atoi(first_line.c_str() + at + 10);
    }
    ~server_process() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string first_line;
    int port = 0;

private:
    pid_t pid_ = -1;
};

TEST_F(Explorer, TheServerAnswersAndRefusesOverHttp) {
    learn_small_tree();
    close_learn_file();
    const std::string before = read_text("learn.dat");
    server_process server("learn.dat");
    if (server.first_line.find("not in this build") != std::string::npos) GTEST_SKIP() << server.first_line;
    ASSERT_GT(server.port, 0) << server.first_line;
    EXPECT_EQ(server.first_line.rfind("Kivo's learned tree: open http://127.0.0.1:", 0), 0u) << server.first_line;
    const http_answer page = http_get(server.port, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<svg id=\"board\""), std::string::npos);
    EXPECT_EQ(page.body.find("http://"), page.body.find("http://www.w3.org/2000/svg"));  // nothing fetched from elsewhere
    // the same answer as in the process, for SAN given in the query
    const http_answer e4 = http_get(server.port, "/api/position?moves=1.%20e4%20e5");
    EXPECT_EQ(e4.status, 200);
    open_read_only();
    EXPECT_EQ(e4.body, explorer_get("/api/position", {{"moves", "e4 e5"}}).body);
    close_learn_file();
    const http_answer bad = http_get(server.port, "/api/position?moves=e4%20e4");
    EXPECT_EQ(bad.status, 400);
    EXPECT_NE(bad.body.find("e4 is not a legal move after 1.e4"), std::string::npos) << bad.body;
    const struct {
        std::string request;
        int status;
        const char* message;
    } refused[] = {
        {"GET /api/position?moves=" + std::string(20000, 'e') + " HTTP/1.1\r\nHost: 127.0.0.1:" +
             std::to_string(server.port) + "\r\nConnection: close\r\n\r\n",
         400, "the request is too long"},
        {"POST /api/position HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
             "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}",
         405, "only GET is answered"},
        {"GET /api/summary HTTP/1.1\r\nHost: elsewhere.example:80\r\nConnection: close\r\n\r\n", 400,
         "this server answers requests for 127.0.0.1:"},
        {"GET /learn.dat HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\nConnection: close\r\n\r\n",
         404, "no such page"},
    };
    for (const auto& r : refused) {
        const http_answer a = http_request(server.port, r.request);
        EXPECT_EQ(a.status, r.status) << r.request.substr(0, 60) << "\n" << a.head;
        EXPECT_NE(a.body.find(r.message), std::string::npos) << a.body;
    }
    const http_answer summary = http_get(server.port, "/api/summary");
    EXPECT_NE(summary.body.find("\"games\":10"), std::string::npos) << summary.body;
    EXPECT_EQ(read_text("learn.dat"), before);
}

// Without a FILE the server reads the engine's learn file: in the folder
// KIVO_DIR names, as kivo --dir does, not the current directory's.
TEST_F(Explorer, WithoutAFileTheServerReadsTheLearnFileOfKivoDir) {
    learn_small_tree();
    close_learn_file();
    ASSERT_EQ(mkdir("engine-dir", 0755), 0);
    ASSERT_EQ(std::rename("learn.dat", "engine-dir/learn.dat"), 0);
    server_process server(nullptr, "engine-dir");
    if (server.first_line.find("not in this build") != std::string::npos) GTEST_SKIP() << server.first_line;
    ASSERT_GT(server.port, 0) << server.first_line;
    EXPECT_NE(http_get(server.port, "/api/summary").body.find("\"games\":10"), std::string::npos);
    EXPECT_NE(access("learn.dat", F_OK), 0) << "the server made a learn file in the current directory";
}

TEST_F(Explorer, TheHtmlExportHoldsTheFirstPlies) {
    learn_small_tree();
    close_learn_file();
    const std::string command = std::string(KIVO_LEARN_BINARY) + " html learn.dat -o tree.html --plies 2 --min-games 2 >html.out 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_text("html.out");
    // the start, e4, e4 e5, e4 c5 and c4: the positions within 2 plies through moves of 2 games or more
    EXPECT_EQ(read_text("html.out").rfind("tree.html: 5 positions of the first 2 plies", 0), 0u) << read_text("html.out");
    const std::string page = read_text("tree.html");
    const std::size_t at = page.find("const TREE = ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = page.find(";\n", at);
    bool ok = false;
    const json tree = kivo_test::parse_json(page.substr(at + 13, end - at - 13), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(tree["plies"].i(), 2);
    const json& positions = tree["positions"];
    for (const char* line : {"", "e2e4", "e2e4 e7e5", "e2e4 c7c5", "c2c4"}) EXPECT_TRUE(positions.has(line)) << line;
    EXPECT_FALSE(positions.has("d2d4"));  // one game only
    EXPECT_FALSE(positions.has("e2e4 e7e5 g1f3"));  // past the plies
    open_read_only();
    EXPECT_EQ(page.find(explorer_get("/api/position", {{"moves", "e2e4 e7e5"}}).body) != std::string::npos, true);
    EXPECT_EQ(std::system((std::string(KIVO_LEARN_BINARY) + " html learn.dat >html.out 2>&1").c_str()) >> 8, 2);
}

}  // namespace
