// The evaluation: personality file and its printout, pawn structure with
// the pawn hash, and the root piece-square tables with the sums.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "board/position.h"
#include "board/tables.h"
#include "eval/pawns.h"
#include "eval/personality.h"
#include "eval/root_tables.h"
#include "search/search.h"
#include "shell/shell.h"
#include "support.h"

namespace {

using namespace kivo;

// Every parameter with its default and the start of its printed line.
struct parameter {
    const char* key;
    int* value;
    int fallback;
    const char* label;
};

const parameter parameters[25] = {
    {"passed_pawn_bonus", &passed_pawn_bonus, 20, "passed pawn bonus                      =  "},
    {"isolated_pawn_penalty", &isolated_pawn_penalty, 10, "isolated pawn penalty                  =  "},
    {"frontal_pawn_bonus", &frontal_pawn_bonus, 16, "frontal pawn bonus                     =  "},
    {"doubled_pawn_penalty", &doubled_pawn_penalty, 12, "doubled pawn penalty                   =  "},
    {"blocked_pawn_penalty_bishop", &blocked_pawn_penalty_bishop, 30, "blocked pawn penalty (bishop)          =  "},
    {"blocked_pawn_penalty_knight", &blocked_pawn_penalty_knight, 24, "blocked pawn penalty (knight)          =  "},
    {"blocked_pawn_penalty_rook", &blocked_pawn_penalty_rook, 16, "blocked pawn penalty (rook)            =  "},
    {"blocked_pawn_penalty_queen", &blocked_pawn_penalty_queen, 12, "blocked pawn penalty (queen)           =  "},
    {"pawns_at_home_2_7_sq_bonus", &pawns_at_home_2_7_sq_bonus, 20, "pawns at home (2-7 squares) bonus      =  "},
    {"pawns_at_home_3_6_sq_bonus", &pawns_at_home_3_6_sq_bonus, 16, "pawns at home (3-6 squares) bonus      =  "},
    {"blocked_bishop_queen_2_7_sq", &blocked_bishop_queen_2_7_sq, 40, "blocked bishop (queen 2-7 squares)     =  "},
    {"blocked_bishop_queen_3_6_sq", &blocked_bishop_queen_3_6_sq, 36, "blocked bishop (queen 3-6 squares)     =  "},
    {"blocked_bishop_rook_2_7_sq", &blocked_bishop_rook_2_7_sq, 30, "blocked bishop (rook 2-7 squares)      =  "},
    {"blocked_bishop_rook_3_6_sq", &blocked_bishop_rook_3_6_sq, 24, "blocked bishop (rook 3-6 squares)      =  "},
    {"not_moving_centre_pawns_2_7_sq", &not_moving_centre_pawns_2_7_sq, 16, "not moving centre_pawns (2-7 squares)  =  "},
    {"not_moving_centre_pawns_3_6_sq", &not_moving_centre_pawns_3_6_sq, 8, "not moving centre_pawns (3-6 squares)  =  "},
    {"centre_pawn_bonus", &centre_pawn_bonus, 30, "center pawn bonus (e4/e5=opponent)     =  "},
    {"encourage_knight_bonus", &encourage_knight_bonus, 24, "encourage knight development bonus     =  "},
    {"encourage_bishop_bonus", &encourage_bishop_bonus, 20, "encourage bishop development bonus     =  "},
    {"c2_c7_pawn_bonus", &c2_c7_pawn_bonus, 40, "c2/c7 pawn encourage bonus             =  "},
    {"discourage_pawn_penalty", &discourage_pawn_penalty, 24, "discourage pawn penalty (row 4-5)      =  "},
    {"penalty_for_not_castling", &penalty_for_not_castling, 60, "penalty for not castling               =  "},
    {"discourage_king_moves", &discourage_king_moves, 10, "discourage king moves (in corner)      =  "},
    {"null_move_depth_reduction", &null_move_depth_reduction, 2, "null move depth reduction              =  "},
    {"resign", &resign, 1, "resign in lost position                =  "},
};

const parameter& parameter_named(const std::string& key) {
    for (const parameter& p : parameters)
        if (key == p.key) return p;
    ADD_FAILURE() << "no parameter " << key;
    return parameters[0];
}

std::string printed_line(const parameter& p, int v) {
    if (p.value == &resign) return std::string(p.label) + (v ? "yes\n" : "no\n");
    return p.label + std::to_string(v) + "\n";
}

// Puts the parameters, the engine mode and the statistics back as a fresh
// process has them, whatever a test changed.
class EvalTest : public ::testing::Test {
protected:
    void SetUp() override {
        kivo_test::init_engine();
        saved_mode = engine_mode;
    }
    void TearDown() override {
        for (const parameter& p : parameters) *p.value = p.fallback;
        engine_mode = saved_mode;
        clear_search_statistics();
        clear_pawn_hash();
    }
    int saved_mode = 0;
};

// ---------------------------------------------------------------------------
// Personality file

class PersonalityTest : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("kivo_eval_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        EvalTest::TearDown();
    }

