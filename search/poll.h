// The polling of a running search, every poll_interval nodes: the clock,
// the node limit and waiting input on the main thread (a helper's poll is
// search/threads), and the abort it throws back to the think driver.
#pragma once

namespace kivo {

// What poll_input throws to abort the search back to the think driver.
struct search_abort {};

// Checks the deadline and the input; throws search_abort to stop. Waiting
// input goes to the front end's settings.on_search_input, which decides.
void poll_input();

}  // namespace kivo
