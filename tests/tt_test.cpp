// The transposition table: store and probe, entries mixed from two writes,
// the replacement rule, mate
// scores across plies, the cleared table, the use of a probe result, and
// the principal variation written into the table and walked for printing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/repetition.h"
#include "search/search.h"
#include "search/tt.h"
#include "support.h"

namespace {

using namespace kivo;

int square_of(const char* s) { return (s[0] - 'a') + 8 * (s[1] - '1'); }

// A move by its coordinate text, with the type of the piece on its origin.
move_rec move_of(const char* text, int score = 0, int flags = 0) {
    move_rec m;
    m.from = static_cast<std::uint8_t>(square_of(text));
    m.to = static_cast<std::uint8_t>(square_of(text + 2));
    m.type = static_cast<std::uint8_t>(worker.piece_list[worker.board[m.from]].type);
    m.flags = static_cast<std::uint8_t>(flags);
    m.score = score;
    return m;
}

move_bytes bytes(int from, int to, int type, int flags) {
    return {static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), static_cast<std::uint8_t>(type),
            static_cast<std::uint8_t>(flags)};
}

void play(const std::vector<const char*>& moves) {
    for (const char* m : moves) make_move(move_of(m));
}

void take_back_all() {
    while (worker.ply > 0) take_back();
}

// The knights' round trip leads back to the start position with its key.
const std::vector<const char*> knight_cycle = {"g1f3", "g8f6", "f3g1", "f6g8"};

class TransTable : public ::testing::Test {
protected:
    void SetUp() override {
        kivo_test::set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        worker.root_ply = 0;
        worker.iteration_depth = 1;
        tt_clear();
    }
    void TearDown() override {
        take_back_all();
        worker.root_ply = 0;
        worker.iteration_depth = 1;
        tt_clear();
    }
};

TEST_F(TransTable, StoreThenProbe) {
    const std::uint64_t start_key = worker.pos_key;
    worker.root_ply = 3;
    tt_store(exact, 123, move_of("g1f3"), 5);
    const tt_entry* e = tt_probe();
    ASSERT_EQ(e, tt_bucket());
    EXPECT_EQ(tt_read(*e).key_check, static_cast<std::uint32_t>(start_key >> 32));
    EXPECT_EQ(tt_move(*e), bytes(sq_g1, square_of("f3"), t_wn, exact));
    EXPECT_EQ(tt_read(*e).score, 123);
    EXPECT_EQ(tt_read(*e).depth, 5);
    EXPECT_EQ(tt_read(*e).age, 3);

    play({"e2e4"});
    EXPECT_EQ(tt_probe(), nullptr);
    take_back();

    // A position of the same bucket with another high half is told apart,
    // and the first position is then found in the second entry.
    worker.pos_key = start_key ^ 0xABCD000000000000ull;
    EXPECT_EQ(tt_probe(), nullptr);
    tt_store(lower_bound, -7, move_of("b1c3"), 6);
    EXPECT_EQ(tt_probe(), tt_bucket());
    worker.pos_key = start_key;
    EXPECT_EQ(tt_probe(), tt_bucket() + 1);
    EXPECT_EQ(tt_read(*tt_probe()).score, 123);
}

