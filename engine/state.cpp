/*
 * Holds the settings object and bounds its thread count by build and processor count: a request of
 * 0 becomes 1, one too large the limit.
 */
#include "engine/state.h"

#include <algorithm>

#include "platform/system.h"

namespace kivo {

engine_settings settings;

int thread_limit() {
#if defined(KIVO_SINGLE_SEARCH_THREAD) || !defined(KIVO_PARALLEL_SEARCH)
    return 1;
#else
    const int cores = processor_count();
    return cores <= 0 ? max_search_threads : std::min(cores, max_search_threads);
#endif
}

void set_search_threads(int n) { settings.search_threads = std::clamp(n, 1, thread_limit()); }

}  // namespace kivo
