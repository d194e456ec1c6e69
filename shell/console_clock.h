// The console's own chess clock. At the console no interface sends time
// and otim, so after level or st Kivo keeps both sides' clocks itself: the
// side to move's clock runs from the previous move to its own, its
// increment is added after each of its moves and the base time again at
// each control. The engine plans its moves from these clocks as it does
// from an interface's, and the console shows them in one line. A side
// whose time has run out is told so; the game goes on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo {

class console_clock {
public:
    // level: both sides get base_ms for every moves_per_control moves (0:
    // the whole game), increment_ms added after each move; both clocks
    // stand until the next move or the engine's search.
    void set_level(int moves_per_control, std::int64_t base_ms, std::int64_t increment_ms);
    // st: every move has move_ms.
    void set_move_time(std::int64_t move_ms);
    // Not kept any more: the clock came from an interface (time, otim) or
    // a depth limit without a clock (sd) replaced it.
    void turn_off() { kept_ = false; }
    bool kept() const { return kept_; }
    bool per_move() const { return per_move_; }
    std::int64_t move_time() const { return move_ms_; }

    // A new game or a set-up: both clocks back to their start, standing.
    void reset();
    // The clock of `side` (1 white, 0 black) runs from `now` on, unless it
    // runs already.
    void run(int side, std::int64_t now);
    // `side` has moved at `now`: its time is charged (with the increment
    // and, at a control, the base time added), then the other side's
    // clock runs.
    void move_made(int side, std::int64_t now);
    // The running side's time up to now is charged without a move (a
    // move taken back) and the clock of `side` runs from now.
    void switch_to(int side, std::int64_t now);
    // The game has ended: the clocks stand.
    void stop(std::int64_t now);

    // The time `side` has left at `now` (below 0 when it has run out);
    // under st, the time left of its move.
    std::int64_t left(int side, std::int64_t now) const;
    // The one line "Clock: ..." (without a line end) that shows both
    // sides' time at `now`; engine_side names the side Kivo plays (-1:
    // none).
    void describe(char* out, std::size_t size, int engine_side, std::int64_t now) const;

private:
    // Time the running side has spent since its clock started.
    std::int64_t running_ms(int side, std::int64_t now) const;
    void charge(std::int64_t now, bool with_move);

    bool kept_ = false;
    bool per_move_ = false;
    int moves_per_control_ = 0;
    std::int64_t base_ms_ = 0;
    std::int64_t increment_ms_ = 0;
    std::int64_t move_ms_ = 0;
    std::int64_t left_ms_[2] = {0, 0};   // by side: 0 black, 1 white
    std::int64_t last_move_ms_[2] = {0, 0};  // st: the side's last move
    int moves_[2] = {0, 0};
    bool running_ = false;
    int running_side_ = 1;
    std::int64_t since_ = 0;  // when the running side's clock started
};

}  // namespace kivo