// An entry whose words come from two writes (what a reader can meet when
// two threads write one entry at once) fails its check: it is neither
// found by the probe nor followed by the picker's look at the next entry.
TEST_F(TransTable, AnEntryMixedFromTwoWritesIsNotFound) {
    const std::uint64_t start_key = worker.pos_key;
    tt_store(exact, 123, move_of("g1f3"), 5);
    const tt_entry whole = *tt_bucket();
    tt_clear();
    tt_store(lower_bound, -40, move_of("b1c3"), 9);
    const tt_entry other = *tt_bucket();
    ASSERT_NE(other.move_word, whole.move_word);
    ASSERT_NE(other.data_word, whole.data_word);

    struct mix { const char* what; tt_entry entry; };
    const mix mixes[] = {
        {"the other write's move", {whole.folded_check, other.move_word, whole.data_word}},
        {"the other write's score and depth", {whole.folded_check, whole.move_word, other.data_word}},
        {"the other write's check", {other.folded_check, whole.move_word, whole.data_word}},
    };
    for (const mix& m : mixes) {
        SCOPED_TRACE(m.what);
        tt_clear();
        *tt_bucket() = m.entry;
        worker.pos_key = start_key;
        EXPECT_EQ(tt_probe(), nullptr);
    }
    // Whole entries are found, the same position's in either slot.
    tt_clear();
    tt_bucket()[1] = whole;
    tt_data d;
    EXPECT_EQ(tt_probe(d), tt_bucket() + 1);
    EXPECT_EQ(d.score, 123);
    EXPECT_EQ(d.depth, 5);
    EXPECT_EQ(tt_move(d), bytes(sq_g1, square_of("f3"), t_wn, exact));
}

TEST_F(TransTable, ReplacementRule) {
    const std::uint64_t a = 0x1111111100000010ull, b = 0x2222222200000010ull;
    const std::uint32_t a_hi = 0x11111111u, b_hi = 0x22222222u;
    const move_bytes a_move{1, 18, t_wn, 0}, b_move{6, 21, t_wn, 0};
    worker.root_ply = 7;
    worker.pos_key = a;
    tt_entry* const first = tt_bucket();
    tt_entry* const second = first + 1;

    tt_store(exact, 10, a_move, 5);
    EXPECT_EQ(tt_read(*first).key_check, a_hi);

    // Shallower than the first entry of this search: to the second entry...
    worker.pos_key = b;
    tt_store(lower_bound, 20, b_move, 3);
    EXPECT_EQ(tt_read(*first).key_check, a_hi);
    EXPECT_EQ(tt_read(*first).depth, 5);
    EXPECT_EQ(tt_read(*second).key_check, b_hi);
    EXPECT_EQ(tt_read(*second).score, 20);

    // ...and dropped when it has no move.
    tt_store(lower_bound, 30, null_move, 4);
    EXPECT_EQ(tt_read(*first).key_check, a_hi);
    EXPECT_EQ(tt_read(*second).score, 20);
    EXPECT_EQ(tt_read(*second).depth, 3);

    // As deep as the first entry: the first entry moves to the second.
    tt_store(upper_bound, 40, b_move, 5);
    EXPECT_EQ(tt_read(*first).key_check, b_hi);
    EXPECT_EQ(tt_read(*first).score, 40);
    EXPECT_EQ(tt_read(*first).bound, upper_bound);
    EXPECT_EQ(tt_read(*second).key_check, a_hi);
    EXPECT_EQ(tt_read(*second).score, 10);
    worker.pos_key = a;
    EXPECT_EQ(tt_probe(), second);

    // A first entry without a move is overwritten, not kept.
    tt_store(upper_bound, -5, null_move, 6);
    EXPECT_EQ(tt_read(*first).key_check, a_hi);
    EXPECT_EQ(tt_read(*second).key_check, b_hi);
    worker.pos_key = b;
    tt_store(exact, 1, b_move, 7);
    EXPECT_EQ(tt_read(*first).key_check, b_hi);
    EXPECT_EQ(tt_read(*first).score, 1);
    EXPECT_EQ(tt_read(*second).key_check, b_hi);
    EXPECT_EQ(tt_read(*second).score, 40);
    worker.pos_key = a;
    EXPECT_EQ(tt_probe(), nullptr);

    // A deeper entry of an earlier search is not protected.
    worker.root_ply = 8;
    tt_store(lower_bound, 2, a_move, 1);
    EXPECT_EQ(tt_read(*first).key_check, a_hi);
    EXPECT_EQ(tt_read(*first).depth, 1);
    EXPECT_EQ(tt_read(*first).age, 8);
    EXPECT_EQ(tt_read(*second).key_check, b_hi);
    EXPECT_EQ(tt_read(*second).depth, 7);

    // Two results for one position fill both entries.
    tt_store(exact, 3, b_move, 2);
    EXPECT_EQ(tt_read(*first).key_check, a_hi);
    EXPECT_EQ(tt_read(*second).key_check, a_hi);
    EXPECT_EQ(tt_move(*first).to, b_move.to);
    EXPECT_EQ(tt_move(*second).to, a_move.to);
}

