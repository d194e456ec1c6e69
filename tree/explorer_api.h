// The learned tree for the opening explorer (kivo-learn serve and html):
// the answers of its JSON interface under /api/ for the open learn file.
// A position comes as moves from the start or as a FEN, which is looked up
// in an index of the tree's positions made at start (tree/position_index)
// or, when the index does not hold it, by a bounded search of the tree for
// a line that reaches it; its learned
// moves, results, scores and book shares come from the same functions as
// kivo-learn show. Every request is checked before anything is read, and
// nothing of a request names a file: the file is the one opened at start.
// Reads the open learn file only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kivo {

// One answer: the HTTP status (200, 400 for a bad request, 404 for an
// unknown path) and its JSON body.
struct explorer_reply {
    int status = 200;
    std::string body;
};

using explorer_params = std::vector<std::pair<std::string, std::string>>;

// The longest field a request may give (a move list or a FEN), in bytes.
constexpr std::size_t explorer_max_field = 2048;
// The records a search for a FEN may read before it gives up.
constexpr std::int32_t explorer_fen_search_records = 200000;
// The positions an html export holds at most.
constexpr int explorer_max_export_positions = 20000;

// Reads the file's summary once (a walk over the whole tree: its nodes,
// its longest line, whether it walks clean) and, in the same walk, makes
// the index of its positions, for the answers that follow;
// `name` is the file name shown on the page. The learn file is open.
void explorer_read_summary(const std::string& name);

// Answers GET `path` with its query parameters: /api/position (moves=,
// fen=) and /api/summary; any other path is a 404.
explorer_reply explorer_get(const std::string& path, const explorer_params& params);

// The data of an html export: the summary and the answer of every
// position reached from the start within `plies` plies through moves of at
// least `min_games` games, keyed by the line's moves in coordinates; at most
// explorer_max_export_positions positions (`cut` tells whether there were
// more), `positions` counts them.
std::string explorer_tree_json(int plies, int min_games, int& positions, bool& cut);

}  // namespace kivo
