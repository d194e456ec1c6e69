// The evaluation: personality file and its printout, pawn structure with
// the pawn hash, and the root piece-square tables with the sums.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/position.h"
#include "board/tables.h"
#include "eval/pawns.h"
#include "eval/personality.h"
#include "eval/root_tables.h"
#include "search/search.h"
#include "shell/personality_listing.h"
#include "shell/shell.h"
#include "support.h"

namespace {

using namespace kivo;

// Every parameter with its default and the start of its printed line.
struct parameter {
    const char* key;
    // Address of the engine's own global, so writing through it changes the live weight. The tests
    // use it to reset weights, to check what a load stored, and to tell the resign row from the
    // others.
    int* value;
    // The value a fresh process starts with. TearDown writes it back, and the expected printouts
    // use it for keys that a file leaves alone.
    int fallback;
    // Holds the padding and the equals sign too, so the value can be appended directly. A change
    // of one blank here makes the exact printout comparisons fail.
    const char* label;
};

// The order of the rows matters twice: the printouts are expected to list untouched parameters in
// it, and the key table test compares row i with parameter_at(i). A new parameter therefore has to
// go in at the same position as in the engine's table, and the array size and the counts in that
// test change with it.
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

// Looks a row up by its key, compared with case. An unknown key means a mistake in a test's own
// table, so it is recorded as a failure.
const parameter& parameter_named(const std::string& key) {
    for (const parameter& p : parameters)
        if (key == p.key) return p;
    // A failure that does not end the function is needed here, because the function must return a
    // reference. The first row stands in as a valid object so that the caller can carry on.
    ADD_FAILURE() << "no parameter " << key;
    return parameters[0];
}

// Builds the line the listing should print for a value. The resign row is recognised by its
// address and shows a word: 0 gives "no" and any other number, even -2, gives "yes". Every other
// row shows the plain decimal number.
std::string printed_line(const parameter& p, int v) {
    if (p.value == &resign) return std::string(p.label) + (v ? "yes\n" : "no\n");
    return p.label + std::to_string(v) + "\n";
}

// The side the engine plays in a front end's mode, as the search hands it
// to the evaluation.
void play_in_mode(int mode) {
    // Modes other than white and black, such as force, analyze and search, map to neither. Code
    // that only asks whether the engine plays white then treats neither like black, which several
    // tests below rely on.
    worker.engine_side = mode == mode_white   ? played_side::white
                         : mode == mode_black ? played_side::black
                                              : played_side::neither;
}

// Puts the parameters, the side the engine plays and the statistics back as a fresh
// process has them, whatever a test changed.
class EvalTest : public ::testing::Test {
protected:
    // The side is saved after init_engine, so what TearDown restores is the state that
    // initialisation left, with nothing of this test in it.
    void SetUp() override {
        kivo_test::init_engine();
        saved_side = worker.engine_side;
    }
    // The pawn hash has to go along with the weights. Its entries are found by pawn structure
    // alone, so a score computed with a changed weight or another engine side would otherwise be
    // returned to a later test that uses the same pawns.
    void TearDown() override {
        for (const parameter& p : parameters) *p.value = p.fallback;
        worker.engine_side = saved_side;
        clear_search_statistics();
        clear_pawn_hash();
    }
    played_side saved_side = played_side::neither;
};

// ---------------------------------------------------------------------------
// Personality file

class PersonalityTest : public EvalTest {
protected:
    // The base set-up runs first so that the engine is ready before any file is loaded. The
    // process id in the directory name keeps test processes that run at the same time from
    // overwriting each other's file.
    void SetUp() override {
        EvalTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("kivo_eval_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        EvalTest::TearDown();
    }

    // Writes the text to the same path on each call, replacing the previous contents, and returns
    // that path because the printout and the problem lines quote it.
    std::string write_file(const std::string& text) {
        const std::string path = (dir / "kivo.per").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the loader sees the complete file. Binary mode keeps the line ends exactly as the case
        // wrote them.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs a load with the console listing and returns what it printed. The flush pushes text
    // still held in the stdio buffer into the capture before the capture is read; text left behind
    // would turn up in a later capture or be missing here.
    static std::string load_and_capture(const std::string& path) {
        testing::internal::CaptureStdout();
        load_personality(path.c_str(), console_personality_listing());
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    std::filesystem::path dir;
};

// The printout of a file that sets the given keys in this order: the found
// line, those lines, done, then every other parameter at its default.
std::string expected_printout(const std::string& path, const std::vector<std::pair<std::string, int>>& set) {
    std::string out = "\n" + path + " found. adjusting eval ....   \n";
    // Entries are printed as often as they occur. For passed 25, isolated 4, passed 30 this gives
    // three lines before "done", two of them for the same key, each with the value it had at that
    // moment.
    for (const auto& [key, v] : set) out += printed_line(parameter_named(key), v);
    out += "done. \n\n";
    for (const parameter& p : parameters) {
        bool seen = false;
        // One occurrence in the set is enough to keep the parameter out of the second part. In the
        // example with passed twice and isolated once, 23 of the 25 parameters follow after
        // "done".
        for (const auto& entry : set) seen |= entry.first == p.key;
        if (!seen) out += printed_line(p, p.fallback);
    }
    return out;
}

// A missing file is not an error: the listing shows all defaults, without the found line and
// without "done", and the weights stay as they are.
TEST_F(PersonalityTest, WithoutFileAllDefaultsArePrintedInKeyOrder) {
    const std::string out = load_and_capture((dir / "missing.per").string());
    std::string expected;
    for (const parameter& p : parameters) expected += printed_line(p, p.fallback);
    EXPECT_EQ(out, expected);
    // Spelled out in full so that one line is checked without the help of printed_line, which
    // builds all the other expected text.
    EXPECT_NE(out.find("resign in lost position                =  yes\n"), std::string::npos);
    EXPECT_EQ(out.find("found"), std::string::npos);
    EXPECT_EQ(out.find("done."), std::string::npos);
    for (const parameter& p : parameters) EXPECT_EQ(*p.value, p.fallback) << p.key;
}

// Two lists are needed because the printout and the final state can differ. A key set twice has
// two printed lines, while its stored value is the last one; a key with an unusable value is still
// printed, with the value it keeps.
struct file_case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, int>> printed;  // lines between found and done
    std::vector<std::pair<std::string, int>> values;   // parameters that end off their default
};

// Most cases pin down how the file is split up: an asterisk starts a key, the next word is its
// value whatever it looks like, and other text is skipped. So in "*passed_pawn_bonus" followed by
// "*isolated_pawn_penalty 7" the second key is used up as the value, passed stays at 20, and the 7
// belongs to nothing.
std::vector<file_case> file_cases() {
    const std::string long_key(5000, 'k');
    // The number ends at the first x, so 25 is read even though the word is cut. The entry after
    // it must still be found, which shows that the rest of the word is consumed. The exact limit
    // has its own cases: 3998 zeros and "12" make 4000 characters and lose the 2, giving 1, while
    // 3997 zeros and "12" fit and give 12.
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
         {{"passed_pawn_bonus", 20}}, {{"passed_pawn_bonus", 20}}},
        {"upper-case key is ignored", "*PASSED_PAWN_BONUS 99\n*Resign 0\n", {}, {}},
        {"unknown key is ignored with its value", "*passed_pawn 99 *frontal_pawn_bonus 5\n",
         {{"frontal_pawn_bonus", 5}}, {{"frontal_pawn_bonus", 5}}},
        {"extra development bonus is silent", "*extra_encourage_development_bonus 5\n*resign 0\n",
         {{"resign", 0}}, {{"resign", 0}}},
        {"resign yes is not a number: the default stays", "*resign yes\n", {{"resign", 1}}, {{"resign", 1}}},
        {"trailing key without value keeps the value", "*discourage_king_moves 7\n*unknown_key 77\n*discourage_king_moves",
         {{"discourage_king_moves", 7}, {"discourage_king_moves", 7}}, {{"discourage_king_moves", 7}}},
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
        {"values beyond the weights' range are held to it",
         "*passed_pawn_bonus " + std::string(5000, '9') + " *frontal_pawn_bonus -" + std::string(30, '9') + "\n",
         {{"passed_pawn_bonus", 10000}, {"frontal_pawn_bonus", -10000}},
         {{"passed_pawn_bonus", 10000}, {"frontal_pawn_bonus", -10000}}},
    };
}

// Checks the text and the stored values separately for each case, since a loader could print one
// number and store another.
TEST_F(PersonalityTest, FileEntriesArePrintedInFileOrderThenTheRest) {
    for (const file_case& c : file_cases()) {
        SCOPED_TRACE(c.name);
        // TearDown runs once, after the whole loop, so each case has to start from the defaults by
        // itself. Without this a value from one case would show up in the next printout as a wrong
        // default.
        for (const parameter& p : parameters) *p.value = p.fallback;
        const std::string path = write_file(c.text);
        EXPECT_EQ(load_and_capture(path), expected_printout(path, c.printed));
        for (const parameter& p : parameters) {
            int want = p.fallback;
            // The loop does not stop at the first match, so with a repeated key the last entry in
            // the list decides. Keys that are not listed must be at their default.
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
        // Checked after each call, also for the rows that name another key, so that a call
        // reaching the wrong variable is noticed.
        int doubled_after;
    };
    // The rows run in order and build on each other. The first stores -7; the null, empty and
    // "yes" values cannot be converted, so they keep and print -7 until "+15" replaces it. Text
    // after the number is dropped, as in "-7xyz". The key is compared with case here, so the
    // capitalised one prints nothing and changes nothing.
    const call_case calls[] = {
        {"doubled_pawn_penalty", "  -7xyz", "doubled pawn penalty                   =  -7\n", -7},
        {"doubled_pawn_penalty", nullptr, "doubled pawn penalty                   =  -7\n", -7},
        {"doubled_pawn_penalty", "", "doubled pawn penalty                   =  -7\n", -7},
        {"doubled_pawn_penalty", "yes", "doubled pawn penalty                   =  -7\n", -7},
        {"doubled_pawn_penalty", "+15", "doubled pawn penalty                   =  15\n", 15},
        {"extra_encourage_development_bonus", "5", "", 15},
        {"Doubled_pawn_penalty", "3", "", 15},
        {"resign", "0", "resign in lost position                =  no\n", 15},
        {"resign", "abc", "resign in lost position                =  no\n", 15},
        {"resign", "-2", "resign in lost position                =  yes\n", 15},
    };
    for (const call_case& c : calls) {
        SCOPED_TRACE(c.key);
        testing::internal::CaptureStdout();
        set_parameter(c.key, c.value, console_personality_listing());
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(doubled_pawn_penalty, c.doubled_after);
    }
    // The printout reduces resign to yes or no, but the number itself is stored unchanged.
    EXPECT_EQ(resign, -2);
}

// The problems a load collects, one line each, with the values stored as
// the printout above shows them.
TEST_F(PersonalityTest, ProblemsOfTheFileAreCollectedOneLineEach) {
    struct problem_case {
        const char* name;
        std::string text;
        std::vector<std::string> problems;  // after "PATH: "
    };
    std::string many;
    // Forty unknown keys exceed what the problem list holds. Fifteen are expected in full and a
    // sixteenth line counts the remaining 40 - 15 = 25.
    for (int i = 0; i < 40; ++i) many += "*unknown" + std::to_string(i) + " 1\n";
    std::vector<std::string> many_lines;
    for (int i = 0; i < 15; ++i) many_lines.push_back("unknown key \"unknown" + std::to_string(i) + "\" ignored");
    many_lines.push_back("25 more not shown");
    // Two sets of limits are in play. A value outside the usual range is reported but kept, such
    // as 81 for a range of 0..80. A value beyond the hard limits is reported and replaced by the
    // nearer limit, so -65 becomes -64 for the null move reduction. Quoted text is cut after 40
    // characters and marked with dots, which bounds the length of a line.
    const problem_case cases[] = {
        {"a good file", "*passed_pawn_bonus 25\n*resign 0\n*null_move_depth_reduction 3\n", {}},
        {"the usual range's ends are in it", "*passed_pawn_bonus 0\n*penalty_for_not_castling 240\n*resign 1\n", {}},
        {"the key without a parameter is silent", "*extra_encourage_development_bonus abc\n", {}},
        {"unknown keys, one in the wrong case", "*passed_pawn 99 *PASSED_PAWN_BONUS 3\n",
         {"unknown key \"passed_pawn\" ignored",
          "unknown key \"PASSED_PAWN_BONUS\" ignored (keys are lower case: passed_pawn_bonus)"}},
        {"a key an earlier Kivo read", "*learning_mode 1\n",
         {"key \"learning_mode\" is no longer used (Kivo has one learning), ignored"}},
        {"an overlong key is quoted cut", "*" + std::string(300, 'k') + " 5\n",
         {"unknown key \"" + std::string(40, 'k') + "...\" ignored"}},
        {"not numbers", "*resign yes\n*c2_c7_pawn_bonus 41.5\n*frontal_pawn_bonus +\n",
         {"resign: \"yes\" is not a number, kept at 1", "c2_c7_pawn_bonus: \"41.5\" is not a number, read as 41",
          "frontal_pawn_bonus: \"+\" is not a number, kept at 16"}},
        {"a key without a value takes the next key", "*passed_pawn_bonus\n*isolated_pawn_penalty 7\n",
         {"passed_pawn_bonus: \"*isolated_pawn_penalty\" is not a number, kept at 20"}},
        {"a key at the end without a value", "*discourage_king_moves",
         {"discourage_king_moves: \"\" is not a number, kept at 10"}},
        {"outside the usual range, kept",
         "*doubled_pawn_penalty -7\n*passed_pawn_bonus 81\n*null_move_depth_reduction 0\n*resign 2\n",
         {"doubled_pawn_penalty: -7 is outside the usual range 0..48, kept",
          "passed_pawn_bonus: 81 is outside the usual range 0..80, kept",
          "null_move_depth_reduction: 0 is outside the usual range 1..4, kept",
          "resign: 2 is outside the usual range 0..1, kept"}},
        {"beyond the hard limits, held",
         "*passed_pawn_bonus " + std::string(50, '9') + "\n*null_move_depth_reduction -65\n",
         {"passed_pawn_bonus: " + std::string(40, '9') + "... is outside -10000..10000, held to 10000",
          "null_move_depth_reduction: -65 is outside -64..64, held to -64"}},
        {"many problems: the last line counts the rest", many, many_lines},
    };
    for (const problem_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const parameter& p : parameters) *p.value = p.fallback;
        const std::string path = write_file(c.text);
        const std::string printout = load_and_capture(path);
        // The loader only collects problems; showing them is left to its caller. Mixed into the
        // printout they would change the exact text that the listing tests compare.
        EXPECT_EQ(printout.find("unknown"), std::string::npos) << "the loader itself prints no problem";
        std::vector<std::string> got;
        // The lines are copied into strings at once, so the comparison does not depend on the
        // loader's own storage. Going by the count also checks that each index below it yields a
        // line.
        for (int i = 0; i < personality_problem_count(); ++i) got.emplace_back(personality_problem(i));
        std::vector<std::string> expected;
        for (const std::string& line : c.problems) expected.push_back(path + ": " + line);
        EXPECT_EQ(got, expected);
    }
    // each load starts afresh; clearing forgets them
    load_and_capture(write_file("*passed_pawn 1\n"));
    // The last case above left sixteen lines, so a count of one shows that the load threw the old
    // ones away before it added its own.
    EXPECT_EQ(personality_problem_count(), 1);
    clear_personality_problems();
    EXPECT_EQ(personality_problem_count(), 0);
    // An index at or past the count gives null, so a caller can detect the end of the list without
    // asking for the count.
    EXPECT_EQ(personality_problem(0), nullptr);
}

// The key table as GUIs and the file's users see it: each value's
// readable name is one a settings dialog and both protocols can carry, its
// default is the value the engine starts with, and its usual range holds
// the default within the hard limits.
TEST_F(EvalTest, KeyTableNamesDefaultsAndRanges) {
    // These two end the test when they fail, since the loop below indexes the local table with the
    // engine's count. The file knows one key more than there are parameters: the key at index 23
    // is accepted in a file but has no value behind it.
    ASSERT_EQ(parameter_count(), 25);
    ASSERT_EQ(file_key_count(), 26);
    EXPECT_STREQ(file_key_at(23), "extra_encourage_development_bonus");
    EXPECT_EQ(file_key_at(26), nullptr);
    // Names that a new parameter must not collide with, in lower case because the comparison
    // ignores case. The loop adds each parameter's readable name and key, so a later parameter
    // cannot reuse an earlier one.
    std::vector<std::string> taken = {"hash", "threads", "ponder", "ownbook", "learning", "clear hash", "book"};
    for (int i = 0; i < parameter_count(); ++i) {
        const parameter_info p = parameter_at(i);
        SCOPED_TRACE(p.key);
        // Compares addresses, not values: both tables must point at the same variable, otherwise a
        // setting could be reported under one name and stored in another.
        EXPECT_EQ(p.value, parameters[i].value);
        EXPECT_EQ(p.fallback, parameters[i].fallback);
        // Together these demand hard_min <= min <= fallback <= max <= hard_max. A default outside
        // its usual range would make the engine complain about its own starting value. The range
        // must also hold at least two values, so a dialog has something to choose from.
        EXPECT_LE(p.hard_min, p.min);
        EXPECT_LE(p.min, p.fallback);
        EXPECT_LE(p.fallback, p.max);
        EXPECT_LE(p.max, p.hard_max);
        EXPECT_LT(p.min, p.max);
        std::string name = p.name;
        // An equals sign or a quote would be taken as the end of the name in lines that write
        // name=value or put the name in quotes. The underscore is kept for the file keys, so the
        // two spellings stay apart.
        EXPECT_EQ(name.find_first_of("=\"_"), std::string::npos) << name;
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[0]))) << name;
        std::string lower;
        // The cast to unsigned char is required: tolower and isupper are undefined for negative
        // values other than EOF, and a plain char can be negative.
        for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // the words that structure a UCI option or setoption line
        for (const char* word : {"name", "value", "type", "default", "min", "max", "var"}) {
            // Splitting at blanks compares whole words, so a name that merely contains such a word
            // inside a longer one is still allowed.
            std::istringstream words(lower);
            for (std::string w; words >> w;) EXPECT_NE(w, word) << name;
        }
        EXPECT_EQ(std::find(taken.begin(), taken.end(), lower), taken.end()) << name;
        taken.push_back(lower);
        // Added after the name was checked, so a one-word name may be equal to its own key in
        // lower case. A later parameter may use neither of them.
        taken.push_back(p.key);
    }
}