    std::string write_file(const std::string& text) {
        const std::string path = (dir / "kivo.per").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::string load_and_capture(const std::string& path) {
        testing::internal::CaptureStdout();
        load_personality(path.c_str());
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    std::filesystem::path dir;
};

// The printout of a file that sets the given keys in this order: the found
// line, those lines, done, then every other parameter at its default.
std::string expected_printout(const std::string& path, const std::vector<std::pair<std::string, int>>& set) {
    std::string out = "\n" + path + " found. adjusting eval ....   \n";
    for (const auto& [key, v] : set) out += printed_line(parameter_named(key), v);
    out += "done. \n\n";
    for (const parameter& p : parameters) {
        bool seen = false;
        for (const auto& entry : set) seen |= entry.first == p.key;
        if (!seen) out += printed_line(p, p.fallback);
    }
    return out;
}

TEST_F(PersonalityTest, WithoutFileAllDefaultsArePrintedInKeyOrder) {
    const std::string out = load_and_capture((dir / "missing.per").string());
    std::string expected;
    for (const parameter& p : parameters) expected += printed_line(p, p.fallback);
    EXPECT_EQ(out, expected);
    EXPECT_NE(out.find("resign in lost position                =  yes\n"), std::string::npos);
    EXPECT_EQ(out.find("found"), std::string::npos);
    EXPECT_EQ(out.find("done."), std::string::npos);
    for (const parameter& p : parameters) EXPECT_EQ(*p.value, p.fallback) << p.key;
}

struct file_case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, int>> printed;  // lines between found and done
    std::vector<std::pair<std::string, int>> values;   // parameters that end off their default
};

std::vector<file_case> file_cases() {
    const std::string long_key(5000, 'k');
    const std::string long_value = "25" + std::string(6000, 'x');
    return {
        {"one entry", "*null_move_depth_reduction 3\n", {{"null_move_depth_reduction", 3}},
         {{"null_move_depth_reduction", 3}}},
        {"comment text around entries", "Kivo plays 3 pawns up.\n*c2_c7_pawn_bonus 41 and more text\n",
         {{"c2_c7_pawn_bonus", 41}}, {{"c2_c7_pawn_bonus", 41}}},
        {"value and key on separate lines, sign", "*doubled_pawn_penalty\n\n  -7\n", {{"doubled_pawn_penalty", -7}},
         {{"doubled_pawn_penalty", -7}}},
        {"duplicate keys, last wins", "*passed_pawn_bonus 25\n*isolated_pawn_penalty 4\n*passed_pawn_bonus 30\n",
         {{"passed_pawn_bonus", 25}, {"isolated_pawn_penalty", 4}, {"passed_pawn_bonus", 30}},
         {{"passed_pawn_bonus", 30}, {"isolated_pawn_penalty", 4}}},
        {"key without value swallows the next entry", "*passed_pawn_bonus\n*isolated_pawn_penalty 7\n",
         {{"passed_pawn_bonus", 0}}, {{"passed_pawn_bonus", 0}}},
        {"upper-case key is ignored", "*PASSED_PAWN_BONUS 99\n*Resign 0\n", {}, {}},
        {"unknown key is ignored with its value", "*passed_pawn 99 *frontal_pawn_bonus 5\n",
         {{"frontal_pawn_bonus", 5}}, {{"frontal_pawn_bonus", 5}}},
        {"extra development bonus is silent", "*extra_encourage_development_bonus 5\n*resign 0\n",
         {{"resign", 0}}, {{"resign", 0}}},
        {"resign yes is not a number", "*resign yes\n", {{"resign", 0}}, {{"resign", 0}}},
        {"trailing key without value sets 0", "*discourage_king_moves 7\n*unknown_key 77\n*discourage_king_moves",
         {{"discourage_king_moves", 7}, {"discourage_king_moves", 0}}, {{"discourage_king_moves", 0}}},
        {"lone trailing asterisk", "*centre_pawn_bonus 33\n*", {{"centre_pawn_bonus", 33}},
         {{"centre_pawn_bonus", 33}}},
        {"lone trailing asterisk and blanks", "*centre_pawn_bonus 33 *  \n\n", {{"centre_pawn_bonus", 33}},
         {{"centre_pawn_bonus", 33}}},
        {"overlong key is read whole and matches nothing", "*" + long_key + " 5\n*frontal_pawn_bonus 6\n",
         {{"frontal_pawn_bonus", 6}}, {{"frontal_pawn_bonus", 6}}},
        {"overlong key starting with a real key", "*passed_pawn_bonus" + long_key + " 5\n", {}, {}},
        {"overlong value is cut", "*passed_pawn_bonus " + long_value + "\n*isolated_pawn_penalty 9\n",
         {{"passed_pawn_bonus", 25}, {"isolated_pawn_penalty", 9}},
         {{"passed_pawn_bonus", 25}, {"isolated_pawn_penalty", 9}}},
        {"value cut after 3999 characters", "*passed_pawn_bonus " + std::string(3998, '0') + "12\n",
         {{"passed_pawn_bonus", 1}}, {{"passed_pawn_bonus", 1}}},
        {"value of 3999 characters is whole", "*passed_pawn_bonus " + std::string(3997, '0') + "12\n",
         {{"passed_pawn_bonus", 12}}, {{"passed_pawn_bonus", 12}}},
        {"values beyond int are held to its range",
         "*passed_pawn_bonus " + std::string(5000, '9') + " *frontal_pawn_bonus -" + std::string(30, '9') + "\n",
         {{"passed_pawn_bonus", INT_MAX}, {"frontal_pawn_bonus", INT_MIN}},
         {{"passed_pawn_bonus", INT_MAX}, {"frontal_pawn_bonus", INT_MIN}}},
    };
}

TEST_F(PersonalityTest, FileEntriesArePrintedInFileOrderThenTheRest) {
    for (const file_case& c : file_cases()) {
        SCOPED_TRACE(c.name);
        for (const parameter& p : parameters) *p.value = p.fallback;
        const std::string path = write_file(c.text);
        EXPECT_EQ(load_and_capture(path), expected_printout(path, c.printed));
        for (const parameter& p : parameters) {
            int want = p.fallback;
            for (const auto& [key, v] : c.values)
                if (key == p.key) want = v;
            EXPECT_EQ(*p.value, want) << p.key;
        }
    }
}

TEST_F(PersonalityTest, SetParameterConvertsOrKeepsAndPrints) {
    struct call_case {
        const char* key;
        const char* value;
        std::string printed;
        int doubled_after;
    };
    const call_case calls[] = {
        {"doubled_pawn_penalty", "  -7xyz", "doubled pawn penalty                   =  -7\n", -7},
        {"doubled_pawn_penalty", nullptr, "doubled pawn penalty                   =  -7\n", -7},
        {"doubled_pawn_penalty", "", "doubled pawn penalty                   =  0\n", 0},
        {"doubled_pawn_penalty", "+15", "doubled pawn penalty                   =  15\n", 15},
        {"extra_encourage_development_bonus", "5", "", 15},
        {"Doubled_pawn_penalty", "3", "", 15},
        {"resign", "abc", "resign in lost position                =  no\n", 15},
        {"resign", "-2", "resign in lost position                =  yes\n", 15},
    };
    for (const call_case& c : calls) {
        SCOPED_TRACE(c.key);
        testing::internal::CaptureStdout();
        set_parameter(c.key, c.value);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(doubled_pawn_penalty, c.doubled_after);
    }
    EXPECT_EQ(resign, -2);
}

// ---------------------------------------------------------------------------
// Pawn structure and pawn hash

class PawnTest : public EvalTest {
protected:
    static void set_up(const char* fen, int mode) {
        kivo_test::set_position(fen);
        clear_pawn_hash();
        engine_mode = mode;
    }
};

TEST_F(PawnTest, StructureScoresByEngineMode) {
    struct score_case {
        const char* fen;
        int mode;
        int score;
    };
    const score_case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", mode_force, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", mode_white, 0},
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", mode_force, -6},
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", mode_white, -18},
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", mode_black, -6},
        {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", mode_force, 6},
        {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", mode_black, 18},
        {"4k3/1p1p4/8/8/8/2P5/2P5/4K3 w - - 0 1", mode_force, -24},
        // Passed with a neighbour behind: 20 only; the d-pawn is weak.
        {"4k3/8/8/8/4P3/3P4/8/4K3 w - - 0 1", mode_force, 20 + 20 - 10 - 16},
        // Doubled, blocked by an enemy pawn in front: not frontal.
        {"4k3/4p3/8/8/8/4P3/4P3/4K3 w - - 0 1", mode_force, 2 * (-12 - 10) + 10},
    };
    for (const score_case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " mode " + std::to_string(c.mode));
        set_up(c.fen, c.mode);
        EXPECT_EQ(pawn_score(), c.score);
    }
}

