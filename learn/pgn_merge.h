// Merging the games of a PGN file into the learn tree: a reader of tag
// pairs and move text that tells the games apart by their headers and
// termination markers, skips comments, variations, annotations and escape
// lines, and replays the first 60 plies of every decided or drawn game in
// standard algebraic notation.
#pragma once

#include "board/position.h"

namespace kivo {

// Plies of a PGN game that are replayed and learned.
constexpr int merge_plies = 60;
// Longest token (and tag name or value) kept; the rest of a longer one is
// dropped.
constexpr int max_token_length = 79;

enum class merge_status { merged, refused, cannot_open };

// The counts of a merge, for its closing report.
struct merge_summary {
    int games = 0;          // read, in file order
    int learned = 0;
    int skipped = 0;
    int first_skipped = 0;  // the number of the first skipped game, 0 for none
    const char* first_why = "";
};

// What a merge tells as it goes, in this order: a refusal (and nothing
// else), or for every game its number and plies replayed followed, when
// the game is skipped, by skipped(), or, when a promotion the tree cannot
// hold cuts it, by the ply it is learned up to; and the summary at the end
// of the file. The front end decides what the events become: the console
// and xboard print them, a UCI interface, which reads nothing but UCI
// lines, gets none of them. This base tells nothing.
class merge_report {
public:
    virtual ~merge_report() = default;
    virtual void refused() {}
    virtual void game(int /*number*/, int /*plies*/) {}
    virtual void skipped() {}
    virtual void learned_up_to(int /*ply*/, const char* /*held*/, const char* /*played*/) {}
    virtual void merged(const char* /*file_name*/, const merge_summary& /*summary*/) {}
};

// A report that tells nothing.
merge_report& silent_merge_report();

// Merges the file's games, telling `report` about them, each numbered as
// it stands in the file. A game's result is its "[Result" tag's, or, when
// it has none, its termination marker's. A game is skipped when it has no
// result or a move that cannot be read or played (then nothing of it is
// learned). A game whose promotion the tree cannot hold
// (its list holds that move with another piece) is learned up to the ply
// before it. Only at the first ply of a game played from the starting
// position; otherwise the merge is refused and changes nothing. A file
// that cannot be opened changes nothing and is not reported here.
merge_status merge_pgn(const char* file_name, merge_report& report);

}  // namespace kivo