TEST_F(EvalTest, SetParameterValueTakesTheReadableNameOrTheKeyInAnyCase) {
    struct set_case {
        const char* name;
        int v;
        bool found;
        int* value;
        int stored;
    };
    // The rows depend on their order. Those that must not be found point at the passed pawn bonus
    // and expect the 58 stored by the fourth row, which shows that a refused name changes nothing.
    // A shortened name or a trailing blank does not match, and the file key without a parameter is
    // refused as well. Numbers beyond the hard limits are held to them, so -20000 becomes -10000.
    const set_case cases[] = {
        {"Passed pawn bonus", 55, true, &passed_pawn_bonus, 55},
        {"passed_pawn_bonus", 56, true, &passed_pawn_bonus, 56},
        {"PASSED PAWN BONUS", 57, true, &passed_pawn_bonus, 57},
        {"Passed_Pawn_Bonus", 58, true, &passed_pawn_bonus, 58},
        {"Null move reduction", 99, true, &null_move_depth_reduction, max_search_depth},
        {"King in corner penalty", -20000, true, &discourage_king_moves, -10000},
        {"Resign", 0, true, &resign, 0},
        {"Passed pawn", 1, false, &passed_pawn_bonus, 58},
        {"Passed pawn bonus ", 1, false, &passed_pawn_bonus, 58},
        {"extra_encourage_development_bonus", 1, false, &passed_pawn_bonus, 58},
        {"", 1, false, &passed_pawn_bonus, 58},
    };
    for (const set_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set_parameter_value(c.name, c.v), c.found);
        EXPECT_EQ(*c.value, c.stored);
    }
}