TEST_F(PawnTest, StoredScoreIsReturnedForAStructureSeenBefore) {
    set_up("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", mode_force);
    EXPECT_EQ(pawn_lookup(), pawn_miss);
    EXPECT_EQ(pawn_score(), -6);
    const pawn_entry& e = pawn_hash[static_cast<std::uint32_t>(pawn_key) & pawn_hash_mask];
    EXPECT_EQ(e.key_check, static_cast<std::uint32_t>(pawn_key >> 32));
    EXPECT_EQ(e.score, -6);

    // A changed weight shows whether the score was computed again.
    passed_pawn_bonus = 30;
    EXPECT_EQ(pawn_lookup(), -6);
    EXPECT_EQ(pawn_score(), -6);
    engine_mode = mode_white;
    EXPECT_EQ(pawn_score(), -6);

    kivo_test::set_position("4k3/8/8/8/3P4/8/8/4K3 w - - 0 1");
    engine_mode = mode_force;
    EXPECT_EQ(pawn_score(), 30 - 10 - 16);

    kivo_test::set_position("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1");
    EXPECT_EQ(pawn_score(), -6);
    clear_pawn_hash();
    EXPECT_EQ(pawn_score(), 30 - 10 - 16);
}

TEST_F(PawnTest, ForeignEntryAtTheIndexIsReplaced) {
    set_up("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", mode_force);
    pawn_entry& e = pawn_hash[static_cast<std::uint32_t>(pawn_key) & pawn_hash_mask];
    e = {static_cast<std::uint32_t>(pawn_key >> 32) ^ 1u, 123};
    EXPECT_EQ(pawn_lookup(), pawn_miss);
    EXPECT_EQ(pawn_score(), -6);
    EXPECT_EQ(e.key_check, static_cast<std::uint32_t>(pawn_key >> 32));
}

