#include "search/poll.h"

#include <cstdio>

#include "board/worker.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "search/think.h"
#include "search/threads.h"

namespace kivo {

bool poll_reads_input = true;
bool input_stopped_search = false;
search_input input_stop_kind = search_input::move_now;

void poll_input() {
    worker.nodes_since_poll = 0;
    if (worker.helper_thread) return helper_poll();
    const search_limits& L = limits_in_force;
    if (L.use_clock && clock_ms() > search_deadline) throw search_abort{};
    if (L.nodes > 0) {
        publish_main_nodes(worker.node_count + worker.qnode_count);
        if (search_nodes() >= L.nodes) throw search_abort{};
    }
    if (!poll_reads_input || !input_waiting()) return;
    const search_input answer = settings.on_search_input ? settings.on_search_input() : search_input::move_now;
    std::fflush(stdout);  // the front end's answer to the line, if any
    if (answer == search_input::go_on) return;
    input_stopped_search = true;
    input_stop_kind = answer;
    throw search_abort{};
}

}  // namespace kivo