// ---------------------------------------------------------------------------
// Pawn structure and pawn hash

class PawnTest : public EvalTest {
protected:
    // The hash is emptied for each position because a stored score does not record the engine
    // side. The lone pawn on e4 scores -6 in force mode and -18 with the engine as white; without
    // the clearing the second case would get the -6 back.
    static void set_up(const char* fen, int mode) {
        kivo_test::set_position(fen);
        clear_pawn_hash();
        play_in_mode(mode);
    }
};

TEST_F(PawnTest, StructureScoresByEngineMode) {
    struct score_case {
        const char* fen;
        int mode;
        int score;
    };
    // Scores are from white's point of view. A lone white pawn on e4 gets 20 for being passed,
    // minus 10 for being isolated and minus 16 for the frontal term: -6. The same pawn for black
    // on e5 gives +6. The engine's own weak pawns weigh more: doubled and isolated count 16 and 14
    // there instead of 12 and 10.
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
        {"4k3/4p3/8/8/8/4P3/4P3/4K3 w - - 0 1", mode_white, 2 * (-16 - 14) + 10},
        {"4k3/4p3/4p3/8/8/8/4P3/4K3 w - - 0 1", mode_black, 2 * (16 + 14) - 10},
        {"4k3/4p3/4p3/8/8/8/4P3/4K3 w - - 0 1", mode_white, 2 * (12 + 10) - 14},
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
    // The key is split in two: its low 32 bits under the mask choose the entry, and its high 32
    // bits are kept inside to recognise the structure. Both halves are needed, since many
    // structures share an index.
    const pawn_value e = pawn_read(pawn_hash.entries[static_cast<std::uint32_t>(worker.pawn_key) & pawn_hash.mask]);
    EXPECT_EQ(e.key_check, static_cast<std::uint32_t>(worker.pawn_key >> 32));
    EXPECT_EQ(e.score, -6);

    // A changed weight shows whether the score was computed again.
    passed_pawn_bonus = 30;
    // With the weight at 30 a new computation would give 30 - 10 - 16 = 4, so -6 can only come
    // from the table. The change of mode below must not matter either, although a fresh score for
    // the engine as white would be different.
    EXPECT_EQ(pawn_lookup(), -6);
    EXPECT_EQ(pawn_score(), -6);
    play_in_mode(mode_white);
    EXPECT_EQ(pawn_score(), -6);

    // A set-up position (unlike a new game) keeps the table.
    ASSERT_EQ(parse_fen("4k3/8/8/8/3P4/8/8/4K3 w - - 0 1"), 1);
    // Needed because the mode was set to white above and the expected sum uses the weights of a
    // side the engine does not play. The pawn on d4 is a new structure, so it is computed with the
    // changed weight and gives 4.
    play_in_mode(mode_force);
    EXPECT_EQ(pawn_score(), 30 - 10 - 16);

    ASSERT_EQ(parse_fen("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1"), 1);
    // The first structure is still in the table with its old score, even after another position
    // was set up and scored. Only the clearing below brings the new weight into effect for it.
    EXPECT_EQ(pawn_score(), -6);
    clear_pawn_hash();
    EXPECT_EQ(pawn_score(), 30 - 10 - 16);
}

