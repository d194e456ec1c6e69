#include "engine/state.h"

namespace kivo {

int engine_mode = mode_force;
int depth_limit = default_depth_limit;
bool use_clock = false;
std::int64_t time_per_move = 10000000;
bool ponder_enabled = false;
bool pondering = false;
bool show_thinking = true;
search_input_handler on_search_input = nullptr;

}  // namespace kivo
