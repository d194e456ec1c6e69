// The UCI front end: the commands of a UCI interface over the engine's one
// game record, clock budget, line reader and think driver; the game is
// followed through the position commands and learned with the result the
// board or the engine's own last searches give.
#pragma once

#include <cstdint>

namespace kivo {

// Bounds on the search of every go (0: none): its depth, after the depth
// or mate asked, and the nodes of all its threads. For a caller that feeds
// the loop input whose searches it must keep short.
struct go_bounds {
    int depth = 0;
    std::int64_t nodes = 0;
};
extern go_bounds uci_go_bounds;

// Runs the UCI protocol until quit or the end of input. The interface's
// "uci" line has been read: it is answered first.
void uci_loop();

}  // namespace kivo