TEST_F(PawnTest, ForeignEntryAtTheIndexIsReplaced) {
    set_up("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", mode_force);
    pawn_entry& e = pawn_hash.entries[static_cast<std::uint32_t>(worker.pawn_key) & pawn_hash.mask];
    // Plants an entry at the right index whose check differs in a single bit. The lookup must
    // reject it and not return 123, and the next scoring must overwrite it with the right check.
    pawn_write(e, {static_cast<std::uint32_t>(worker.pawn_key >> 32) ^ 1u, 123});
    EXPECT_EQ(pawn_lookup(), pawn_miss);
    EXPECT_EQ(pawn_score(), -6);
    EXPECT_EQ(pawn_read(e).key_check, static_cast<std::uint32_t>(worker.pawn_key >> 32));
}

// After a score of exactly 40000 the lookup still reports a miss, so that score is worked out anew
// on each call. One more is stored as usual: 40027 - 26 = 40001 stays in place even when the
// weight rises to 40030, which would give 40004.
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

// Turns a name into the index 0 to 63 with a1 as 0: e4 is 4 + 8 * 3 = 28. Nothing is checked, so
// the name must be a lower-case file letter and a rank digit from 1 to 8.
int square_of(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

class RootTablesTest : public EvalTest {
protected:
    // The side has to be set before the tables are built, since the pawn entries depend on it. The
    // tables are not refreshed by a later change of mode, so each mode needs its own build.
    static void build(const char* fen, int mode) {
        kivo_test::set_position(fen);
        play_in_mode(mode);
        build_root_tables();
    }
};

struct table_value {
    int kind;
    const char* square;
    int value;
};

TEST_F(RootTablesTest, StartPositionValues) {
    // Some of these can be followed by hand with the reference further down. On e4 a pawn has 3 *
    // 3 + 3 * 3 = 18, and e5 is e4 minus 20. On e2 it has 12, less 16 and 10 for holding up the
    // centre: -14. On c4, 13 + 40 = 53. The king on e1 has 3 * ((4200 - 6270) >> 6) = 3 * -33 =
    // -99, and f1 lies 60 below that.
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
            EXPECT_EQ(worker.pst[v.kind][square_of(v.square)], v.value)
                << v.square << " kind " << v.kind << " mode " << mode;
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
                // Pawns of the engine's side get 20 where they could hit an enemy pawn. For white
                // that is rank 6 in front of black's home rank, for black the mirrored rank 3, so
                // the sign of the difference follows the engine's side.
                if (kind == white_pawn_kind && mode == mode_black && (s >> 3) == 5) difference = 20;
                if (kind == white_pawn_kind && mode == mode_white && (s >> 3) == 5) difference = -20;
                if (kind == white_pawn_kind && s == square_of("c2")) difference = 4;
                if (kind == white_pawn_kind && s == square_of("c3")) difference = -4;
                if (kind == white_knight_kind && s == square_of("d2")) difference = 10;
                // Adding 6 to the kind gives the same piece in black, and s ^ 56 flips the rank
                // while keeping the file. For c2 this compares index 10 with index 50, c7: 14 - 10
                // = 4, as in the list of values above.
                EXPECT_EQ(worker.pst[kind + 6][s ^ 56] - worker.pst[kind][s], difference)
                    << "kind " << kind << " square " << s;
            }
    }
}

// The pawns in front of a king on its home rank hold their squares while
// the enemy has more than 4600 of material (king included).
TEST_F(RootTablesTest, ShelterFollowsTheKingAndTheEnemyMaterial) {
    struct shelter_case {
        const char* fen;
        std::vector<table_value> values;
    };
    // The last two positions differ by one black pawn. At exactly 4600 the pawn is worth 12 more
    // on h3 than on h2 (44 against 32), so it wants to advance. One pawn above the limit it is
    // worth 4 less there (16 against 20), so it stays in front of its king.
    const shelter_case cases[] = {
        {"1k1rqbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1 w - - 0 1",
         {{white_pawn_kind, "h2", 20}, {white_pawn_kind, "h3", 16}, {white_pawn_kind, "g3", 16},
          {white_pawn_kind, "a2", 12}, {white_pawn_kind, "a3", 4}, {black_pawn_kind, "a7", 20},
          {black_pawn_kind, "c6", 16}, {black_pawn_kind, "h7", 12}, {black_pawn_kind, "g6", 25}}},
        // Black has exactly 4600, then one pawn more.
        {"rnbqkb2/8/8/8/8/8/5PPP/6K1 w - - 0 1", {{white_pawn_kind, "h2", 32}, {white_pawn_kind, "h3", 44}}},
        {"rnbqkb2/p7/8/8/8/8/5PPP/6K1 w - - 0 1", {{white_pawn_kind, "h2", 20}, {white_pawn_kind, "h3", 16}}},
    };
    for (const shelter_case& c : cases) {
        build(c.fen, mode_black);
        for (const table_value& v : c.values)
            EXPECT_EQ(worker.pst[v.kind][square_of(v.square)], v.value)
                << c.fen << " " << v.square << " kind " << v.kind;
    }
}

TEST_F(RootTablesTest, BareKingsDrawTheKingToTheCentre) {
    build("4k3/8/8/8/8/8/8/4K3 w - - 0 1", mode_force);
    // With bare kings the factor comes to 34 for each step away from the edges, counted in ranks
    // and files together. So d4 has 6 * 34 = 204, e1 has 3 * 34 = 102 and b1 has 34. The corner is
    // then set to its neighbour minus 10, giving 24.
    const table_value values[] = {
        {white_king_kind, "d4", 204}, {white_king_kind, "b1", 34}, {white_king_kind, "a1", 24},
        {white_king_kind, "h1", 24},  {white_king_kind, "e1", 102}, {black_king_kind, "e5", 204},
        {black_king_kind, "b8", 34},  {black_king_kind, "a8", 24},  {black_king_kind, "h8", 24},
    };
    for (const table_value& v : values) EXPECT_EQ(worker.pst[v.kind][square_of(v.square)], v.value) << v.square;
}

TEST_F(RootTablesTest, RookOnOpenFileAndBackRanksByHand) {
    // Kings on a1 and h8 only: from d8 and d1 a rook reaches 13 squares and
    // in two steps every square but the kings' own.
    build("7k/8/8/8/8/8/8/K7 w - - 0 1", mode_force);
    // The terms are the two-step reach, twice the one-step reach, 4 for meeting the enemy king,
    // and the parts for files without pawns. For the white rook on d8 that is (62 + 26 + 4 + 26 +
    // 6) / 2 + 30 = 92. The 6 in the middle of the home rank cases is twice the distance from the
    // nearer side edge.
    const table_value values[] = {
        {white_rook_kind, "d8", (62 + 26 + 4 + (40 - 14) + (20 - 14)) / 2 + 30},
        {black_rook_kind, "d8", (62 + 26 + 4 + 6 + (26 + 14) + (6 + 14)) / 2},
        {white_rook_kind, "d1", (62 + 26 + 4 + 6 + 40 + 20) / 2},
        {black_rook_kind, "d1", (62 + 26 + 4 + 26 + 6) / 2 + 30},
    };
    for (const table_value& v : values)
        EXPECT_EQ(worker.pst[v.kind][square_of(v.square)], v.value) << v.square << " kind " << v.kind;
}

// A second computation of the per-square values, walking the board square
// by square instead of using the attack tables and masks.
bitboard at(int r, int f) { return r >= 0 && r < 8 && f >= 0 && f < 8 ? bitboard{1} << (r * 8 + f) : 0; }

// The squares of files f0 to f1 on ranks lo to hi.
bitboard area(int f0, int f1, int lo, int hi) {
    // Squares off the board contribute no bit, so callers may pass f - 1 or f + 1 on an edge file
    // without the area wrapping to the other side. When lo is above hi the loop does not run and
    // the area is empty.
    bitboard b = 0;
    for (int r = lo; r <= hi; ++r)
        for (int f = f0; f <= f1; ++f) b |= at(r, f);
    return b;
}

