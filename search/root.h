// The root search of one iteration: every root move searched, with the
// square statistics' bonus for the side the engine plays.
#pragma once

namespace kivo {

// Searches every root move of the list; returns the best score.
int root_search(int alpha, int beta, int depth);

}  // namespace kivo
