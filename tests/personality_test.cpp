// The personality file as a user meets it, through the real binary: the
// problems of a kivo.per named in one line each in the form of the protocol
// spoken, the values offered to GUIs by readable names with their usual
// ranges and set by those names or the file keys; and the user's
// documentation of the keys checked against the key table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/version.h"
#include "eval/personality.h"
#include "engine_process.h"

namespace {

using kivo_test::engine;
using kivo_test::matches;
using files = std::vector<std::pair<std::string, std::string>>;

// The output of the binary started with the files for a script: lines sent
// as they are, except "@until PATTERN" (wait up to 20 s for such a line).
std::vector<std::string> run(const files& f, const std::vector<std::string>& script) {
    engine e(f);
    std::size_t seen = 0;
    for (const std::string& line : script) {
        if (line.rfind("@until ", 0) == 0) {
            const int i = e.wait_line(line.substr(7), seen, 20000);
            EXPECT_GE(i, 0) << "no line " << line.substr(7);
            if (i < 0) break;
            seen = static_cast<std::size_t>(i) + 1;
        } else {
            e.send(line);
        }
    }
    e.close_input();
    EXPECT_TRUE(e.finish(20000));
    return e.lines();
}

// The protocols with the script that starts each, the form of a problem
// line in it, and whether the first line comes only after the start-up
// wait (the problems then wait for it): the banner, the first line out,
// comes once that wait is over.
struct protocol {
    const char* name;
    std::vector<std::string> script;
    const char* prefix;
    bool after_wait;
};

const std::vector<protocol>& protocols() {
    static const std::vector<protocol> all = {
        {"console", {"new", "quit"}, "", false},
        {"xboard", {"xboard", "protover 2", "@until feature done=1", "quit"}, "# ", false},
        {"uci", {"uci", "isready", "@until readyok", "quit"}, "info string ", false},
        {"console after the wait", {"@until *", "new", "quit"}, "", true},
        {"xboard after the wait", {"@until *", "xboard", "protover 2", "@until feature done=1", "quit"}, "# ", true},
        {"uci after the wait", {"@until *", "uci", "isready", "@until readyok", "quit"}, "info string ", true},
    };
    return all;
}

bool is_problem(const std::string& line) {
    for (const char* prefix : {"kivo.per: ", "# kivo.per: ", "info string kivo.per: "})
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

std::vector<std::string> without_problems(std::vector<std::string> lines) {
    lines.erase(std::remove_if(lines.begin(), lines.end(), is_problem), lines.end());
    return lines;
}

// A UCI line: nothing else may go out in UCI mode.
bool uci_line(const std::string& line) {
    for (const char* start : {"id name ", "id author ", "option name ", "uciok", "readyok", "info string "})
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

struct problem_case {
    const char* name;
    std::string file;
    std::vector<std::string> problems;
    // a file that reads the same without a problem: the output but for
    // the problem lines is the same
    std::optional<std::string> same_as;
    bool after_wait = false;  // also with the first line after the start-up wait
};

TEST(PersonalityProblems, NamedInOneLineInTheFormOfEachProtocol) {
    const std::vector<problem_case> cases = {
        {"a misspelt key", "*passed_pawn 3\n*doubled_pawn_penalty 15\n",
         {"kivo.per: unknown key \"passed_pawn\" ignored"}, "*doubled_pawn_penalty 15\n"},
        {"a key in the wrong case", "*Resign 0\n",
         {"kivo.per: unknown key \"Resign\" ignored (keys are lower case: resign)"}, "no entries\n"},
        {"values that are not numbers", "*resign yes\n*centre_pawn_bonus 25xx\n",
         {"kivo.per: resign: \"yes\" is not a number, kept at 1",
          "kivo.per: centre_pawn_bonus: \"25xx\" is not a number, read as 25"},
         "*resign 1\n*centre_pawn_bonus 25\n", true},
        {"a learning mode an earlier Kivo read", "*learning_mode 1\n*doubled_pawn_penalty 15\n",
         {"kivo.per: key \"learning_mode\" is no longer used (Kivo has one learning), ignored"},
         "*doubled_pawn_penalty 15\n", true},
        {"a value outside the usual range is kept", "*passed_pawn_bonus 500\n",
         {"kivo.per: passed_pawn_bonus: 500 is outside the usual range 0..80, kept"}, std::nullopt},
        {"a value beyond the hard limits is held", "*null_move_depth_reduction 99\n",
         {"kivo.per: null_move_depth_reduction: 99 is outside -64..64, held to 64"}, std::nullopt},
        {"a good file draws no line", "*passed_pawn_bonus 25\n*resign 0\n*extra_encourage_development_bonus 3\n", {},
         std::nullopt},
    };
    for (const problem_case& c : cases) {
        for (const protocol& p : protocols()) {
            if (p.after_wait && !c.after_wait) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + p.name);
            // the file that reads the same runs alongside
            std::vector<std::string> same_out;
            std::thread same;
            if (c.same_as) same = std::thread([&] { same_out = run({{"kivo.per", *c.same_as}}, p.script); });
            const std::vector<std::string> out = run({{"kivo.per", c.file}}, p.script);
            if (same.joinable()) same.join();
            std::vector<std::string> expected;
            for (const std::string& problem : c.problems) expected.push_back(p.prefix + problem);
            std::vector<std::string> shown;
            std::size_t first = out.size();
            for (std::size_t i = 0; i < out.size(); ++i)
                if (is_problem(out[i])) {
                    first = std::min(first, i);
                    shown.push_back(out[i]);
                }
            EXPECT_EQ(shown, expected);
            if (c.same_as) {
                EXPECT_EQ(without_problems(out), without_problems(same_out));
            }
            if (shown.empty()) continue;
            // one block, in file order
            ASSERT_LE(first + shown.size(), out.size());
            EXPECT_EQ(std::vector<std::string>(out.begin() + static_cast<long>(first),
                                               out.begin() + static_cast<long>(first + shown.size())),
                      expected);
            const std::string mode = p.prefix;
            if (mode == "info string ") {
                // after the identification, in UCI lines only (a console
                // that waited has printed its start-up before the uci line)
                EXPECT_EQ(out[first - 1], "uciok");
                const auto id = std::find(out.begin(), out.end(), std::string("id name ") + kivo::engine_name);
                EXPECT_EQ(id == out.begin(), p.script[0] == "uci");
                for (auto line = id; line != out.end(); ++line) EXPECT_TRUE(uci_line(*line)) << *line;
            } else if (mode == "# ") {
                // before the features, or right after the board the wait
                // printed (the blank line the xboard command prints ends it)
                const auto feature = std::find_if(out.begin(), out.end(),
                                                  [](const std::string& l) { return l.rfind("feature ", 0) == 0; });
                EXPECT_LT(first, static_cast<std::size_t>(feature - out.begin()));
            } else {
                // right after the listing of the values, or after the echo
                // of the first line that came after the wait
                EXPECT_TRUE(out[first - 1].find("=  ") != std::string::npos || out[first - 1].rfind("White<", 0) == 0)
                    << out[first - 1];
            }
        }
    }
}

// Options as xboard and UCI GUIs are offered them: every personality value
// but resign (xboard has its own check box, UCI no resignation) by its
// readable name, its value, and its usual range.
std::string xboard_option(const std::string& name, int value, int min, int max) {
    return "feature option=\"" + name + " -spin " + std::to_string(value) + " " + std::to_string(min) + " " +
           std::to_string(max) + "\"";
}

std::string uci_option(const std::string& name, int value, int min, int max) {
    return "option name " + name + " type spin default " + std::to_string(value) + " min " + std::to_string(min) +
           " max " + std::to_string(max);
}

using option_format = std::string (*)(const std::string&, int, int, int);

std::vector<std::string> option_lines(option_format format) {
    std::vector<std::string> lines;
    for (int i = 0; i < kivo::parameter_count(); ++i) {
        const kivo::parameter_info p = kivo::parameter_at(i);
        if (std::string(p.key) == "resign") continue;
        lines.push_back(format(p.name, p.fallback, p.min, p.max));
    }
    return lines;
}

// The lines of out from the first that matches `from` on, in the order
// they are expected in; fails at the first one missing.
void expect_in_order(const std::vector<std::string>& out, const std::vector<std::string>& expected,
                     std::size_t from = 0) {
    std::size_t at = from;
    for (const std::string& e : expected) {
        while (at < out.size() && out[at] != e) ++at;
        ASSERT_LT(at, out.size()) << "missing " << e;
        ++at;
    }
}

std::size_t index_of(const std::vector<std::string>& out, const std::string& pattern, std::size_t from = 0) {
    for (std::size_t i = from; i < out.size(); ++i)
        if (matches(out[i], pattern)) return i;
    return out.size();
}

// How each protocol offers the options and takes them.
struct option_protocol {
    const char* name;
    option_format format;
    std::vector<std::string> start;  // the lines that start it and have the options offered
    // lines setting values by readable name or file key (in any case), and
    // one naming no option ("Passed pawn"), then the lines that have the
    // options offered again, waiting for the end of both offers
    std::vector<std::string> set_and_offer_again;
    const char* offer_end;    // the line after an offer
    const char* last;         // the answer after the second offer, if any
    const char* unknown;      // the refusal of an option name, before the name
    bool (*line_form)(const std::string&);  // the form every line keeps, if one
};

const std::vector<option_protocol>& option_protocols() {
    static const std::vector<option_protocol> all = {
        {"xboard", xboard_option, {"xboard", "protover 2"},
         {"option Passed pawn bonus=55", "option doubled_pawn_penalty=30", "option KNIGHT DEVELOPMENT BONUS=50",
          "option Null move reduction=3", "option Passed pawn=1", "protover 2", "@until feature done=1",
          "@until feature done=1"},
         "feature done=1", nullptr, "Error (unknown option): ", nullptr},
        {"uci", uci_option, {"uci"},
         {"setoption name Passed pawn bonus value 55", "setoption name doubled_pawn_penalty value 30",
          "setoption name knight development bonus value 50", "setoption name Null move reduction value 3",
          "setoption name Passed pawn value 1", "uci", "isready", "@until readyok"},
         "uciok", "readyok", "info string no option ", uci_line},
    };
    return all;
}

TEST(PersonalityOptions, OfferedByReadableNamesWithUsualRangesAndTakenByNamesOrKeys) {
    for (const option_protocol& p : option_protocols()) {
        SCOPED_TRACE(p.name);
        std::vector<std::string> script = p.start;
        script.insert(script.end(), p.set_and_offer_again.begin(), p.set_and_offer_again.end());
        script.push_back("quit");
        const std::vector<std::string> out = run({}, script);
        expect_in_order(out, option_lines(p.format));
        expect_in_order(out, {p.format("Passed pawn bonus", 20, 0, 80), p.format("Penalty for not castling", 60, 0, 240),
                              p.format("Null move reduction", 2, 1, 4), p.offer_end});
        const std::size_t second = index_of(out, p.offer_end) + 1;
        std::vector<std::string> after = {std::string(p.unknown) + "Passed pawn",
                                          p.format("Passed pawn bonus", 55, 0, 80),
                                          p.format("Doubled pawn penalty", 30, 0, 48),
                                          p.format("Knight development bonus", 50, 0, 96),
                                          p.format("Null move reduction", 3, 1, 4), p.offer_end};
        if (p.last) after.push_back(p.last);
        expect_in_order(out, after, second);
        for (const std::string& line : out) {
            if (p.line_form) {
                EXPECT_TRUE(p.line_form(line)) << line;
            }
            EXPECT_EQ(line.find("_"), std::string::npos) << "a file key offered: " << line;
            // the one refusal is of the name that names no option
            EXPECT_EQ(line.rfind(p.unknown, 0) == 0, line == std::string(p.unknown) + "Passed pawn") << line;
        }
    }
}

TEST(PersonalityOptions, ARangeTakesInAValueTheFileSetOutsideIt) {
    const files f = {{"kivo.per", "*passed_pawn_bonus 500\n*discourage_king_moves -5\n"}};
    for (const option_protocol& p : option_protocols()) {
        SCOPED_TRACE(p.name);
        std::vector<std::string> script = p.start;
        script.push_back(std::string("@until ") + p.offer_end);
        script.push_back("quit");
        expect_in_order(run(f, script), {p.format("Passed pawn bonus", 500, 0, 500),
                                         p.format("King in corner penalty", -5, -5, 40), p.offer_end});
    }
}

// ---------------------------------------------------------------------------
// docs/personality.md: one table row per key with the option name, the
// start-up listing's words, the default and the usual range of the key
// table, so that the documentation cannot drift
// from the code.

std::string trimmed(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::stringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) out.push_back(trimmed(cell));
    return out;
}

TEST(PersonalityDoc, EveryKeyIsDocumentedAsTheKeyTableHasIt) {
    std::ifstream doc(KIVO_PERSONALITY_DOC);
    ASSERT_TRUE(doc) << KIVO_PERSONALITY_DOC;
    std::vector<std::vector<std::string>> rows;  // the table rows that document a key
    for (std::string line; std::getline(doc, line);)
        if (line.rfind("| `", 0) == 0) rows.push_back(cells(line));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kivo::file_key_count()));

    for (int i = 0; i < kivo::file_key_count(); ++i) {
        const std::string key = kivo::file_key_at(i);
        SCOPED_TRACE(key);
        // in key order
        ASSERT_GE(rows[static_cast<std::size_t>(i)].size(), 7u);
        EXPECT_EQ(rows[static_cast<std::size_t>(i)][0], '`' + key + '`');
        EXPECT_FALSE(rows[static_cast<std::size_t>(i)][6].empty()) << "no meaning";
    }
    for (int i = 0; i < kivo::parameter_count(); ++i) {
        const kivo::parameter_info p = kivo::parameter_at(i);
        SCOPED_TRACE(p.key);
        std::string quoted = "`";
        quoted += p.key;
        quoted += '`';
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const std::vector<std::string>& r) { return r[0] == quoted; });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ((*row)[1], p.name);
        // the listing's words: its label without the padding and the last '='
        EXPECT_EQ((*row)[2], trimmed(std::string(p.label, std::strrchr(p.label, '='))));
        EXPECT_EQ((*row)[3], std::to_string(p.fallback));
        EXPECT_EQ((*row)[4], std::to_string(p.min) + ".." + std::to_string(p.max));
        EXPECT_FALSE((*row)[5].empty()) << "no unit";
    }
}

}  // namespace
