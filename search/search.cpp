#include "search/search.h"

namespace kivo {

int root_ply = 0;
int iteration_depth = 1;
std::int64_t node_count = 0;
std::int64_t qnode_count = 0;
int null_nesting = 0;
int presearch_nesting = 0;
int move_bonus_white = 0;
int move_bonus_black = 0;

std::uint32_t history_tries[12][64][64];
std::uint32_t history_good[12][64][64];
std::uint32_t square_count[12][64];
std::uint32_t square_gain[12][64];
move_bytes countermove[12][64][64];

void clear_search_statistics() {
    for (int k = 0; k < 12; ++k)
        for (int s = 0; s < 64; ++s) {
            square_count[k][s] = 100;
            square_gain[k][s] = 0;
            for (int t = 0; t < 64; ++t) {
                history_tries[k][s][t] = history_good[k][s][t] = 0;
                countermove[k][s][t].type = countermove[k][s][t].flags = 0;
            }
        }
}

}  // namespace kivo