struct walk {
    // Squares in reach are empty ones; the first piece on each line goes into blockers instead,
    // whatever its colour. Keeping the two apart lets mobility and contact with enemy pieces be
    // weighted differently.
    bitboard reach = 0, blockers = 0;
};

struct step {
    int dr, df;
};
constexpr step diagonal_steps[] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
constexpr step orthogonal_steps[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
constexpr step knight_steps[] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

// The reference to an array lets the compiler work out the number of directions. With once set
// each direction ends after one step, which makes the same walk serve for knights. The starting
// square itself is not looked at, so values can be computed for occupied squares too.
template <std::size_t n>
walk slide(int s, const step (&steps)[n], bool once) {
    const bitboard occ = white_occ() | black_occ();
    walk w;
    for (const step& d : steps)
        for (int r = (s >> 3) + d.dr, f = (s & 7) + d.df; at(r, f); r += d.dr, f += d.df) {
            // A piece ends the line and its square is not counted as reached, so a possible
            // capture does not raise the mobility count. Squares behind it stay hidden.
            if (occ & at(r, f)) {
                w.blockers |= at(r, f);
                break;
            }
            w.reach |= at(r, f);
            if (once) break;
        }
    return w;
}

struct two_steps {
    // Numbers of distinct squares: one after a single move, two after a second move from any of
    // those. The start square can be among the second group, since a piece may move back.
    int one, two;
    bitboard met;
};

template <std::size_t n>
two_steps two_steps_of(int s, const step (&steps)[n], bool once) {
    // The second move starts only from empty squares reached by the first one, and the results are
    // combined with OR. A square or piece reached by several routes therefore counts once. A piece
    // standing on the start square is met on the way back and becomes part of met as well.
    const walk first = slide(s, steps, once);
    bitboard second = 0, met = first.blockers;
    for (int t = 0; t < 64; ++t)
        if (first.reach >> t & 1) {
            const walk w = slide(t, steps, once);
            second |= w.reach;
            met |= w.blockers;
        }
    return {std::popcount(first.reach), std::popcount(second), met};
}

// Masks the pieces met with the opponent's, so a side's own pieces block lines without earning
// anything.
int hits(const two_steps& m, bool white) { return std::popcount(m.met & (white ? black_occ() : white_occ())); }

// Returns the rook value before it is halved. The queen needs this raw sum too, and halving it
// early would round it twice.
int rook_base_reference(int s, bool white) {
    const two_steps m = two_steps_of(s, orthogonal_steps, false);
    const int r = s >> 3, ff = std::min(s & 7, 7 - (s & 7));
    // Ranks 2 to 7 are all the squares a pawn can stand on, so this holds each pawn of the file
    // whatever the rook's rank.
    const bitboard file = area(s & 7, s & 7, 1, 6);
    int base = m.two + 2 * m.one + 4 * hits(m, white);
    if (white) {
        if (r <= 1) base += 2 * ff;
        // A file without pawns of the rook's own side earns more than one without enemy pawns, and
        // a file free of both earns both. For white the amount falls with the rank: 40 on rank 1
        // and 40 - 14 = 26 on rank 8. Black's formula mirrors it, giving 26 + 14 = 40 on rank 8.
        if (!(file & white_pawns())) base += 40 - 2 * r;
        if (!(file & black_pawns())) base += 20 - 2 * r;
    } else {
        if (r >= 6) base += 2 * ff;
        if (!(file & black_pawns())) base += 26 + 2 * r;
        if (!(file & white_pawns())) base += 6 + 2 * r;
    }
    return base;
}

int bishop_base_reference(int s, bool white) {
    const two_steps m = two_steps_of(s, diagonal_steps, false);
    const int r = s >> 3, rf = std::min(r, 7 - r);
    const bitboard first = slide(s, diagonal_steps, false).reach;
    int base = 2 * m.two + 4 * m.one + 8 * hits(m, white) - (rf == 0 ? 10 : 0);
    // The four centre squares d4, e4, d5 and e5 give a flat 10, however many of them are in reach.
    // They must be empty to count, because reach leaves out occupied squares.
    if (first & (area(3, 4, 3, 4))) base += 10;
    return base + (white ? 2 * r : 14 - 2 * r);
}

// The outpost terms of a square for one side: queen, rook, bishop, knight, king.
struct outpost {
    int queen = 0, rook = 0, bishop = 0, knight = 0, king = 0;
};

// A square qualifies when an enemy pawn stands ahead on the same file, which shields the piece,
// and no enemy pawn ahead on a neighbouring file could come to attack it. For a white knight on d5
// behind a black pawn on d6, with the c and e files free of black pawns, the term is 12 + 2 * 4 =
// 20.
outpost outpost_reference(int s, bool white) {
    const int r = s >> 3, f = s & 7;
    const bitboard own = white ? white_pawns() : black_pawns(), enemy = white ? black_pawns() : white_pawns();
    const bool in_range = white ? r >= 1 && r <= 5 : r >= 2 && r <= 6;
    const int lo = white ? r + 1 : 1, hi = white ? 6 : r - 1;
    if (!in_range || (enemy & (area(f - 1, f - 1, lo, hi) | area(f + 1, f + 1, lo, hi))) || !(enemy & area(f, f, lo, hi)))
        return {};
    int p = r;
    // Steps forward to the nearest enemy pawn. The check above has made sure that there is one on
    // this file; without it the walk would leave the board, where at() gives 0, and would not end.
    do p += white ? 1 : -1;
    while (!(enemy & at(p, f)));
    // Looks strictly between the square and that enemy pawn. A pawn of the piece's own side there
    // lowers the bonuses and turns the rook's 6 into -4.
    const bool clear = !(own & (white ? area(f, f, r + 1, p - 1) : area(f, f, p + 1, r - 1)));
    if (white) return clear ? outpost{8, 6, 8 + 2 * r, 12 + 2 * r, 20 + 4 * r} : outpost{4, -4, 8 + r, 12 + r, 10 + r};
    return clear ? outpost{8, 6, 22 - 2 * r, 26 - 2 * r, 48 - 4 * r} : outpost{4, -4, 15 - r, 19 - r, 17 - r};
}

void per_square_reference(int table[12][64]) {
    for (int s = 0; s < 64; ++s) {
        const int r = s >> 3, f = s & 7, rf = std::min(r, 7 - r), ff = std::min(f, 7 - f);
        for (int side = 0; side < 2; ++side) {
            const bool white = side == 0;
            // Pieces use the ranks directly, pawns the rank as their own side sees it, so that one
            // pawn formula serves both colours.
            const int k = white ? 0 : 6, rr = white ? r : 7 - r;  // rank seen from the side
            const bitboard enemy_pawns = white ? black_pawns() : white_pawns();
            // The squares ahead on this and the neighbouring files where an enemy pawn could stop
            // or capture the pawn. Outside the ranks given the mask is empty, so the test below
            // succeeds and the bonus is added there too: a white pawn entry on rank 7 gets 20 * 6
            // = 120 whatever the position.
            const bitboard passed = white ? (r >= 1 && r <= 5 ? area(f - 1, f + 1, r + 1, 6) : 0)
                                          : (r >= 2 && r <= 6 ? area(f - 1, f + 1, 1, r - 1) : 0);
            int pawn = rr == 0 || rr == 7 ? 0 : rr == 1 ? 12 : rr * rr + ff * ff;
            if (!(enemy_pawns & passed)) pawn += white ? 20 * r : 140 - 20 * r;
            // With the engine on neither side the inner comparison is false, so black counts as
            // the engine's side here, the same as when the engine plays black.
            const bool engine_side = white == (worker.engine_side == played_side::white);
            const int ahead = white ? r + 1 : r - 1;
            if (engine_side && (enemy_pawns & (at(ahead, f - 1) | at(ahead, f + 1)))) pawn += 20;
            // The advance term grows with the rank and the game ply and is rounded down: on rank 4
            // at ply 64 it is 3 * 64 / 32 = 6. The reference must therefore run while worker.ply
            // still has the value the tables were built with.
            table[k][s] = pawn + (rr * worker.ply) / 32;

            const two_steps n = two_steps_of(s, knight_steps, true);
            table[k + 1][s] = n.two + 2 * n.one + 8 * hits(n, white) + (white ? 2 * r : 14 - 2 * r) + 4 * rf * ff -
                              (ff == 0 ? 20 : 0);
            table[k + 2][s] = bishop_base_reference(s, white);
            table[k + 3][s] = rook_base_reference(s, white) / 2;
            // The two raw sums are added first and divided once. Adding half of a rook value to
            // half of a bishop value would round differently and miss the engine's entry by a
            // point on some squares.
            table[k + 4][s] = (rook_base_reference(s, white) + bishop_base_reference(s, white)) / 4;
            // The enemy's material decides whether the king wants the edge or the centre. Above
            // 4200 the factor is negative and central squares cost points, below it they earn
            // them. The shift rounds towards minus infinity, so -2070 >> 6 is -33, where a
            // division would give -32.
            table[k + 5][s] = (rf + ff) * ((4200 - (white ? black_material() : white_material())) >> 6);

            const outpost o = outpost_reference(s, white);
            // Outpost and rank bonuses go on after the divisions above, so they enter at full
            // size. The same holds for the 40 and 30 for a rook on the seventh and eighth rank
            // seen from its side.
            table[k + 1][s] += o.knight, table[k + 2][s] += o.bishop, table[k + 3][s] += o.rook;
            table[k + 4][s] += o.queen, table[k + 5][s] += o.king;
            if (rr == 6) table[k + 3][s] += 40;
            if (rr == 7) table[k + 3][s] += 30;
        }
    }
}

// Position-dependent adjustments after the per-square values: each case
// lists what it changes beyond the square-by-square reference; the early
// development terms are added whenever ply is below 20.
struct change {
    int kind;
    const char* square;
    // Added to the entry, so several changes to the same square add up.
    int amount;
};

// An entry set from another one: target = source + amount.
struct copy_rule {
    int kind;
    const char* square;
    const char* source;
    // The target's own value is discarded and replaced by the source plus this amount, so the
    // source must have its final value when the rule is applied.
    int amount;
};

struct table_case {
    const char* name;
    const char* fen;
    int mode;
    // Set by hand after the position is loaded. It feeds both the pawns' advance term and the
    // development terms, which stop at 20; some cases use 20 and 21 to sit just past that limit.
    int game_ply;
    std::vector<change> changes;
    std::vector<copy_rule> copies;
};

constexpr int wp_ = white_pawn_kind, wn_ = white_knight_kind, wb_ = white_bishop_kind, wr_ = white_rook_kind,
              wq_ = white_queen_kind, wk_ = white_king_kind, bp_ = black_pawn_kind, bn_ = black_knight_kind,
              bb_ = black_bishop_kind, br_ = black_rook_kind, bq_ = black_queen_kind, bk_ = black_king_kind;

// The square in front of an unmoved centre pawn costs each piece type the default of its blocked
// pawn penalty. The numbers are written out, so a changed default shows up as a failing test.
std::vector<change> blocked(bool white, const char* square) {
    return white ? std::vector<change>{{wb_, square, -30}, {wn_, square, -24}, {wr_, square, -16}, {wq_, square, -12}}
                 : std::vector<change>{{bb_, square, -30}, {bn_, square, -24}, {br_, square, -16}, {bq_, square, -12}};
}

// One unmoved centre pawn is enough for all four entries, on both centre files: the cases with
// only a d-pawn expect them for the e-file too. Staying at home costs 16 and a single step 8, so a
// double step is preferred.
std::vector<change> unmoved_centre(bool white) {
    return white ? std::vector<change>{{wp_, "e2", -16}, {wp_, "d2", -16}, {wp_, "e3", -8}, {wp_, "d3", -8}}
                 : std::vector<change>{{bp_, "e7", -16}, {bp_, "d7", -16}, {bp_, "e6", -8}, {bp_, "d6", -8}};
}

// Keeps duplicates on purpose. With a bishop on f1 the e2 pawn appears twice, with -16 and -10,
// and the test adds both for -26.
std::vector<change> join(std::initializer_list<std::vector<change>> parts) {
    std::vector<change> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Many cases come in pairs that differ in one condition, such as a missing g-pawn, a king on d1 or
// a missing d-pawn, so that each condition of a rule is seen both met and not met. Where two rules
// could apply, a case named for it fixes which one comes first. Empty lists mean that the
// reference and the rules for every position explain the whole table.
std::vector<table_case> table_cases() {
    return {
        {"no adjustments, late", "8/1p3k2/p2p2p1/2P1n3/3Pp3/1PB2N1P/5PK1/2r5 w - - 0 1", mode_black, 30, {}, {}},
        {"no adjustments, engine white", "8/1p3k2/p2p2p1/2P1n3/3Pp3/1PB2N1P/5PK1/2r5 w - - 0 1", mode_white, 45, {}, {}},
        {"queens and rooks", "3q1rk1/p4p1p/1p1n2p1/2pP4/2P1Q3/6P1/P4PBP/4R1K1 w - - 0 1", mode_black, 25, {}, {}},
        {"outposts", "4k3/1p3pp1/3p4/2P5/8/1P6/5P2/4K3 w - - 0 1", mode_force, 20, {}, {}},
        {"outposts behind own pawns", "4k3/6p1/1p6/1P4P1/8/1P4P1/8/4K3 w - - 0 1", mode_white, 21, {}, {}},
        {"bare kings, early", "7k/8/8/8/8/8/8/K7 w - - 0 1", mode_black, 0, {}, {}},
        {"white bishop f1, fianchetto", "4k3/8/8/8/8/8/4PPP1/4KB2 w - - 0 1", mode_black, 0,
         join({blocked(true, "e3"), unmoved_centre(true),
               {{wq_, "e2", -40}, {wq_, "d3", -36}, {wr_, "e2", -30}, {wr_, "d3", -24}, {wn_, "e2", -20},
                {wp_, "g3", 20}, {wb_, "g2", 20}, {wp_, "e2", -10}}}),
         {}},
        {"white bishop f1 without g-pawn", "4k3/8/8/8/8/8/4PP2/4KB2 w - - 0 1", mode_black, 0,
         join({blocked(true, "e3"), unmoved_centre(true),
               {{wq_, "e2", -40}, {wq_, "d3", -36}, {wr_, "e2", -30}, {wr_, "d3", -24}}}),
         {}},
        {"white bishop c1, fianchetto", "4k3/8/8/8/8/8/1P1P4/2B1K3 w - - 0 1", mode_black, 0,
         join({blocked(true, "d3"), unmoved_centre(true),
               {{wq_, "d2", -40}, {wq_, "e3", -36}, {wr_, "d2", -30}, {wr_, "e3", -24}, {wn_, "d2", -10},
                {wp_, "b3", 20}, {wb_, "b2", 20}, {wp_, "d2", -10}}}),
         {}},
        {"white bishop c1, b-pawn without centre pawn", "4k3/8/8/8/8/8/1P6/2B1K3 w - - 0 1", mode_black, 0,
         {{wq_, "d2", -40}, {wq_, "e3", -36}, {wr_, "d2", -30}, {wr_, "e3", -24}, {wn_, "d2", -10}}, {}},
        {"black bishop f8, fianchetto", "4kb2/4ppp1/8/8/8/8/8/4K3 w - - 0 1", mode_black, 0,
         join({blocked(false, "e6"), unmoved_centre(false),
               {{bq_, "e7", -40}, {bq_, "d6", -36}, {br_, "e7", -30}, {br_, "d6", -24}, {bn_, "e7", -20},
                {bp_, "g6", 20}, {bb_, "g7", 20}, {bp_, "e7", -10}}}),
         {}},
        {"black bishop c8, fianchetto", "2b1k3/1p1p4/8/8/8/8/8/4K3 w - - 0 1", mode_black, 0,
         join({blocked(false, "d6"), unmoved_centre(false),
               {{bq_, "d7", -40}, {bq_, "e6", -36}, {br_, "d7", -30}, {br_, "e6", -24}, {bn_, "d7", -10},
                {bp_, "b6", 20}, {bb_, "b7", 20}, {bp_, "d7", -10}}}),
         {}},
        {"white c-pawn beside an e-pawn", "4k3/8/8/8/8/4P3/2P5/4K3 w - - 0 1", mode_black, 0,
         {{wn_, "c3", -20}, {wn_, "d2", 10}, {wp_, "d2", -20}, {wp_, "d3", -20}, {wp_, "c2", -10}, {wp_, "c3", 10},
          {wp_, "c4", 40}},
         {}},
        {"white c-pawn, the e-pawn case comes first", "4k3/8/8/2p5/4P3/3PP3/2P5/4K3 w - - 0 1", mode_black, 0,
         {{wn_, "c3", -20}, {wn_, "d2", 10}, {wp_, "d2", -20}, {wp_, "d3", -20}, {wp_, "c2", -10}, {wp_, "c3", 10},
          {wp_, "c4", 40}},
         {}},
        {"white c-pawn with the king on d1", "4k3/8/8/8/8/4P3/2P5/3K4 w - - 0 1", mode_black, 0, {}, {}},
        {"white c-pawn, closed d-file, b-pawn", "4k3/3p4/8/8/3P4/8/1PP5/4K3 w - - 0 1", mode_black, 0,
         join({blocked(false, "d6"), unmoved_centre(false),
               {{bp_, "d5", 30}, {wn_, "c3", -20}, {wp_, "b3", 20}, {wp_, "c3", 10}, {wp_, "c4", 40}}}),
         {}},
        {"white c-pawn, closed d-file", "4k3/3p4/8/8/3P4/8/2P5/4K3 w - - 0 1", mode_black, 0,
         join({blocked(false, "d6"), unmoved_centre(false),
               {{bp_, "d5", 30}, {wn_, "c3", -20}, {wp_, "c2", -10}, {wp_, "c3", 40}}}),
         {}},
        {"white c-pawn, e4 against c5", "4k3/8/8/2p5/4P3/3P4/2P5/4K3 w - - 0 1", mode_black, 0,
         {{wp_, "c3", 30}, {wp_, "d4", 20}, {wn_, "c3", -20}, {wn_, "d2", 20}}, {}},
        {"white c-pawn, e4 against c5 without d-pawn", "4k3/8/8/2p5/4P3/8/2P5/4K3 w - - 0 1", mode_black, 0, {}, {}},
        {"white c-pawn, open d4 passes to e4", "4k3/8/8/4p3/3PP3/3P4/2P5/4K3 w - - 0 1", mode_black, 0,
         {{wp_, "c3", 30}, {wp_, "d4", 20}, {wn_, "c3", -20}, {wn_, "d2", 20}}, {}},
        {"black c-pawn beside an e-pawn", "4k3/2p1p3/8/8/8/8/8/4K3 w - - 0 1", mode_black, 0,
         join({blocked(false, "e6"), unmoved_centre(false),
               {{bn_, "c6", -20}, {bn_, "d7", 20}, {bp_, "d7", -20}, {bp_, "d6", -20}, {bp_, "c7", -6},
                {bp_, "c6", 6}, {bp_, "c5", 40}}}),
         {}},
        {"black c-pawn, the e-pawn case comes first", "4k3/2p5/3pp3/4p3/2P5/8/8/4K3 w - - 0 1", mode_black, 0,
         {{bn_, "c6", -20}, {bn_, "d7", 20}, {bp_, "d7", -20}, {bp_, "d6", -20}, {bp_, "c7", -6}, {bp_, "c6", 6},
          {bp_, "c5", 40}},
         {}},
        {"black c-pawn with the king on c8", "2k5/2p1p3/8/8/8/8/8/4K3 w - - 0 1", mode_black, 0,
         join({blocked(false, "e6"), unmoved_centre(false)}), {}},
        {"black c-pawn, closed d-file, b-pawn", "4k3/1pp5/8/3p4/8/8/3P4/4K3 w - - 0 1", mode_black, 0,
         join({blocked(true, "d3"), unmoved_centre(true),
               {{wp_, "d4", 30}, {bn_, "c6", -20}, {bn_, "d7", 10}, {bp_, "b6", 20}, {bp_, "c6", 10},
                {bp_, "c5", 40}}}),
         {}},
        {"black c-pawn, closed d-file", "4k3/2p5/8/3p4/8/8/3P4/4K3 w - - 0 1", mode_black, 0,
         join({blocked(true, "d3"), unmoved_centre(true),
               {{wp_, "d4", 30}, {bn_, "c6", -20}, {bn_, "d7", 10}, {bp_, "c7", -10}, {bp_, "c6", 20}}}),
         {}},
        {"black c-pawn, e5 against c4", "4k3/2p5/3p4/4p3/2P5/8/8/4K3 w - - 0 1", mode_black, 0,
         {{bp_, "c6", 20}, {bp_, "d5", 20}, {bn_, "c6", -20}, {bn_, "d7", 20}}, {}},
        {"black c-pawn, e5 against c4 without d-pawn", "4k3/2p5/8/4p3/2P5/8/8/4K3 w - - 0 1", mode_black, 0, {}, {}},
        {"black c-pawn, open d5 passes to e5", "4k3/2p5/3p4/3pp3/2P5/8/8/4K3 w - - 0 1", mode_black, 0,
         {{bp_, "c6", 20}, {bp_, "d5", 20}, {bn_, "c6", -20}, {bn_, "d7", 20}}, {}},
        {"white centre pawn faces e5 and d5", "4k3/8/8/3pp3/8/8/3P4/4K3 w - - 0 1", mode_black, 0,
         join({blocked(true, "d3"), unmoved_centre(true), {{wp_, "e4", 30}, {wp_, "d4", 30}}}), {}},
        {"no centre bonus once d2 and e2 have moved", "4k3/8/8/3pp3/8/8/8/4K3 w - - 0 1", mode_black, 0, {}, {}},
        {"black centre pawn faces e4 and d4", "4k3/3p4/8/8/3PP3/8/8/4K3 w - - 0 1", mode_black, 0,
         join({blocked(false, "d6"), unmoved_centre(false), {{bp_, "e5", 30}, {bp_, "d5", 30}}}), {}},
        {"short castling rights", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mode_black, 0,
         {{wk_, "g1", -60}, {wk_, "b1", -60}, {wk_, "c1", -60}, {bk_, "g8", -60}, {bk_, "b8", -60}, {bk_, "c8", -60}},
         {{wk_, "f1", "e1", -60}, {wk_, "d1", "e1", -60}, {bk_, "f8", "e8", -60}, {bk_, "d8", "e8", -60}}},
        {"long castling rights alone", "r3k3/8/8/8/8/8/8/R3K3 w Qq - 0 1", mode_black, 0, {}, {}},
    };
}

TEST_F(RootTablesTest, TablesFollowThePositionSquareBySquare) {
    // These hold in each position and are applied last, so they pass earlier adjustments on: the
    // 40 added to c4 for a c-pawn also reaches c5. With short castling rights the 60 taken from g1
    // reaches h1 in the same way.
    const copy_rule always[] = {
        {wp_, "c5", "c4", -24}, {wp_, "d5", "d4", -20}, {wp_, "e5", "e4", -20},
        {bp_, "c4", "c5", -24}, {bp_, "d4", "d5", -20}, {bp_, "e4", "e5", -20},
        {wk_, "a1", "b1", -10}, {wk_, "h1", "g1", -10}, {bk_, "a8", "b8", -10}, {bk_, "h8", "g8", -10},
    };
    // Minor pieces on their starting squares lose the default development bonuses, 24 for knights
    // and 20 for bishops, which rewards moving them away from there.
    const std::vector<change> development = {{wn_, "g1", -24}, {wn_, "b1", -24}, {bn_, "g8", -24}, {bn_, "b8", -24},
                                             {wb_, "f1", -20}, {wb_, "c1", -20}, {bb_, "f8", -20}, {bb_, "c8", -20}};
    for (const table_case& c : table_cases()) {
        SCOPED_TRACE(c.name);
        kivo_test::set_position(c.fen);
        play_in_mode(c.mode);
        worker.ply = c.game_ply;
        build_root_tables();
        int expected[12][64];
        per_square_reference(expected);
        // Reset only after the reference has read it. It is not part of what TearDown restores, so
        // a value left here would change the tables of later tests.
        worker.ply = 0;
        // The order of these steps matters: additions first, then the case's own copies, then the
        // general ones. Copying earlier would miss adjustments that the source still had to
        // receive.
        for (const change& d : c.changes) expected[d.kind][square_of(d.square)] += d.amount;
        if (c.game_ply < 20)
            for (const change& d : development) expected[d.kind][square_of(d.square)] += d.amount;
        // Assigned, not added. In the castling case f1 takes the value of e1 minus 60, whatever
        // its own reference value was.
        for (const copy_rule& r : c.copies) expected[r.kind][square_of(r.square)] = expected[r.kind][square_of(r.source)] + r.amount;
        for (const copy_rule& r : always) expected[r.kind][square_of(r.square)] = expected[r.kind][square_of(r.source)] + r.amount;
        for (int kind = 0; kind < 12; ++kind)
            for (int s = 0; s < 64; ++s)
                EXPECT_EQ(worker.pst[kind][s], expected[kind][s]) << "kind " << kind << " square " << s;
    }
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
            // Ranks are chosen where the outpost bonus cannot apply: for white that leaves 1, 7
            // and 8, for black 8, 2 and 1. White's rank 2 and black's rank 7 are left out, as
            // outposts and blocked bishops may change the rook's value there.
            const int a = f, b = 8 + f, g = 48 + f, h = 56 + f;  // ranks 1, 2, 7, 8
            EXPECT_EQ(worker.pst[white_rook_kind][a], rook_base_reference(a, true) / 2) << a;
            EXPECT_EQ(worker.pst[white_rook_kind][g], rook_base_reference(g, true) / 2 + 40) << g;
            EXPECT_EQ(worker.pst[white_rook_kind][h], rook_base_reference(h, true) / 2 + 30) << h;
            EXPECT_EQ(worker.pst[black_rook_kind][h], rook_base_reference(h, false) / 2) << h;
            EXPECT_EQ(worker.pst[black_rook_kind][b], rook_base_reference(b, false) / 2 + 40) << b;
            EXPECT_EQ(worker.pst[black_rook_kind][a], rook_base_reference(a, false) / 2 + 30) << a;
        }
    }
}

