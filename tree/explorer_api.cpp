#include "tree/explorer_api.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "board/fen.h"
#include "board/make_move.h"
#include "learn/book.h"
#include "learn/learn_file.h"
#include "learn/learning.h"
#include "notation/coordinates.h"
#include "notation/legal_moves.h"
#include "notation/position_text.h"
#include "notation/san.h"
#include "search/game_start.h"
#include "tree/learn_walk.h"
#include "tree/position_index.h"
#include "tree/tree_report.h"

namespace kivo {

namespace {

// ---------------------------------------------------------------- JSON text

// JSON text is built by appending values with the commas between them: a
// container remembers whether it holds anything yet.
class json_text {
public:
    json_text& open(char c) {
        value_start();
        out_ += c;
        first_.push_back(true);
        return *this;
    }
    json_text& close(char c) {
        out_ += c;
        first_.pop_back();
        return *this;
    }
    json_text& key(const char* k) {
        value_start();
        quote(k);
        out_ += ':';
        after_key_ = true;
        return *this;
    }
    json_text& str(const std::string& s) {
        value_start();
        quote(s);
        return *this;
    }
    json_text& raw(const std::string& s) {
        value_start();
        out_ += s;
        return *this;
    }
    json_text& num(std::int64_t v) { return raw(std::to_string(v)); }
    json_text& real(double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.4f", v);
        return raw(b);
    }
    json_text& boolean(bool v) { return raw(v ? "true" : "false"); }
    json_text& null() { return raw("null"); }
    const std::string& text() const { return out_; }

private:
    void value_start() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) out_ += ',';
            first_.back() = false;
        }
    }
    // Control characters, quotes, backslashes and '<' are escaped, so that
    // the text can sit inside a page's script element as it is.
    void quote(const std::string& s) {
        out_ += '"';
        for (const unsigned char c : s) {
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += static_cast<char>(c);
            } else if (c < 0x20 || c == '<' || c == 0x7f) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                out_ += b;
            } else {
                out_ += static_cast<char>(c);
            }
        }
        out_ += '"';
    }
    std::string out_;
    std::vector<bool> first_;
    bool after_key_ = false;
};

explorer_reply error_reply(int status, const std::string& message) {
    json_text j;
    j.open('{').key("error").str(message).close('}');
    return {status, j.text()};
}

// ---------------------------------------------------------------- the file's summary

struct file_summary {
    std::string name;
    bool read = false;
    bool clean = true;
    std::string fault;
    std::int32_t fault_record = 0;
    std::int32_t nodes = 0;
    int depth = 0;
};
file_summary summary;

// The positions the walk at start reached, for finding a FEN.
position_index tree_index;

// The games of the starting position's list, as the file holds them now.
std::int64_t games_now() {
    std::int64_t games = 0;
    learn_rec r;
    std::int32_t n = 1;
    for (int steps = 0; steps < max_list_length && valid_node(n) && read_learn_rec(n, r); ++steps, n = r.sibling)
        if (counters_sound(r)) games += node_games(r);
    return games;
}

void summary_json(json_text& j) {
    refresh_learn_size();
    learn_rec h;
    const bool header = read_learn_rec(0, h);
    j.open('{');
    j.key("file").str(summary.name);
    j.key("records").num(learn_file.records);
    j.key("games").num(games_now());
    j.key("book_on").boolean(header && header_book_off(h) == 0);
    j.key("learning_on").boolean(header && header_learning_off(h) == 0);
    j.key("nodes").num(summary.nodes);
    j.key("depth").num(summary.depth);
    j.key("index_positions").num(tree_index.positions());
    j.key("index_bytes").num(static_cast<std::int64_t>(tree_index.bytes()));
    j.key("clean").boolean(summary.clean);
    if (!summary.clean) {
        char b[64];
        std::snprintf(b, sizeof b, " at record %d", summary.fault_record);
        j.key("fault").str(summary.fault + b);
    }
    j.close('}');
}

// ---------------------------------------------------------------- move lists

std::string line_text(const std::vector<std::string>& sans, int first_ply) {
    std::string s;
    for (std::size_t i = 0; i < sans.size(); ++i) {
        const int ply = first_ply + static_cast<int>(i);
        if (!s.empty()) s += ' ';
        if (ply % 2 == 0) s += std::to_string(ply / 2 + 1) + ".";
        else if (i == 0) s += std::to_string(ply / 2 + 1) + "...";
        s += sans[i];
    }
    return s;
}

