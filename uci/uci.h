// The UCI front end: the commands of a UCI interface over the engine's one
// game record, clock budget, line reader and think driver; the game is
// followed through the position commands and learned with the result the
// board or the engine's own last searches give.
#pragma once

namespace kivo {

// Runs the UCI protocol until quit or the end of input. The interface's
// "uci" line has been read: it is answered first.
void uci_loop();

}  // namespace kivo
