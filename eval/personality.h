// The personality: evaluation weights, the null-move reduction and the
// resign switch, read once at start-up from a plain-text file of
// "*key value" entries. Every parameter has a built-in default, so the
// engine plays the same without a file.
#pragma once

namespace kivo {

extern int passed_pawn_bonus;
extern int isolated_pawn_penalty;
extern int frontal_pawn_bonus;
extern int doubled_pawn_penalty;
extern int blocked_pawn_penalty_bishop;
extern int blocked_pawn_penalty_knight;
extern int blocked_pawn_penalty_rook;
extern int blocked_pawn_penalty_queen;
extern int pawns_at_home_2_7_sq_bonus;
extern int pawns_at_home_3_6_sq_bonus;
extern int blocked_bishop_queen_2_7_sq;
extern int blocked_bishop_queen_3_6_sq;
extern int blocked_bishop_rook_2_7_sq;
extern int blocked_bishop_rook_3_6_sq;
extern int not_moving_centre_pawns_2_7_sq;
extern int not_moving_centre_pawns_3_6_sq;
extern int centre_pawn_bonus;
extern int encourage_knight_bonus;
extern int encourage_bishop_bonus;
extern int c2_c7_pawn_bonus;
extern int discourage_pawn_penalty;
extern int penalty_for_not_castling;
extern int discourage_king_moves;
extern int null_move_depth_reduction;
extern int resign;  // 0 forbids resigning, anything else allows it

// A parameter's line in the listing of a load: its label (the start of
// the line, padded to the column of the values) and its value; the resign
// switch shows as yes or no.
struct parameter_line {
    const char* label;
    int value;
    bool yes_no;
};

// What a load tells as it goes, for the front end to list or not: the
// file found, the line of every parameter the file sets, in file order,
// the end of the file's entries, then the lines of the remaining
// parameters in key order. This base tells nothing (an interface must not
// read the listing).
class personality_listing {
public:
    virtual ~personality_listing() = default;
    virtual void file_found(const char* /*file_name*/) {}
    virtual void parameter(const parameter_line& /*line*/) {}
    virtual void file_read() {}
};

// A listing that tells nothing.
personality_listing& silent_personality_listing();

// Reads the file (a missing one is no error) and tells `listing` what it
// set. The file's problems are collected, not told (personality_problem
// below).
void load_personality(const char* file_name, personality_listing& listing);

// Sets the parameter named by key from the decimal value text (held to
// +-10,000, the null-move reduction to +-max_search_depth) and tells
// `listing` its line; with no value text, or one that does not start with
// a number ("yes"), it keeps the value and tells the line. A key that names
// no parameter does nothing.
void set_parameter(const char* key, const char* value, personality_listing& listing);

// A parameter as the file and an interface's settings dialog show it.
struct parameter_info {
    const char* key;    // the file key, e.g. "passed_pawn_bonus"
    int* value;
    int hard_min;       // a value is held to hard_min..hard_max
    int hard_max;
    const char* name;   // readable name for settings dialogs
    int fallback;       // the built-in default
    int min;            // the usual range: what dialogs offer; a file
    int max;            // value outside it is kept, with a warning
    const char* label;  // the start of its line in the listing, padded (parameter_line)
};
// The parameters in key order (the recognised key without a parameter is
// not among them).
int parameter_count();
parameter_info parameter_at(int i);

// Every key the file recognises, in key order, the one without a
// parameter included.
int file_key_count();
const char* file_key_at(int i);

// Sets the parameter named by its key or its readable name (either in any
// case) to v, held to its hard limits, printing nothing; false when the
// name names no parameter.
bool set_parameter_value(const char* name, int v);

// The problems the last load found in the file (an unknown key, a value
// that is not a number or lies outside its range), one line of text each
// without a newline. The loader only collects them: the front end shows
// them in its own protocol's form once it knows the protocol.
int personality_problem_count();
const char* personality_problem(int i);
void clear_personality_problems();

}  // namespace kivo