struct mate_case {
    int store_ply, store_root, probe_ply, probe_root;
    int bound, score, expected;
};

// ply 0 and ply 4 (after the knights' round trip) hold the same position.
const mate_case mate_cases[] = {
    {4, 1, 0, 0, exact, 32760, 32763},          // s + p - q with p 3, q 0
    {0, 0, 4, 2, exact, 32760, 32758},          // p 0, q 2
    {4, 0, 4, 3, exact, -32760, -32763},        // s - p + q with p 4, q 1
    {4, 1, 0, 0, lower_bound, 16384, 16387},    // the threshold counts as a mate
    {4, 0, 0, 0, lower_bound, 16383, 16383},    // just below it does not
    {4, 0, 0, 0, upper_bound, -16384, -16388},
    {0, 0, 4, 0, exact, -50, -50},              // ordinary scores at any ply
    {4, 0, 4, 0, upper_bound, 32800, 32763},    // beyond 16 bits: saturated, not wrapped
    {0, 0, 0, 0, upper_bound, -40000, -32768},
};

TEST_F(TransTable, MateScoresAcrossPlies) {
    const std::uint64_t start_key = worker.pos_key;
    for (const mate_case& c : mate_cases) {
        SCOPED_TRACE(testing::Message() << "score " << c.score << " stored at " << c.store_ply - c.store_root
                                        << " probed at " << c.probe_ply - c.probe_root);
        tt_clear();
        if (c.store_ply) play(knight_cycle);
        ASSERT_EQ(worker.pos_key, start_key);
        worker.root_ply = c.store_root;
        tt_store(c.bound, c.score, move_of("b1c3"), 4);
        take_back_all();
        if (c.probe_ply) play(knight_cycle);
        worker.root_ply = c.probe_root;
        const tt_entry* e = tt_probe();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(tt_score(tt_read(*e)), c.expected);
        take_back_all();
    }
}

TEST_F(TransTable, ClearedTable) {
    tt_store(exact, 55, move_of("e2e4"), 9);
    ASSERT_NE(tt_probe(), nullptr);
    tt_clear();
    EXPECT_EQ(tt_probe(), nullptr);
    for (const tt_entry& e : tt_table()) {
        ASSERT_EQ(tt_read(e).key_check, 0u);
        ASSERT_EQ(tt_move(e), (move_bytes{0, 0, 0, 0}));
        ASSERT_EQ(tt_read(e).score, 0);
        ASSERT_EQ(tt_read(e).depth, 0);
        ASSERT_EQ(tt_read(e).age, 0);
    }

    // A key whose high half is 0 meets a cleared entry, which never cuts
    // off and whose move is no move of the position.
    worker.pos_key &= 0xFFFFFFFFull;
    tt_data e;
    ASSERT_NE(tt_probe(e), nullptr);
    int alpha = -100, beta = 100, score = 12345;
    EXPECT_FALSE(tt_cutoff(&e, 1, alpha, beta, score));
    EXPECT_EQ(alpha, -100);
    EXPECT_EQ(beta, 100);
    EXPECT_EQ(validate_move(tt_move(e)), 0);
}

struct cutoff_case {
    const char* what;
    int bound, stored, entry_depth;
    int alpha, beta;
    bool returns;
    int score, alpha_after, beta_after;
};