// The moves of a move list: separated by spaces or commas, with move
// numbers ("1.", "1...", "1.e4"), results and the annotation marks ! and ?
// left out.
std::vector<std::string> move_tokens(const std::string& text) {
    std::vector<std::string> out;
    std::string t;
    auto flush = [&] {
        std::size_t at = 0;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
        if (at > 0 && at < t.size() && t[at] == '.') {
            while (at < t.size() && t[at] == '.') ++at;
            t.erase(0, at);
        }
        while (!t.empty() && (t.back() == '!' || t.back() == '?')) t.pop_back();
        if (!t.empty() && t != "*" && t != "1-0" && t != "0-1" && t != "1/2-1/2") out.push_back(t);
        t.clear();
    };
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r') flush();
        else t += c;
    }
    flush();
    return out;
}

// ---------------------------------------------------------------- a FEN in the tree

// The position a FEN describes, as the tree search compares it: the kind
// on every square (-1 empty), the side to move and the castling rights.
struct position_shape {
    int kinds[64];
    int white = 1;
    int rights = 0;
    int count[12] = {};
};

int kind_at(int sq) { return worker.board[sq] == empty_index ? -1 : worker.piece_list[worker.board[sq]].kind; }

void read_shape(position_shape& s) {
    std::memset(s.count, 0, sizeof s.count);
    for (int sq = 0; sq < 64; ++sq) {
        s.kinds[sq] = kind_at(sq);
        if (s.kinds[sq] >= 0) ++s.count[s.kinds[sq]];
    }
    s.white = worker.white_to_move;
}

// The pawns of `kind` within each number of ranks of the side's home
// (side 0 white), summed over the files before each file: sum[f][step]
// counts files 0 to f - 1, ranks 0 to step from home.
void pawn_sums(const position_shape& s, int kind, int side, int (&sum)[9][8]) {
    int at[8][8] = {};
    for (int sq = 0; sq < 64; ++sq)
        if (s.kinds[sq] == kind) ++at[sq & 7][side == 0 ? sq >> 3 : 7 - (sq >> 3)];
    for (int step = 0; step < 8; ++step) sum[0][step] = 0;
    for (int f = 0; f < 8; ++f) {
        int up = 0;
        for (int step = 0; step < 8; ++step) {
            up += at[f][step];
            sum[f + 1][step] = sum[f][step] + up;
        }
    }
}

// Whether a game in position `now` can still reach `target`: pieces are
// only ever taken away or promoted from pawns, and pawns only move forward
// and change their file only by taking, once a file each time. So the
// target's pawns of a side on files a to b within r ranks of its home are
// no more than its pawns now within r ranks on files a - c to b + c, c the
// captures it has left (the other side's pieces now less the target's).
bool can_reach(const position_shape& now, const position_shape& target) {
    int pieces_now[2] = {0, 0}, pieces_target[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const int pawn = side == 0 ? white_pawn_kind : black_pawn_kind;
        const int spare = now.count[pawn] - target.count[pawn];  // pawns that may still promote
        if (spare < 0) return false;
        int promoted = 0;
        for (int k = pawn; k < pawn + 6; ++k) {
            if (k != pawn && target.count[k] > now.count[k]) promoted += target.count[k] - now.count[k];
            pieces_now[side] += now.count[k];
            pieces_target[side] += target.count[k];
        }
        if (promoted > spare || pieces_target[side] > pieces_now[side]) return false;
    }
    for (int side = 0; side < 2; ++side) {
        const int pawn = side == 0 ? white_pawn_kind : black_pawn_kind;
        const int captures = std::min(7, pieces_now[1 - side] - pieces_target[1 - side]);
        // on all files together: no more target pawns within r ranks of home than now
        int behind_now = 0, behind_target = 0;
        for (int step = 0; step < 7; ++step) {
            const int rank = side == 0 ? step : 7 - step;
            for (int f = 0; f < 8; ++f) {
                behind_now += now.kinds[rank * 8 + f] == pawn;
                behind_target += target.kinds[rank * 8 + f] == pawn;
            }
            if (behind_target > behind_now) return false;
        }
        if (captures >= 7) continue;  // a window of every file: the counts above
        int sum_now[9][8], sum_target[9][8];
        pawn_sums(now, pawn, side, sum_now);
        pawn_sums(target, pawn, side, sum_target);
        for (int a = 0; a < 8; ++a)
            for (int b = a; b < 8; ++b) {
                const int lo = std::max(0, a - captures), hi = std::min(7, b + captures);
                for (int step = 1; step < 7; ++step)
                    if (sum_target[b + 1][step] - sum_target[a][step] > sum_now[hi + 1][step] - sum_now[lo][step])
                        return false;
            }
    }
    return true;
}

