/*
 * Lets a running search go on or ends it by throwing, which unwinds the whole recursion at once. A
 * helper thread leaves for its own poll before the tests of clock, nodes and input, made in that
 * order.
 */
#include "search/poll.h"

#include <cstdio>

#include "board/worker.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "search/search_run.h"
#include "search/think.h"
#include "search/threads.h"

namespace kivo {

void poll_input() {
    worker.nodes_since_poll = 0;
    if (worker.helper_thread) return helper_poll();
    const search_limits& L = current_search.limits;
    if (L.use_clock && clock_ms() > current_search.search_deadline) throw search_abort{};
    if (L.nodes > 0) {
        // The published count includes quiescence nodes, so they use up the limit too.
        publish_main_nodes(worker.node_count + worker.qnode_count);
        if (search_nodes() >= L.nodes) throw search_abort{};
    }
    if (!L.reads_input || !input_waiting()) return;
    const search_input answer = settings.on_search_input ? settings.on_search_input() : search_input::move_now;
    std::fflush(stdout);  // the front end's answer to the line, if any
    if (answer == search_input::go_on) return;
    current_search.input_stopped_search = true;
    current_search.input_stop_kind = answer;
    throw search_abort{};
}

}  // namespace kivo