const cutoff_case cutoff_cases[] = {
    {"exact returns its score", exact, 50, 3, -100, 100, true, 50, -100, 100},
    {"exact too shallow", exact, 50, 2, -100, 100, false, 0, -100, 100},
    {"upper bound at alpha returns alpha", upper_bound, 50, 3, 50, 100, true, 50, 50, 100},
    {"upper bound below alpha returns alpha", upper_bound, 40, 3, 50, 100, true, 50, 50, 100},
    {"upper bound inside narrows beta", upper_bound, 50, 3, 0, 100, false, 0, 0, 50},
    {"upper bound above beta changes nothing", upper_bound, 150, 5, 0, 100, false, 0, 0, 100},
    {"lower bound at beta returns beta", lower_bound, 40, 3, -100, 40, true, 40, -100, 40},
    {"lower bound above beta returns beta", lower_bound, 50, 3, -100, 40, true, 40, -100, 40},
    {"lower bound inside narrows alpha", lower_bound, 50, 3, 0, 100, false, 0, 50, 100},
    {"lower bound below alpha changes nothing", lower_bound, -50, 3, 0, 100, false, 0, 0, 100},
    {"exact bit first", exact | upper_bound, 50, 3, -100, 100, true, 50, -100, 100},
    {"a promotion choice beside the exact bit", promo_knight | exact, 50, 3, -100, 100, true, 50, -100, 100},
    {"upper bit before lower bit", upper_bound | lower_bound, 50, 3, 0, 100, false, 0, 0, 50},
};

TEST_F(TransTable, UseOfAProbeResult) {
    const int node_depth = 3;
    for (const cutoff_case& c : cutoff_cases) {
        SCOPED_TRACE(c.what);
        tt_data e{};
        e.bound = static_cast<std::uint8_t>(c.bound);
        e.score = static_cast<std::int16_t>(c.stored);
        e.depth = static_cast<std::uint8_t>(c.entry_depth);
        int alpha = c.alpha, beta = c.beta, score = 0;
        EXPECT_EQ(tt_cutoff(&e, node_depth, alpha, beta, score), c.returns);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(alpha, c.alpha_after);
        EXPECT_EQ(beta, c.beta_after);
    }
    int alpha = 0, beta = 1, score = 7;
    EXPECT_FALSE(tt_cutoff(nullptr, 1, alpha, beta, score));
    EXPECT_EQ(score, 7);

    // The score is used relative to the root.
    play({"e2e4", "e7e5", "g1f3"});  // search ply 3
    tt_data e{};
    e.bound = exact;
    e.score = 32763;
    EXPECT_TRUE(tt_cutoff(&e, 0, alpha, beta, score));
    EXPECT_EQ(score, 32760);
}

// Writes the line as the root's principal variation.
void set_root_pv(const std::vector<move_rec>& line) {
    ply_rec& root = worker.ply_stack[worker.root_ply];
    root.pv_length = static_cast<int>(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) root.pv[i] = line[i];
}

// The line's moves, each made after the one before, with scores.
std::vector<move_rec> line_of(const std::vector<const char*>& moves, const std::vector<int>& scores) {
    std::vector<move_rec> line;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        line.push_back(move_of(moves[i], scores[i]));
        make_move(line.back());
    }
    for (std::size_t i = 0; i < moves.size(); ++i) take_back();
    return line;
}

const std::vector<const char*> ruy_lopez = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"};