// With `plies_left` plies to go (-1: not known), whether each side still
// has the moves to put its pieces on the target's squares: a move puts at
// most one of its side's pieces on a new square (castling two).
bool moves_suffice(const position_shape& now, const position_shape& target, int plies_left) {
    if (plies_left < 0) return true;
    int misplaced[2] = {0, 0};  // [0] white, [1] black
    for (int sq = 0; sq < 64; ++sq) {
        const int k = target.kinds[sq];
        if (k >= 0 && now.kinds[sq] != k) ++misplaced[k >= black_pawn_kind];
    }
    for (int side = 0; side < 2; ++side) {
        const bool to_move = (now.white != 0) == (side == 0);
        const int moves = (plies_left + (to_move ? 1 : 0)) / 2;
        if (misplaced[side] > moves + (moves > 0 ? 1 : 0)) return false;
    }
    return true;
}

bool same_position(const position_shape& now, const position_shape& target) {
    if (now.white != target.white) return false;
    for (int sq = 0; sq < 64; ++sq)
        if (now.kinds[sq] != target.kinds[sq]) return false;
    return castling_rights_held() == target.rights;
}

struct fen_search {
    bool found = false;
    bool indexed = false;  // the line came from the index
    bool complete = true;  // the whole tree that can reach the position was searched
    std::int32_t records = 0;
    std::vector<move_bytes> line;
};

// One depth-first pass from the start over the tree's moves, in list
// order, for the first line that reaches `target`, skipping every line that
// can no longer reach it; with `plies` at or above 0, only lines of that
// many plies. Reads at most the records left in `out`'s budget. Starts and
// ends at the starting position.
void search_tree(const position_shape& target, int plies, fen_search& out) {
    position_shape now;
    std::int32_t next_at[max_learned_plies + 1];
    int steps_at[max_learned_plies + 1];
    std::int32_t cursor = 1;
    steps_at[0] = 0;
    learn_rec_reader records;
    learn_rec r;
    const int deepest = plies >= 0 ? std::min(plies, max_learned_plies) : max_learned_plies;
    out.line.clear();
    for (;;) {
        const int ply = worker.ply;
        if (cursor == 0 || steps_at[ply] >= max_list_length || !valid_node(cursor)) {
            if (ply == 0) break;
            take_back();
            out.line.pop_back();
            cursor = next_at[ply - 1];
            continue;
        }
        if (out.records >= explorer_fen_search_records) {
            out.complete = false;
            break;
        }
        ++out.records;
        ++steps_at[ply];
        if (!records.read(cursor, r)) {
            cursor = 0;
            continue;
        }
        const move_bytes m = playable_move(r.move);
        if (r.move.from > 63 || r.move.to > 63 || !legal_move(m)) {
            cursor = r.sibling;
            continue;
        }
        make_move(m);
        out.line.push_back(m);
        read_shape(now);
        if ((plies < 0 || worker.ply == plies) && same_position(now, target)) {
            out.found = true;
            break;
        }
        next_at[ply] = r.sibling;
        if (r.child != 0 && worker.ply < deepest && can_reach(now, target) &&
            moves_suffice(now, target, plies >= 0 ? plies - worker.ply : -1)) {
            cursor = r.child;
            steps_at[worker.ply] = 0;
        } else {
            take_back();
            out.line.pop_back();
            cursor = r.sibling;
        }
    }
    while (worker.ply > 0) take_back();
    if (!out.found) out.line.clear();
}