TEST_F(RootTablesTest, EnginePawnsAloneSeekEnemyPawns) {
    // The black pawn on d5 can be hit from c4 and e4; the white pawn on
    // e2 from d3 and f3.
    const char* fen = "4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1";
    build(fen, mode_black);
    // Taken with the engine as black, so this entry lacks the bonus while black's d3 below
    // includes it. Changing the side must then raise one by 20 and lower the other by 20.
    const int white_e4 = worker.pst[white_pawn_kind][square_of("e4")];
    const int black_d3 = worker.pst[black_pawn_kind][square_of("d3")];
    build(fen, mode_white);
    EXPECT_EQ(worker.pst[white_pawn_kind][square_of("e4")] - white_e4, 20);
    EXPECT_EQ(worker.pst[black_pawn_kind][square_of("d3")] - black_d3, -20);
    build(fen, mode_force);
    // Without an engine side the tables equal those for black, so the bonus for black's pawns
    // stays in place.
    EXPECT_EQ(worker.pst[white_pawn_kind][square_of("e4")], white_e4);
    EXPECT_EQ(worker.pst[black_pawn_kind][square_of("d3")], black_d3);
}

TEST_F(RootTablesTest, LearnedTermsAndPlyTerms) {
    build(start_position, mode_black);
    int before[12][64];
    // Keeps the tables built without any learned values, so the later comparisons show the learned
    // and ply terms alone.
    std::copy(&worker.pst[0][0], &worker.pst[0][0] + 12 * 64, &before[0][0]);
    const int s = square_of("f4");
    for (int kind = 0; kind < 12; ++kind) {
        // The learned term is the average gain, cut to a whole number and then halved. For kind 3
        // that is 2399 / 100 = 23 and 23 / 2 = 11, the same as 10 + 3 / 2. The 99 left over checks
        // that nothing is rounded up.
        worker.square_gain[kind][s] = 2099 + 100 * kind;  // (2099 + 100k) / 100 / 2 = 10 + k / 2
        worker.square_count[kind][s] = 100;
    }
    worker.square_gain[white_knight_kind][square_of("c3")] = 7000;
    worker.square_count[white_knight_kind][square_of("c3")] = 700;  // 10 / 2 = 5
    build_root_tables();
    for (int kind = 0; kind < 12; ++kind)
        for (int t = 0; t < 64; ++t) {
            // All other squares must be unchanged, which also shows that statistics of one square
            // do not leak into another. Neither f4 nor c3 for the knight is the source of a copy,
            // so no second entry moves with them.
            const int learned = t == s ? 10 + kind / 2 : kind == white_knight_kind && t == square_of("c3") ? 5 : 0;
            EXPECT_EQ(worker.pst[kind][t] - before[kind][t], learned) << "kind " << kind << " square " << t;
        }

    // Removes the learned terms again, so that the differences below come from the ply alone. The
    // white knight on g1 gains 24 and the black bishop on c8 gains 20 because the development
    // terms no longer apply at ply 64.
    clear_search_statistics();
    worker.ply = 64;  // later in the game the pawns press forward, development is over
    build_root_tables();
    worker.ply = 0;
    EXPECT_EQ(worker.pst[white_pawn_kind][square_of("e4")] - before[white_pawn_kind][square_of("e4")], 3 * 64 / 32);
    EXPECT_EQ(worker.pst[black_pawn_kind][square_of("e6")] - before[black_pawn_kind][square_of("e6")], 2 * 64 / 32);
    EXPECT_EQ(worker.pst[white_knight_kind][square_of("g1")] - before[white_knight_kind][square_of("g1")], 24);
    EXPECT_EQ(worker.pst[black_bishop_kind][square_of("c8")] - before[black_bishop_kind][square_of("c8")], 20);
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
        // Spoils all four sums first. Setting up the position may already have filled them, and a
        // recomputation that did nothing would then go unnoticed.
        white_material() = black_material() = white_pst_sum() = black_pst_sum() = 12345;
        recompute_sums();
        for (int side = 0; side < 2; ++side) {
            int material = 0, pst_sum = 0;
            for (int k = 0; k < 6; ++k) {
                // Side 1 is white and side 0 is black, while the kinds count white from 0 and
                // black from 6. Each side's piece sets are indexed 0 to 5 for both colours.
                const int kind = side ? k : k + 6;
                for (int s = 0; s < 64; ++s)
                    if (worker.sides[side].pieces[k] >> s & 1)
                        material += kind_value[kind], pst_sum += worker.pst[kind][s];
            }
            EXPECT_EQ(worker.sides[side].material, material) << "side " << side;
            EXPECT_EQ(worker.sides[side].pst_sum, pst_sum) << "side " << side;
        }
    }
    // Fixed totals for the start position, king included, as a check that does not depend on
    // kind_value as the loop above does. A change of any piece's value will show here.
    build(start_position, mode_black);
    recompute_sums();
    EXPECT_EQ(white_material(), 6270);
    EXPECT_EQ(black_material(), 6270);
}

}  // namespace