TEST_F(TransTable, PrincipalVariationInsertion) {
    const std::uint64_t start_key = worker.pos_key;
    worker.iteration_depth = 3;
    const std::vector<move_rec> line = line_of(ruy_lopez, {25, -25, 32000, 0, 12});
    set_root_pv(line);
    // An entry of another position in the root's first entry keeps its age.
    tt_data foreign = tt_read(*tt_bucket());
    foreign.key_check = 12345;
    foreign.age = 0x5A;
    tt_write(*tt_bucket(), foreign);
    // The position after e2e4 already has an entry.
    play({"e2e4"});
    tt_store(lower_bound, 77, move_of("d7d5"), 9);
    take_back();

    tt_insert_pv();
    EXPECT_EQ(worker.ply, 0);
    EXPECT_EQ(worker.cur_ply, worker.ply_stack);
    EXPECT_EQ(worker.pos_key, start_key);

    const int depths[] = {3, 2, 1, 0, 0};  // iteration depth - i, never below 0
    for (std::size_t i = 0; i < line.size(); ++i) {
        SCOPED_TRACE(ruy_lopez[i]);
        const tt_entry* e = tt_probe();
        ASSERT_EQ(e, tt_bucket());
        if (i == 1) {
            EXPECT_EQ(tt_read(*e).score, 77);
            EXPECT_EQ(tt_read(*e).depth, 9);
            EXPECT_EQ(tt_read(*e).to, square_of("d5"));
        } else {
            EXPECT_EQ(tt_move(*e), (move_bytes{line[i].from, line[i].to, line[i].type, exact}));
            EXPECT_EQ(tt_read(*e).score, line[i].score);  // no mate-score conversion
            EXPECT_EQ(tt_read(*e).depth, depths[i]);
        }
        const tt_entry& second = tt_bucket()[1];
        EXPECT_EQ(tt_read(second).key_check, 0u);
        EXPECT_EQ(tt_read(second).depth, 0);
        make_move(line[i]);
    }
    EXPECT_EQ(tt_probe(), nullptr);
    take_back_all();
    EXPECT_EQ(tt_read(*tt_bucket()).age, 0x5A);
}

// The entry's depth byte and 16-bit score hold what they are given up to
// their limits: a deeper or wider value saturates, never wraps.
TEST_F(TransTable, DepthsAndVariationScoresSaturateAtTheirFields) {
    struct depth_case {
        int depth, expected;
    };
    for (const depth_case& c : {depth_case{-3, 0}, {0, 0}, {255, 255}, {256, 255}, {1000, 255}}) {
        tt_clear();
        tt_store(exact, 5, move_of("g1f3"), c.depth);
        ASSERT_NE(tt_probe(), nullptr) << c.depth;
        EXPECT_EQ(tt_read(*tt_probe()).depth, c.expected) << c.depth;
    }
    struct pv_case {
        int iteration_depth, score, expected_depth, expected_score;
    };
    const pv_case cases[] = {
        {3, 40000, 3, 32767}, {3, 32768, 3, 32767}, {3, -40000, 3, -32768}, {3, -123, 3, -123}, {300, 7, 255, 7},
    };
    for (const pv_case& c : cases) {
        SCOPED_TRACE(c.score);
        tt_clear();
        worker.iteration_depth = c.iteration_depth;
        set_root_pv(line_of({"e2e4"}, {c.score}));
        tt_insert_pv();
        ASSERT_NE(tt_probe(), nullptr);
        EXPECT_EQ(tt_read(*tt_probe()).score, c.expected_score);
        EXPECT_EQ(tt_read(*tt_probe()).depth, c.expected_depth);
    }
}

TEST_F(TransTable, PrincipalVariationInsertionStopsAtAnInvalidMove) {
    std::vector<move_rec> line = line_of({"e2e4", "e7e5"}, {10, 20});
    line.push_back({bytes(sq_e1, square_of("e3"), t_wk, 0), 30});  // not a king move
    line.push_back(move_of("g1f3"));
    set_root_pv(line);
    worker.iteration_depth = 4;
    tt_insert_pv();
    EXPECT_EQ(worker.ply, 0);
    ASSERT_NE(tt_probe(), nullptr);
    play({"e2e4"});
    ASSERT_NE(tt_probe(), nullptr);
    play({"e7e5"});
    EXPECT_EQ(tt_probe(), nullptr);
}

TEST_F(TransTable, PrincipalVariationKeepsThePromotionChoice) {
    kivo_test::set_position("8/P7/8/8/8/8/8/k6K w - - 0 1");
    set_root_pv({move_of("a7a8", 900, promo_knight)});
    worker.iteration_depth = 2;
    tt_insert_pv();
    tt_data e;
    ASSERT_NE(tt_probe(e), nullptr);
    EXPECT_EQ(e.bound, promo_knight | exact);
    int alpha = -100, beta = 100, score = 0;
    EXPECT_TRUE(tt_cutoff(&e, 2, alpha, beta, score));
    EXPECT_EQ(score, 900);
}

