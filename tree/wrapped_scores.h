// Learned scores wrapped to the wrong sign: before learning held its sums
// to +-8000 as whole numbers, a mate score plus the result's pull was first
// taken through 16 bits, so that a won mate was stored as -8000 for its
// mover and a lost one as +8000. This file pair finds the records that carry
// that trace in a learn file and gives them back the sign of their games.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/position.h"
#include "learn/learn_file.h"

namespace kivo {

// The least size of a wrapped score. The fault left +-8000; the learning
// mode 1 that earlier versions had weighed that against the game's results
// by their number (-8000 became -7438 after one won game, -6942 after two,
// -6500 after three), and a draw later pulls it an eighth of the way to 0
// (-7000). Files learned in that mode are still met.
constexpr int wrapped_score_floor = 6000;

// A record whose score carries the trace: the score is mate-sized
// (wrapped_score_floor to max_learned_score in size) with the sign its own
// decisive games contradict (positive for its mover while the mover lost
// some of its games and won none, or negative while the mover won some and
// lost none), and it ends a learned line: it has no learned reply, or only
// replies that carry the trace themselves. Such a tail is what the old
// fault left behind the mate games; a sound record is never one, since a
// mate found by the search is learned with the sign of the game it was
// found in, and no position short of a mate is worth that much.
struct wrapped_score {
    std::int32_t record = 0;
    learn_rec rec;
    std::vector<move_bytes> line;  // the moves from the start, its own last
    std::int64_t won = 0, lost = 0;  // its decisive games, for its mover
};

// Whether the record of a move made at ply `ply` (even: White's) has the
// score and games of the trace, leaving aside where it stands in the tree.
bool wrapped_sign(const learn_rec& r, int ply);

// The records of the open learn file's tree that carry the trace, in the
// order a depth-first walk finishes them (replies before their move). The
// links are followed without the board; a record met twice (a damaged
// tree) ends its list.
std::vector<wrapped_score> find_wrapped_scores();

// The text of a line of recorded moves in coordinates, separated by
// spaces, as kivo-learn show reads it.
std::string line_text(const std::vector<move_bytes>& line, std::size_t moves);

struct wrapped_repair_result {
    bool ok = false;
    std::string error;             // why the repair was refused or failed
    std::vector<wrapped_score> repaired;  // as they were before the repair
    std::string backup;            // the copy of the file before the repair, when one was made
};

// Repairs the wrapped scores of the learn file at path by negating them.
// In place (out_path null): under the learn file's lock, which an engine
// learning into the file takes too, the file is copied to path + ".bak"
// (refused when that file exists) and each record is then rewritten whole.
// Into out_path: the file is copied under its lock, the copy repaired and
// put in place as out_path only when complete (out_path must not name the
// input). A file without wrapped scores is left as it is (its copy, when
// out_path is given, is byte for byte the same). The tree must walk clean;
// the current position must be the standard starting position at ply 0;
// the open learn file, if any, is closed.
wrapped_repair_result repair_wrapped_scores(const char* path, const char* out_path);

}  // namespace kivo