TEST_F(PawnTest, ScoreOf40000IsComputedEveryTime) {
    set_up("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", mode_force);
    passed_pawn_bonus = 40026;  // 40026 - 10 - 16
    EXPECT_EQ(pawn_score(), 40000);
    EXPECT_EQ(pawn_lookup(), pawn_miss);
    passed_pawn_bonus = 40027;
    EXPECT_EQ(pawn_score(), 40001);
    passed_pawn_bonus = 40030;
    EXPECT_EQ(pawn_score(), 40001);
}

// ---------------------------------------------------------------------------
// Root piece-square tables

const char* const start_position = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

int square_of(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

class RootTablesTest : public EvalTest {
protected:
    static void build(const char* fen, int mode) {
        kivo_test::set_position(fen);
        engine_mode = mode;
        build_root_tables();
    }
};

struct table_value {
    int kind;
    const char* square;
    int value;
};

TEST_F(RootTablesTest, StartPositionValues) {
    const table_value values[] = {
        {white_pawn_kind, "e4", 18},  {white_pawn_kind, "e2", -14},  {white_pawn_kind, "e5", -2},
        {white_pawn_kind, "c4", 53},  {white_king_kind, "e1", -99},  {white_king_kind, "f1", -159},
        {white_king_kind, "d1", -159}, {white_pawn_kind, "c2", 10},  {black_pawn_kind, "c7", 14},
        {white_pawn_kind, "g3", 36},  {black_pawn_kind, "g6", 36},   {white_pawn_kind, "c5", 29},
    };
    // The engine playing black is the usual case; the values are the same
    // in every mode, since the engine-side pawn term falls on ranks 3 and 6.
    for (int mode : {mode_black, mode_white, mode_force, mode_analyze, mode_search}) {
        build(start_position, mode);
        for (const table_value& v : values)
            EXPECT_EQ(pst[v.kind][square_of(v.square)], v.value) << v.square << " kind " << v.kind << " mode " << mode;
    }
}

// The start position is symmetric, so each black entry equals the white
// entry of the mirrored square except for the few terms that differ.
TEST_F(RootTablesTest, StartPositionMirrorsExceptTheOneSidedTerms) {
    for (int mode : {mode_black, mode_white}) {
        build(start_position, mode);
        for (int kind = 0; kind < 6; ++kind)
            for (int s = 0; s < 64; ++s) {
                int difference = 0;  // black entry minus white entry
                if (kind == white_pawn_kind && mode == mode_black && (s >> 3) == 5) difference = 20;
                if (kind == white_pawn_kind && mode == mode_white && (s >> 3) == 5) difference = -20;
                if (kind == white_pawn_kind && s == square_of("c2")) difference = 4;
                if (kind == white_pawn_kind && s == square_of("c3")) difference = -4;
                if (kind == white_knight_kind && s == square_of("d2")) difference = 10;
                EXPECT_EQ(pst[kind + 6][s ^ 56] - pst[kind][s], difference) << "kind " << kind << " square " << s;
            }
    }
}

TEST_F(RootTablesTest, BareKingsDrawTheKingToTheCentre) {
    build("4k3/8/8/8/8/8/8/4K3 w - - 0 1", mode_force);
    const table_value values[] = {
        {white_king_kind, "d4", 204}, {white_king_kind, "b1", 34}, {white_king_kind, "a1", 24},
        {white_king_kind, "h1", 24},  {white_king_kind, "e1", 102}, {black_king_kind, "e5", 204},
        {black_king_kind, "b8", 34},  {black_king_kind, "a8", 24},  {black_king_kind, "h8", 24},
    };
    for (const table_value& v : values) EXPECT_EQ(pst[v.kind][square_of(v.square)], v.value) << v.square;
}

TEST_F(RootTablesTest, RookOnOpenFileAndBackRanksByHand) {
    // Kings on a1 and h8 only: from d8 and d1 a rook reaches 13 squares and
    // in two steps every square but the kings' own.
    build("7k/8/8/8/8/8/8/K7 w - - 0 1", mode_force);
    const table_value values[] = {
        {white_rook_kind, "d8", (62 + 26 + 4 + (40 - 14) + (20 - 14)) / 2 + 30},
        {black_rook_kind, "d8", (62 + 26 + 4 + 6 + (26 + 14) + (6 + 14)) / 2},
        {white_rook_kind, "d1", (62 + 26 + 4 + 6 + 40 + 20) / 2},
        {black_rook_kind, "d1", (62 + 26 + 4 + 26 + 6) / 2 + 30},
    };
    for (const table_value& v : values)
        EXPECT_EQ(pst[v.kind][square_of(v.square)], v.value) << v.square << " kind " << v.kind;
}

// The rook base of a square walked square by square on the board.
struct walk {
    bitboard reach = 0, blockers = 0;
};

walk rook_walk(int s) {
    const bitboard occ = white_occ | black_occ;
    const int dr[4] = {1, 0, -1, 0}, df[4] = {0, 1, 0, -1};
    walk w;
    for (int d = 0; d < 4; ++d)
        for (int r = (s >> 3) + dr[d], f = (s & 7) + df[d]; r >= 0 && r < 8 && f >= 0 && f < 8; r += dr[d], f += df[d]) {
            const bitboard b = bitboard{1} << (r * 8 + f);
            if (occ & b) {
                w.blockers |= b;
                break;
            }
            w.reach |= b;
        }
    return w;
}

int rook_base_reference(int s, bool white) {
    const walk first = rook_walk(s);
    bitboard second = 0, met = first.blockers;
    for (int t = 0; t < 64; ++t)
        if (first.reach >> t & 1) {
            const walk w = rook_walk(t);
            second |= w.reach;
            met |= w.blockers;
        }
    const int r = s >> 3, ff = std::min(s & 7, 7 - (s & 7));
    bitboard file = 0;
    for (int rank = 1; rank <= 6; ++rank) file |= bitboard{1} << (rank * 8 + (s & 7));
    int base = std::popcount(second) + 2 * std::popcount(first.reach) + 4 * std::popcount(met & (white ? black_occ : white_occ));
    if (white) {
        if (r <= 1) base += 2 * ff;
        if (!(file & white_pawns)) base += 40 - 2 * r;
        if (!(file & black_pawns)) base += 20 - 2 * r;
    } else {
        if (r >= 6) base += 2 * ff;
        if (!(file & black_pawns)) base += 26 + 2 * r;
        if (!(file & white_pawns)) base += 6 + 2 * r;
    }
    return base;
}

TEST_F(RootTablesTest, RookFilesAndSeventhAndEighthRanks) {
    const char* const fens[] = {
        start_position,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "4k3/pp4pp/8/8/8/8/PP3PPP/4K3 w - - 0 1",
        "r3k3/2p3P1/8/8/8/8/1p4P1/R3K2R b - - 0 1",
        "7k/8/8/8/8/8/8/K7 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        build(fen, mode_black);
        for (int f = 0; f < 8; ++f) {
            const int a = f, b = 8 + f, g = 48 + f, h = 56 + f;  // ranks 1, 2, 7, 8
            EXPECT_EQ(pst[white_rook_kind][a], rook_base_reference(a, true) / 2) << a;
            EXPECT_EQ(pst[white_rook_kind][g], rook_base_reference(g, true) / 2 + 40) << g;
            EXPECT_EQ(pst[white_rook_kind][h], rook_base_reference(h, true) / 2 + 30) << h;
            EXPECT_EQ(pst[black_rook_kind][h], rook_base_reference(h, false) / 2) << h;
            EXPECT_EQ(pst[black_rook_kind][b], rook_base_reference(b, false) / 2 + 40) << b;
            EXPECT_EQ(pst[black_rook_kind][a], rook_base_reference(a, false) / 2 + 30) << a;
        }
    }
}

TEST_F(RootTablesTest, EnginePawnsAloneSeekEnemyPawns) {
    // The black pawn on d5 can be hit from c4 and e4; the white pawn on
    // e2 from d3 and f3.
    const char* fen = "4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1";
    build(fen, mode_black);
    const int white_e4 = pst[white_pawn_kind][square_of("e4")], black_d3 = pst[black_pawn_kind][square_of("d3")];
    build(fen, mode_white);
    EXPECT_EQ(pst[white_pawn_kind][square_of("e4")] - white_e4, 20);
    EXPECT_EQ(pst[black_pawn_kind][square_of("d3")] - black_d3, -20);
    build(fen, mode_force);
    EXPECT_EQ(pst[white_pawn_kind][square_of("e4")], white_e4);
    EXPECT_EQ(pst[black_pawn_kind][square_of("d3")], black_d3);
}

TEST_F(RootTablesTest, LearnedTermsAndPlyTerms) {
    build(start_position, mode_black);
    int before[12][64];
    std::copy(&pst[0][0], &pst[0][0] + 12 * 64, &before[0][0]);
    const int s = square_of("f4");
    for (int kind = 0; kind < 12; ++kind) {
        square_gain[kind][s] = 2099 + 100 * kind;  // (2099 + 100k) / 100 / 2 = 10 + k / 2
        square_count[kind][s] = 100;
    }
    square_gain[white_knight_kind][square_of("c3")] = 7000;
    square_count[white_knight_kind][square_of("c3")] = 700;  // 10 / 2 = 5
    build_root_tables();
    for (int kind = 0; kind < 12; ++kind)
        for (int t = 0; t < 64; ++t) {
            const int learned = t == s ? 10 + kind / 2 : kind == white_knight_kind && t == square_of("c3") ? 5 : 0;
            EXPECT_EQ(pst[kind][t] - before[kind][t], learned) << "kind " << kind << " square " << t;
        }

    clear_search_statistics();
    ply = 64;  // later in the game the pawns press forward, development is over
    build_root_tables();
    ply = 0;
    EXPECT_EQ(pst[white_pawn_kind][square_of("e4")] - before[white_pawn_kind][square_of("e4")], 3 * 64 / 32);
    EXPECT_EQ(pst[black_pawn_kind][square_of("e6")] - before[black_pawn_kind][square_of("e6")], 2 * 64 / 32);
    EXPECT_EQ(pst[white_knight_kind][square_of("g1")] - before[white_knight_kind][square_of("g1")], 24);
    EXPECT_EQ(pst[black_bishop_kind][square_of("c8")] - before[black_bishop_kind][square_of("c8")], 20);
}

TEST_F(RootTablesTest, SumsAreRecomputedFromThePieces) {
    const char* const fens[] = {
        start_position,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        build(fen, mode_black);
        white_material = black_material = white_pst_sum = black_pst_sum = 12345;
        recompute_sums();
        for (int side = 0; side < 2; ++side) {
            int material = 0, pst_sum = 0;
            for (int k = 0; k < 6; ++k) {
                const int kind = side ? k : k + 6;
                for (int s = 0; s < 64; ++s)
                    if (sides[side].pieces[k] >> s & 1) material += kind_value[kind], pst_sum += pst[kind][s];
            }
            EXPECT_EQ(sides[side].material, material) << "side " << side;
            EXPECT_EQ(sides[side].pst_sum, pst_sum) << "side " << side;
        }
    }
    build(start_position, mode_black);
    recompute_sums();
    EXPECT_EQ(white_material, 6270);
    EXPECT_EQ(black_material, 6270);
}

}  // namespace