// The caller's side of a walk: its root move made and entered, its text
// put first, then everything taken back again.
struct walk_result {
    std::string text;
    int made;
};

walk_result walk_from_root(const char* root_move, std::size_t size) {
    const std::uint64_t root_key = worker.pos_key;
    const int start_ply = worker.ply;
    rep_insert();
    make_move(move_of(root_move));
    rep_insert();
    std::vector<char> buffer(size + 16, 'x');
    std::snprintf(buffer.data(), size, "%s ", root_move);
    const int made = tt_walk_pv(buffer.data(), size);
    for (std::size_t i = size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 'x') << "written past the end";
    EXPECT_LT(strnlen(buffer.data(), size), size) << "unterminated";
    EXPECT_EQ(worker.ply, start_ply + 1 + made);
    while (worker.ply > start_ply) {
        rep_remove();
        take_back();
    }
    rep_remove();
    EXPECT_EQ(worker.pos_key, root_key);
    return {std::string(buffer.data()), made};
}

TEST_F(TransTable, WalkPrintsTheInsertedVariation) {
    worker.iteration_depth = 5;
    set_root_pv(line_of(ruy_lopez, {1, 2, 3, 4, 5}));
    tt_insert_pv();
    const walk_result w = walk_from_root("e2e4", 128);
    EXPECT_EQ(w.text, "e2e4 e7e5 g1f3 b8c6 f1b5 ");
    EXPECT_EQ(w.made, 4);
}

TEST_F(TransTable, WalkStopsAtMovelessOrInvalidEntries) {
    play({"e2e4"});
    tt_store(exact, 0, move_of("e7e5"), 2);
    play({"e7e5"});
    tt_store(lower_bound, 0, null_move, 1);  // a null-move result has no move
    take_back_all();
    EXPECT_EQ(walk_from_root("e2e4", 64).text, "e2e4 e7e5 ");

    play({"e2e4"});
    tt_store(exact, 0, bytes(square_of("e7"), square_of("e4"), t_bp7, 0), 2);  // blocked pawn
    take_back_all();
    EXPECT_EQ(walk_from_root("e2e4", 64).text, "e2e4 ");
}

// Stores the knights' round trip, so that the table leads back to the
// start position for ever.
void store_knight_cycle() {
    for (const char* m : knight_cycle) {
        tt_store(exact, 0, move_of(m), 3);
        play({m});
    }
    take_back_all();
}

// The walk of the knights' round trip from a root that occurred `earlier`
// times before and lies `above` plies above the search's start.
TEST_F(TransTable, KnightCycleWalkEndsAtARepetitionOrTheLineLimit) {
    const struct {
        const char* name;
        int earlier, above;
        const char* text;
        int made;
    } cases[] = {
        {"ends at the third occurrence", 0, 0, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 ", 7},
        {"ends at a position already met three times", 2, 0, "g1f3 g8f6 f3g1 f6g8 ", 3},
        {"stays within the line limit", 0, pv_walk_plies - 4, "g1f3 g8f6 f3g1 f6g8 ", 3},
    };
    store_knight_cycle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.earlier; ++i) rep_insert();
        for (int i = 0; i < c.above; ++i) make_move(move_of(knight_cycle[i % 4]));
        const walk_result w = walk_from_root("g1f3", 256);
        EXPECT_EQ(w.text, c.text);
        EXPECT_EQ(w.made, c.made);
        take_back_all();
        for (int i = 0; i < c.earlier; ++i) rep_remove();
    }
}

TEST_F(TransTable, WalkTextIsBoundedBySize) {
    store_knight_cycle();
    const std::string full = "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 ";
    for (std::size_t size = 6; size <= full.size() + 4; ++size) {
        SCOPED_TRACE(size);
        const walk_result w = walk_from_root("g1f3", size);
        const std::size_t moves = std::min<std::size_t>((size - 1) / 5, 8);
        EXPECT_EQ(w.text, full.substr(0, moves * 5));
        EXPECT_EQ(w.made, static_cast<int>(moves) - 1);
    }
}

}  // namespace
