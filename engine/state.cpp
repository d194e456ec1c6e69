#include "engine/state.h"

#include <algorithm>

#include "platform/system.h"

namespace kivo {

bool xboard_mode = false;
int engine_mode = mode_force;
int depth_limit = default_depth_limit;
bool use_clock = false;
std::int64_t time_per_move = unlimited_move_time;
bool ponder_enabled = false;
bool pondering = false;
bool show_thinking = true;
std::int64_t node_limit = 0;
int search_threads = 1;
move_bytes root_choices[max_root_choices];
int root_choice_count = 0;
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

void set_search_threads(int n) { search_threads = std::clamp(n, 1, thread_limit()); }

}  // namespace kivo