// Plays the moves of `records` from the start and tells whether they reach
// `target`; the moves go to out.line when they do. Ends at the start.
bool replay_line(const std::vector<std::int32_t>& records, const position_shape& target, fen_search& out) {
    learn_rec r;
    bool reached = true;
    out.line.clear();
    for (const std::int32_t n : records) {
        ++out.records;
        if (!read_learn_rec(n, r)) {
            reached = false;
            break;
        }
        const move_bytes m = playable_move(r.move);
        if (r.move.from > 63 || r.move.to > 63 || !legal_move(m)) {
            reached = false;
            break;
        }
        make_move(m);
        out.line.push_back(m);
    }
    if (reached) {
        position_shape now;
        read_shape(now);
        reached = same_position(now, target);
    }
    while (worker.ply > 0) take_back();
    if (!reached) out.line.clear();
    return reached;
}

// The index's line to `target`, whose key is `key`: of the records of its
// fingerprint (in the walk's order, the order the tree search meets them),
// the first whose line is `plies` long, else the first of any length;
// each is taken only once its line, replayed from the file, reaches the
// position.
bool find_in_index(const position_shape& target, std::uint64_t key, int plies, fen_search& out) {
    const std::vector<std::int32_t> candidates = tree_index.records_of(key);
    std::vector<std::vector<std::int32_t>> lines(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) tree_index.line_to(candidates[i], lines[i]);
    for (const bool own_length : {true, false})
        for (const std::vector<std::int32_t>& line : lines) {
            const bool of_length = static_cast<int>(line.size()) == plies;
            if (line.empty() || of_length != own_length) continue;
            if (replay_line(line, target, out)) return true;
        }
    return false;
}

// The tree's first line to `target` (whose key is `key`): the lines of the
// FEN's own ply count first (`plies`, from its move number; -1 when it has
// none), then, if none of them reaches it, lines of any length. The index
// answers for the tree as it was at start; a position it does not hold
// (learned since, or not in the tree at all) is searched for.
fen_search find_in_tree(const position_shape& target, std::uint64_t key, int plies) {
    fen_search out;
    position_shape now;
    read_shape(now);
    if (castling_rights_held() == target.rights && same_position(now, target)) {
        out.found = true;
        return out;
    }
    if (find_in_index(target, key, plies, out)) {
        out.found = out.indexed = true;
        return out;
    }
    fen_search searched;
    if (plies > 0 && plies <= max_learned_plies) search_tree(target, plies, searched);
    if (!searched.found && searched.complete) search_tree(target, -1, searched);
    searched.records += out.records;
    return searched;
}

// The ply of a FEN's position in its game, from the side to move and the
// move number; -1 when the FEN gives no number.
int fen_ply(const std::string& fen) {
    std::istringstream in(fen);
    std::string field[6];
    for (std::string& f : field) in >> f;
    char* end = nullptr;
    const long number = std::strtol(field[5].c_str(), &end, 10);
    if (field[5].empty() || *end != '\0' || number < 1 || number > 1000) return -1;
    return static_cast<int>(2 * (number - 1) + (field[1] == "b" ? 1 : 0));
}

// ---------------------------------------------------------------- one position

// Whether every move of the game on the ply stack is a move of the tree,
// each in the list of the one before.
bool line_in_tree() {
    std::int32_t list = 1, last = 0;
    learn_rec r;
    for (int i = 0; i < worker.ply; ++i) {
        const std::int32_t n = list != 0 ? find_sibling(list, worker.ply_stack[i].move, last) : 0;
        if (n == 0 || !read_learn_rec(n, r)) return false;
        list = r.child;
    }
    return true;
}


// What a request names: moves from the start, or from a FEN, with the
// answer's parts known before the tree is read.
struct position_request {
    std::string fen;                 // empty: the start
    std::vector<std::string> moves;  // after the start or the FEN
};

void move_json(json_text& j, const learned_move& m) {
    j.open('{');
    if (m.san.empty()) j.key("san").null();
    else j.key("san").str(m.san);
    j.key("uci").str(m.coordinates);
    j.key("record").num(m.record);
    j.key("games").num(node_games(m.rec));
    j.key("white_wins").num(m.rec.white_wins);
    j.key("draws").num(m.rec.draws);
    j.key("black_wins").num(m.rec.black_wins);
    j.key("won").num(m.won);
    j.key("drawn").num(m.drawn);
    j.key("lost").num(m.lost);
    j.key("score").num(m.rec.score);
    j.key("depth").num(m.rec.depth);
    j.key("mark").num(m.rec.mark);
    j.key("book").str(book_share_text(m));
    j.key("book_share").real(m.book_share);
    j.key("book_possible").boolean(m.book_possible);
    j.key("sound").boolean(!m.san.empty() && counters_sound(m.rec));
    j.close('}');
}

