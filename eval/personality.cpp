#include "eval/personality.h"

#include <algorithm>
#include <cctype>
#include <climits>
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

// A key of the file, the parameter it sets and the start of its printed
// line. The file may name one key that has no parameter.
struct key_slot {
    const char* key;
    int* value;
    const char* label;
};

constexpr int key_count = 26;
const key_slot key_table[key_count] = {
    {"passed_pawn_bonus", &passed_pawn_bonus, "passed pawn bonus                      =  "},
    {"isolated_pawn_penalty", &isolated_pawn_penalty, "isolated pawn penalty                  =  "},
    {"frontal_pawn_bonus", &frontal_pawn_bonus, "frontal pawn bonus                     =  "},
    {"doubled_pawn_penalty", &doubled_pawn_penalty, "doubled pawn penalty                   =  "},
    {"blocked_pawn_penalty_bishop", &blocked_pawn_penalty_bishop, "blocked pawn penalty (bishop)          =  "},
    {"blocked_pawn_penalty_knight", &blocked_pawn_penalty_knight, "blocked pawn penalty (knight)          =  "},
    {"blocked_pawn_penalty_rook", &blocked_pawn_penalty_rook, "blocked pawn penalty (rook)            =  "},
    {"blocked_pawn_penalty_queen", &blocked_pawn_penalty_queen, "blocked pawn penalty (queen)           =  "},
    {"pawns_at_home_2_7_sq_bonus", &pawns_at_home_2_7_sq_bonus, "pawns at home (2-7 squares) bonus      =  "},
    {"pawns_at_home_3_6_sq_bonus", &pawns_at_home_3_6_sq_bonus, "pawns at home (3-6 squares) bonus      =  "},
    {"blocked_bishop_queen_2_7_sq", &blocked_bishop_queen_2_7_sq, "blocked bishop (queen 2-7 squares)     =  "},
    {"blocked_bishop_queen_3_6_sq", &blocked_bishop_queen_3_6_sq, "blocked bishop (queen 3-6 squares)     =  "},
    {"blocked_bishop_rook_2_7_sq", &blocked_bishop_rook_2_7_sq, "blocked bishop (rook 2-7 squares)      =  "},
    {"blocked_bishop_rook_3_6_sq", &blocked_bishop_rook_3_6_sq, "blocked bishop (rook 3-6 squares)      =  "},
    {"not_moving_centre_pawns_2_7_sq", &not_moving_centre_pawns_2_7_sq, "not moving centre_pawns (2-7 squares)  =  "},
    {"not_moving_centre_pawns_3_6_sq", &not_moving_centre_pawns_3_6_sq, "not moving centre_pawns (3-6 squares)  =  "},
    {"centre_pawn_bonus", &centre_pawn_bonus, "center pawn bonus (e4/e5=opponent)     =  "},
    {"encourage_knight_bonus", &encourage_knight_bonus, "encourage knight development bonus     =  "},
    {"encourage_bishop_bonus", &encourage_bishop_bonus, "encourage bishop development bonus     =  "},
    {"c2_c7_pawn_bonus", &c2_c7_pawn_bonus, "c2/c7 pawn encourage bonus             =  "},
    {"discourage_pawn_penalty", &discourage_pawn_penalty, "discourage pawn penalty (row 4-5)      =  "},
    {"penalty_for_not_castling", &penalty_for_not_castling, "penalty for not castling               =  "},
    {"discourage_king_moves", &discourage_king_moves, "discourage king moves (in corner)      =  "},
    {"extra_encourage_development_bonus", nullptr, nullptr},  // recognised, has no parameter
    {"null_move_depth_reduction", &null_move_depth_reduction, "null move depth reduction              =  "},
    {"resign", &resign, "resign in lost position                =  "},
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

// A value from the file is held to a range in which the evaluation and the
// search that add it up cannot overflow: a weight (or the resign switch)
// to +-10,000, the null-move reduction to the deepest search.
constexpr int max_weight = 10000;

int value_limit(const key_slot& slot) {
    return slot.value == &null_move_depth_reduction ? max_search_depth : max_weight;
}

int held_value(const key_slot& slot, int v) { return std::clamp(v, -value_limit(slot), value_limit(slot)); }

bool show_lines = true;

void print_parameter(const key_slot& slot) {
    if (!show_lines) return;
    if (slot.value == &resign)
        std::printf("%s%s", slot.label, resign ? "yes\n" : "no\n");
    else
        std::printf("%s%d\n", slot.label, *slot.value);
}

int slot_of_key(const char* key) {
    for (int i = 0; i < key_count; ++i)
        if (std::strcmp(key_table[i].key, key) == 0) return i;
    return -1;
}

// Applies every "*key value" entry of an open file and marks its slot.
void read_entries(std::FILE* file, bool loaded[key_count]) {
    char key[key_buffer_size];
    char value[value_buffer_size];
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c != '*') continue;
        value[0] = '\0';
        if (!read_token(file, key, key_buffer_size)) break;
        read_token(file, value, value_buffer_size);
        const int slot = slot_of_key(key);
        if (slot < 0) continue;
        set_parameter(key, value);
        loaded[slot] = true;
    }
}

}  // namespace

void set_parameter(const char* key, const char* value) {
    for (const key_slot& slot : key_table) {
        if (!slot.value || std::strcmp(slot.key, key) != 0) continue;
        if (value) *slot.value = held_value(slot, decimal_value(value));
        print_parameter(slot);
        return;
    }
}

void load_personality(const char* file_name, bool show) {
    show_lines = show;
    bool loaded[key_count] = {};
    std::FILE* file = std::fopen(file_name, "r");
    if (file) {
        if (show) std::printf("\n%s found. adjusting eval ....   \n", file_name);
        read_entries(file, loaded);
        if (show) std::printf("done. \n\n");
    }
    for (int i = 0; i < key_count; ++i)
        if (!loaded[i]) set_parameter(key_table[i].key, nullptr);
    if (file) std::fclose(file);
    show_lines = true;
}

int parameter_count() { return key_count - 1; }

parameter_info parameter_at(int i) {
    int n = -1;
    for (const key_slot& slot : key_table)
        if (slot.value && ++n == i) return {slot.key, slot.value, -value_limit(slot), value_limit(slot)};
    return {nullptr, nullptr, 0, 0};
}

bool set_parameter_value(const char* key, int v) {
    const int slot = slot_of_key(key);
    if (slot < 0 || !key_table[slot].value) return false;
    *key_table[slot].value = held_value(key_table[slot], v);
    return true;
}

}  // namespace kivo
