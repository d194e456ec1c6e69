// Move lines checked in this process: is a line of coordinate moves legal
// from a FEN.
#pragma once

#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make_move.h"
#include "movegen/generate.h"
#include "notation/coordinates.h"
#include "shell/shell.h"

namespace kivo_test {

// True when every move of the line is legal in turn from the FEN.
inline bool legal_line(const std::string& fen, const std::vector<std::string>& moves) {
    using namespace kivo;
    if (!parse_fen(fen.c_str())) return false;
    bool legal = true;
    int made = 0;
    for (const std::string& text : moves) {
        generate_targets();
        expand_targets(worker.move_area);
        const move_rec* found = nullptr;
        for (const move_rec* m = worker.move_area; m < (worker.cur_ply + 1)->list_start && !found; ++m) {
            if (text == coordinate_text(*m)) found = m;
        }
        if (!found) {
            legal = false;
            break;
        }
        make_move(*found);
        ++made;
        if (generate_targets() == king_capturable) {
            legal = false;
            break;
        }
    }
    while (made-- > 0) take_back();
    return legal;
}

}  // namespace kivo_test
