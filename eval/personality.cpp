#include "eval/personality.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/position.h"

namespace kivo {

int passed_pawn_bonus = 20;
int isolated_pawn_penalty = 10;
int frontal_pawn_bonus = 16;
int doubled_pawn_penalty = 12;
int blocked_pawn_penalty_bishop = 30;
int blocked_pawn_penalty_knight = 24;
int blocked_pawn_penalty_rook = 16;
int blocked_pawn_penalty_queen = 12;
int pawns_at_home_2_7_sq_bonus = 20;
int pawns_at_home_3_6_sq_bonus = 16;
int blocked_bishop_queen_2_7_sq = 40;
int blocked_bishop_queen_3_6_sq = 36;
int blocked_bishop_rook_2_7_sq = 30;
int blocked_bishop_rook_3_6_sq = 24;
int not_moving_centre_pawns_2_7_sq = 16;
int not_moving_centre_pawns_3_6_sq = 8;
int centre_pawn_bonus = 30;
int encourage_knight_bonus = 24;
int encourage_bishop_bonus = 20;
int c2_c7_pawn_bonus = 40;
int discourage_pawn_penalty = 24;
int penalty_for_not_castling = 60;
int discourage_king_moves = 10;
int null_move_depth_reduction = 2;
int resign = 1;

namespace {

// A key of the file, the parameter it sets, the start of its printed
// line, its readable name for settings dialogs, its built-in default and
// its usual range. The file may name one key that has no parameter.
struct key_slot {
    const char* key;
    int* value;
    const char* label;
    const char* name;
    int fallback;
    int min;
    int max;
};

constexpr int key_count = 26;
const key_slot key_table[key_count] = {
    {"passed_pawn_bonus", &passed_pawn_bonus, "passed pawn bonus                      =  ",
     "Passed pawn bonus", 20, 0, 80},
    {"isolated_pawn_penalty", &isolated_pawn_penalty, "isolated pawn penalty                  =  ",
     "Isolated pawn penalty", 10, 0, 40},
    {"frontal_pawn_bonus", &frontal_pawn_bonus, "frontal pawn bonus                     =  ",
     "Isolated pawn on open file penalty", 16, 0, 64},
    {"doubled_pawn_penalty", &doubled_pawn_penalty, "doubled pawn penalty                   =  ",
     "Doubled pawn penalty", 12, 0, 48},
    {"blocked_pawn_penalty_bishop", &blocked_pawn_penalty_bishop, "blocked pawn penalty (bishop)          =  ",
     "Bishop blocks centre pawn", 30, 0, 120},
    {"blocked_pawn_penalty_knight", &blocked_pawn_penalty_knight, "blocked pawn penalty (knight)          =  ",
     "Knight blocks centre pawn", 24, 0, 96},
    {"blocked_pawn_penalty_rook", &blocked_pawn_penalty_rook, "blocked pawn penalty (rook)            =  ",
     "Rook blocks centre pawn", 16, 0, 64},
    {"blocked_pawn_penalty_queen", &blocked_pawn_penalty_queen, "blocked pawn penalty (queen)           =  ",
     "Queen blocks centre pawn", 12, 0, 48},
    {"pawns_at_home_2_7_sq_bonus", &pawns_at_home_2_7_sq_bonus, "pawns at home (2-7 squares) bonus      =  ",
     "King shelter pawn on 2nd rank", 20, 0, 80},
    {"pawns_at_home_3_6_sq_bonus", &pawns_at_home_3_6_sq_bonus, "pawns at home (3-6 squares) bonus      =  ",
     "King shelter pawn on 3rd rank", 16, 0, 64},
    {"blocked_bishop_queen_2_7_sq", &blocked_bishop_queen_2_7_sq, "blocked bishop (queen 2-7 squares)     =  ",
     "Queen blocks bishop on 2nd rank", 40, 0, 160},
    {"blocked_bishop_queen_3_6_sq", &blocked_bishop_queen_3_6_sq, "blocked bishop (queen 3-6 squares)     =  ",
     "Queen blocks bishop on 3rd rank", 36, 0, 144},
    {"blocked_bishop_rook_2_7_sq", &blocked_bishop_rook_2_7_sq, "blocked bishop (rook 2-7 squares)      =  ",
     "Rook blocks bishop on 2nd rank", 30, 0, 120},
    {"blocked_bishop_rook_3_6_sq", &blocked_bishop_rook_3_6_sq, "blocked bishop (rook 3-6 squares)      =  ",
     "Rook blocks bishop on 3rd rank", 24, 0, 96},
    {"not_moving_centre_pawns_2_7_sq", &not_moving_centre_pawns_2_7_sq, "not moving centre_pawns (2-7 squares)  =  ",
     "Centre pawn at home penalty", 16, 0, 64},
    {"not_moving_centre_pawns_3_6_sq", &not_moving_centre_pawns_3_6_sq, "not moving centre_pawns (3-6 squares)  =  ",
     "Centre pawn one step penalty", 8, 0, 32},
    {"centre_pawn_bonus", &centre_pawn_bonus, "center pawn bonus (e4/e5=opponent)     =  ",
     "Centre pawn facing centre pawn", 30, 0, 120},
    {"encourage_knight_bonus", &encourage_knight_bonus, "encourage knight development bonus     =  ",
     "Knight development bonus", 24, 0, 96},
    {"encourage_bishop_bonus", &encourage_bishop_bonus, "encourage bishop development bonus     =  ",
     "Bishop development bonus", 20, 0, 80},
    {"c2_c7_pawn_bonus", &c2_c7_pawn_bonus, "c2/c7 pawn encourage bonus             =  ",
     "C-pawn plan bonus", 40, 0, 160},
    {"discourage_pawn_penalty", &discourage_pawn_penalty, "discourage pawn penalty (row 4-5)      =  ",
     "Overadvanced centre pawn penalty", 24, 0, 96},
    {"penalty_for_not_castling", &penalty_for_not_castling, "penalty for not castling               =  ",
     "Penalty for not castling", 60, 0, 240},
    {"discourage_king_moves", &discourage_king_moves, "discourage king moves (in corner)      =  ",
     "King in corner penalty", 10, 0, 40},
    {"extra_encourage_development_bonus", nullptr, nullptr, nullptr, 0, 0, 0},  // recognised, has no parameter
    {"null_move_depth_reduction", &null_move_depth_reduction, "null move depth reduction              =  ",
     "Null move reduction", 2, 1, 4},
    {"resign", &resign, "resign in lost position                =  ",
     "Resign", 1, 0, 1},
};

// Token buffers: a key of up to 119 characters, a value of up to 3999.
// Longer tokens are read to their end and cut to what fits.
constexpr int key_buffer_size = 120;
constexpr int value_buffer_size = 4000;

bool is_blank(int c) { return c != EOF && std::isspace(c); }

// Reads one white-space-separated token as "%s" would; false at the end of
// the file before any character of it. The delimiter after the token is
// consumed, which is harmless: it is blank, so it cannot start an entry.
bool read_token(std::FILE* file, char* buffer, int size) {
    int c = std::fgetc(file);
    while (is_blank(c)) c = std::fgetc(file);
    if (c == EOF) return false;
    int n = 0;
    for (; c != EOF && !is_blank(c); c = std::fgetc(file))
        if (n + 1 < size) buffer[n++] = static_cast<char>(c);
    buffer[n] = '\0';
    return true;
}

// Decimal conversion as the C library does it, held to the int range.
int decimal_value(const char* text) {
    const long v = std::strtol(text, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// The decimal conversion finds digits: blanks, an optional sign, then at
// least one digit ("25xx" reads as 25; "yes", "+" and "" read as nothing).
bool starts_with_number(const char* text) {
    char* end = nullptr;
    std::strtol(text, &end, 10);
    return end != text;
}

// A whole decimal number: an optional sign and digits, nothing else.
bool is_number(const char* text) {
    if (*text == '+' || *text == '-') ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    while (std::isdigit(static_cast<unsigned char>(*text))) ++text;
    return *text == '\0';
}

// A value from the file is held to a range in which the evaluation and the
// search that add it up cannot overflow: a weight (or the resign switch)
// to +-10,000, the null-move reduction to the deepest search.
constexpr int max_weight = 10000;

int value_limit(const key_slot& slot) {
    return slot.value == &null_move_depth_reduction ? max_search_depth : max_weight;
}

int held_value(const key_slot& slot, int v) { return std::clamp(v, -value_limit(slot), value_limit(slot)); }

void tell_parameter(const key_slot& slot, personality_listing& listing) {
    listing.parameter({slot.label, *slot.value, slot.value == &resign});
}

int slot_of_key(const char* key) {
    for (int i = 0; i < key_count; ++i)
        if (std::strcmp(key_table[i].key, key) == 0) return i;
    return -1;
}

bool same_text_any_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// ---- the problems of the last load ----

// At most max_problems lines are kept; the last one counts the rest.
constexpr int max_problems = 16;
constexpr int problem_size = 200;
char problems[max_problems][problem_size];
int problem_lines = 0;
int problems_left_out = 0;
const char* problem_file = "";

void add_problem(const char* format, ...) __attribute__((format(printf, 1, 2)));

void add_problem(const char* format, ...) {
    if (problem_lines == max_problems - 1) {
        // the last slot counts the rest
        ++problems_left_out;
        std::snprintf(problems[max_problems - 1], problem_size, "%s: %d more not shown", problem_file,
                      problems_left_out);
        return;
    }
    int n = std::snprintf(problems[problem_lines], problem_size, "%s: ", problem_file);
    n = std::clamp(n, 0, problem_size - 1);
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(problems[problem_lines] + n, static_cast<std::size_t>(problem_size - n), format, args);
    va_end(args);
    ++problem_lines;
}

// A token as a problem line quotes it: cut to its first 40 characters.
struct quoted {
    char text[48];
    explicit quoted(const char* s) {
        std::snprintf(text, sizeof text, "%.40s%s", s, std::strlen(s) > 40 ? "..." : "");
    }
};

// Keys an earlier Kivo read that set nothing now, with the reason a file
// that still names one is told.
struct retired_key {
    const char* key;
    const char* reason;
};
const retired_key retired_keys[] = {
    {"learning_mode", "Kivo has one learning"},
};

void check_unknown_key(const char* key) {
    const quoted q(key);
    for (const retired_key& retired : retired_keys)
        if (same_text_any_case(retired.key, key)) {
            add_problem("key \"%s\" is no longer used (%s), ignored", q.text, retired.reason);
            return;
        }
    for (const key_slot& slot : key_table)
        if (same_text_any_case(slot.key, key)) {
            add_problem("unknown key \"%s\" ignored (keys are lower case: %s)", q.text, slot.key);
            return;
        }
    add_problem("unknown key \"%s\" ignored", q.text);
}

// Names a value that is not a whole number, or that lies outside the
// usual range (kept) or the hard limits (held); value is what was stored.
void check_value(const key_slot& slot, const char* text) {
    const int v = *slot.value;
    if (!is_number(text)) {
        add_problem(starts_with_number(text) ? "%s: \"%s\" is not a number, read as %d"
                                             : "%s: \"%s\" is not a number, kept at %d",
                    slot.key, quoted(text).text, v);
    } else if (v != decimal_value(text)) {
        add_problem("%s: %s is outside %d..%d, held to %d", slot.key, quoted(text).text, -value_limit(slot),
                    value_limit(slot), v);
    } else if (v < slot.min || v > slot.max) {
        add_problem("%s: %d is outside the usual range %d..%d, kept", slot.key, v, slot.min, slot.max);
    }
}

// Applies every "*key value" entry of an open file and marks its slot.
void read_entries(std::FILE* file, bool loaded[key_count], personality_listing& listing) {
    char key[key_buffer_size];
    char value[value_buffer_size];
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c != '*') continue;
        value[0] = '\0';
        if (!read_token(file, key, key_buffer_size)) break;
        read_token(file, value, value_buffer_size);
        const int slot = slot_of_key(key);
        if (slot < 0) {
            check_unknown_key(key);
            continue;
        }
        set_parameter(key, value, listing);
        if (key_table[slot].value) check_value(key_table[slot], value);
        loaded[slot] = true;
    }
}

}  // namespace

personality_listing& silent_personality_listing() {
    static personality_listing silent;
    return silent;
}

void set_parameter(const char* key, const char* value, personality_listing& listing) {
    for (const key_slot& slot : key_table) {
        if (!slot.value || std::strcmp(slot.key, key) != 0) continue;
        // a value with no number at its start leaves the weight as it was
        if (value && starts_with_number(value)) *slot.value = held_value(slot, decimal_value(value));
        tell_parameter(slot, listing);
        return;
    }
}

void load_personality(const char* file_name, personality_listing& listing) {
    clear_personality_problems();
    problem_file = file_name;
    bool loaded[key_count] = {};
    std::FILE* file = std::fopen(file_name, "r");
    if (file) {
        listing.file_found(file_name);
        read_entries(file, loaded, listing);
        listing.file_read();
    }
    for (int i = 0; i < key_count; ++i)
        if (!loaded[i]) set_parameter(key_table[i].key, nullptr, listing);
    if (file) std::fclose(file);
}

int parameter_count() { return key_count - 1; }

parameter_info parameter_at(int i) {
    int n = -1;
    for (const key_slot& slot : key_table)
        if (slot.value && ++n == i)
            return {slot.key, slot.value, -value_limit(slot), value_limit(slot), slot.name, slot.fallback, slot.min,
                    slot.max, slot.label};
    return {nullptr, nullptr, 0, 0, nullptr, 0, 0, 0, nullptr};
}

int file_key_count() { return key_count; }

const char* file_key_at(int i) { return i >= 0 && i < key_count ? key_table[i].key : nullptr; }

bool set_parameter_value(const char* name, int v) {
    for (const key_slot& slot : key_table) {
        if (!slot.value || !(same_text_any_case(slot.key, name) || same_text_any_case(slot.name, name))) continue;
        *slot.value = held_value(slot, v);
        return true;
    }
    return false;
}

int personality_problem_count() { return problem_lines + (problems_left_out > 0 ? 1 : 0); }

const char* personality_problem(int i) {
    return i >= 0 && i < personality_problem_count() ? problems[i] : nullptr;
}

void clear_personality_problems() {
    problem_lines = 0;
    problems_left_out = 0;
}

}  // namespace kivo