explorer_reply position_answer(const position_request& q) {
    start_new_game();
    json_text j;
    j.open('{');
    bool from_start = true;
    std::vector<std::string> notes;
    std::vector<std::string> sans, coords;
    if (!q.fen.empty()) {
        if (!parse_fen(q.fen.c_str())) {
            start_new_game();
            return error_reply(400, "not a FEN of a legal position: " + q.fen);
        }
        if (!game_from_start()) {
            position_shape target;
            read_shape(target);
            target.rights = board_setup.castling;  // as parse_fen read it, without the rights it cannot hold
            const std::uint64_t key = position_index_key(target.rights);
            start_new_game();
            const fen_search found = find_in_tree(target, key, fen_ply(q.fen));
            j.key("fen_search").open('{');
            j.key("found").boolean(found.found);
            j.key("index").boolean(found.indexed);
            j.key("complete").boolean(found.complete);
            j.key("records").num(found.records);
            j.close('}');
            if (found.found) {
                for (const move_bytes& m : found.line) {
                    sans.push_back(san_text(m));
                    coords.push_back(coordinate_text(m));
                    make_move(m);
                }
            } else {
                from_start = false;
                parse_fen(q.fen.c_str());
                notes.push_back(found.complete
                                    ? "No line of the tree reaches this position."
                                    : "No line of the tree reaches this position within the " +
                                          std::to_string(explorer_fen_search_records) +
                                          " records the search reads; lines past them were not searched.");
            }
        }
    }
    const int first_ply = from_start ? 0 : (board_setup.move_number_base == 3 ? 1 : 0);
    for (const std::string& t : q.moves) {
        if (worker.ply >= max_learned_plies) {
            while (worker.ply > 0) take_back();
            return error_reply(400, "the move list is longer than " + std::to_string(max_learned_plies) + " plies");
        }
        const move_bytes m = parse_move_text(t);
        if (m.type == t_empty) {
            const std::string after = sans.empty() ? (from_start ? "the start" : "the FEN")
                                                   : line_text(sans, first_ply);
            while (worker.ply > 0) take_back();
            return error_reply(400, t + " is not a legal move after " + after);
        }
        sans.push_back(san_text(m));
        coords.push_back(coordinate_text(m));
        make_move(m);
    }
    j.key("from_start").boolean(from_start);
    j.key("fen").str(from_start ? position_fen() : q.moves.empty() ? q.fen : std::string());
    j.key("white_to_move").boolean(worker.white_to_move != 0);
    j.key("first_ply").num(first_ply);
    j.key("line").open('[');
    for (std::size_t i = 0; i < sans.size(); ++i)
        j.open('{').key("san").str(sans[i]).key("uci").str(coords[i]).close('}');
    j.close(']');
    j.key("board").open('[');
    for (int sq = 0; sq < 64; ++sq) {
        static const char letters[] = "PNBRQKpnbrqk";
        const int k = kind_at(sq);
        j.str(k >= 0 && k < 12 ? std::string(1, letters[k]) : std::string());
    }
    j.close(']');
    j.key("legal").open('[');
    for (const move_rec& m : legal_move_list()) j.open('{').key("uci").str(coordinate_text(m)).key("san").str(san_text(m)).close('}');
    j.close(']');
    bool found = false;
    double none_share = 0;
    std::vector<learned_move> moves;
    if (from_start) moves = learned_moves_here(found, none_share);
    const bool reached = from_start && line_in_tree();
    learn_rec h;
    const bool book_off = !read_learn_rec(0, h) || header_book_off(h) != 0;
    j.key("in_tree").boolean(reached);
    j.key("moves").open('[');
    const learned_move* choice = nullptr;
    for (const learned_move& m : moves) {
        move_json(j, m);
        if (m.book_share > 0 && (!choice || m.book_share > choice->book_share)) choice = &m;
        if (m.san.empty())
            notes.push_back("Record " + std::to_string(m.record) + " holds a move (" + m.coordinates +
                            ") that is not legal here: the record is damaged or was being written.");
        else if (!counters_sound(m.rec))
            notes.push_back("Record " + std::to_string(m.record) + " holds negative game counts: it is damaged.");
    }
    j.close(']');
    j.key("book").open('{');
    j.key("off").boolean(book_off);
    j.key("search_share").real(found ? none_share : 1.0);
    if (choice) j.key("choice").str(choice->coordinates);
    else j.key("choice").null();
    if (found && !moves.empty()) j.key("sentence").str(book_share_sentence(none_share, book_off));
    j.close('}');
    j.key("notes").open('[');
    for (const std::string& n : notes) j.str(n);
    j.close(']');
    j.close('}');
    while (worker.ply > 0) take_back();
    return {200, j.text()};
}

