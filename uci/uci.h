// The UCI front end: the commands of a UCI interface over the engine's one
// game record, clock budget, line reader and think driver; the game is
// followed through the position commands and learned with the result the
// board or the engine's own last searches give. Its state is one
// uci_session, `uci`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/position.h"

namespace kivo {

// Bounds on the search of every go (0: none): its depth, after the depth
// or mate asked, and the nodes of all its threads. For a caller that feeds
// the loop input whose searches it must keep short.
struct go_bounds {
    int depth = 0;
    std::int64_t nodes = 0;
};

// A game is the set-up ("startpos" or a FEN) and its moves; a position
// command that extends the last one continues it, any other starts a new
// one. Kivo's last two searched scores (white's view) stand in for a
// result the board does not give.
struct followed_game {
    std::string setup;
    std::vector<std::string> moves;
    int end_flags = 0;  // the rules' verdict after the last move
    int searched = 0;
    int scores[2] = {0, 0};
    bool learned = true;  // nothing to learn yet
};

// The state of the UCI front end: the game the position commands follow,
// the state of a running go (the stop and ponderhit seen, and the clock a
// ponder search takes on when the opponent plays the move it expected),
// and the lines it reads.
struct uci_session {
    kivo::go_bounds go_bounds;
    followed_game game;
    bool stop_seen = false;
    bool ponderhit_seen = false;
    bool quit_seen = false;
    bool input_ended = false;     // the interface closed the input: play out the search, answer, end
    bool waits_for_stop = false;  // go infinite or go ponder: no bestmove before stop or ponderhit
    bool clock_after_ponderhit = false;
    std::int64_t time_after_ponderhit = 0;
    // A line that arrives during a search or while the bestmove waits.
    char search_line[256];
    // A position command holds every move of the game.
    char line[max_game_plies * 6 + 256];
};
extern uci_session uci;

// Runs the UCI protocol until quit or the end of input. The interface's
// "uci" line has been read: it is answered first.
void uci_loop();

}  // namespace kivo
