/*
 * Holds the start values of the engine-wide settings and bounds the thread count by the build and
 * the machine.
 */
#include "engine/state.h"

#include <algorithm>

#include "platform/system.h"

namespace kivo {

bool xboard_mode = false;
int engine_mode = mode_force;
bool ponder_enabled = false;
bool show_thinking = true;
int search_threads = 1;
const think_output* front_end_output = nullptr;
search_input_handler on_search_input = nullptr;

int thread_limit() {
#if defined(KIVO_SINGLE_SEARCH_THREAD) || !defined(KIVO_PARALLEL_SEARCH)
    return 1;
#else
    const int cores = processor_count();
    return cores <= 0 ? max_search_threads : std::min(cores, max_search_threads);
#endif
}

// With a limit of 8, a request for 0 gives 1 and one for 100 gives 8.
void set_search_threads(int n) { search_threads = std::clamp(n, 1, thread_limit()); }

}  // namespace kivo