const std::string* param(const explorer_params& params, const char* name) {
    for (const auto& [k, v] : params)
        if (k == name) return &v;
    return nullptr;
}

}  // namespace

void explorer_read_summary(const std::string& name) {
    summary = {};
    summary.name = name;
    start_new_game();
    refresh_learn_size();
    tree_index.start(learn_file.records);
    const learn_walk_result w = walk_learn_tree(&tree_index);
    tree_index.finish();
    summary.clean = w.clean;
    if (w.clean) {
        summary.nodes = w.nodes;
        summary.depth = w.depth;
    } else {
        summary.fault = w.fault ? w.fault : "damaged";
        summary.fault_record = w.fault_record;
        const learn_tree_stats s = learn_tree_statistics();
        summary.nodes = s.nodes;
        summary.depth = s.depth;
    }
    summary.read = true;
}

explorer_reply explorer_get(const std::string& path, const explorer_params& params) {
    for (const auto& [k, v] : params)
        if (k.size() > 16 || v.size() > explorer_max_field)
            return error_reply(400, "the request is too long: a field holds at most " +
                                        std::to_string(explorer_max_field) + " characters");
    if (path == "/api/summary") {
        json_text j;
        summary_json(j);
        return {200, j.text()};
    }
    if (path == "/api/position") {
        for (const auto& [k, v] : params)
            if (k != "moves" && k != "fen") return error_reply(400, "unknown field " + k + " (moves= and fen= are known)");
        position_request q;
        if (const std::string* fen = param(params, "fen")) q.fen = *fen;
        if (const std::string* moves = param(params, "moves")) q.moves = move_tokens(*moves);
        return position_answer(q);
    }
    return error_reply(404, "no such page: " + path.substr(0, 100) + " (the interface has /api/position and /api/summary)");
}

std::string explorer_tree_json(int plies, int min_games, int& positions, bool& cut) {
    positions = 0;
    cut = false;
    json_text j;
    j.open('{');
    j.key("summary");
    summary_json(j);
    j.key("plies").num(plies);
    j.key("min_games").num(min_games);
    j.key("positions").open('{');
    // Depth-first over the lines to export; each entry is the line's moves.
    std::vector<std::vector<std::string>> todo{{}};
    while (!todo.empty()) {
        const std::vector<std::string> line = todo.back();
        todo.pop_back();
        if (positions >= explorer_max_export_positions) {
            cut = true;
            break;
        }
        position_request q;
        q.moves = line;
        const explorer_reply r = position_answer(q);
        if (r.status != 200) continue;
        std::string key;
        for (const std::string& m : line) key += (key.empty() ? "" : " ") + m;
        j.key(key.c_str()).raw(r.body);
        ++positions;
        if (static_cast<int>(line.size()) >= plies) continue;
        // the moves to follow, read again from the answer's own source
        start_new_game();
        for (const std::string& t : line) make_move(parse_move_text(t));
        bool found = false;
        double none_share = 0;
        const std::vector<learned_move> moves = learned_moves_here(found, none_share, 0);
        while (worker.ply > 0) take_back();
        for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
            if (m->san.empty() || !counters_sound(m->rec) || node_games(m->rec) < min_games) continue;
            std::vector<std::string> next = line;
            next.push_back(m->coordinates);
            todo.push_back(std::move(next));
        }
    }
    j.close('}');
    j.close('}');
    return j.text();
}

}  // namespace kivo
