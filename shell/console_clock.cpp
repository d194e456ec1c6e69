/*
 * Keeps a countdown for both sides and renders it as one line of text. Nothing ticks: a running
 * clock is just its side and its start time, and charge settles the elapsed time when the clock
 * stops or changes hands. Setting a level or a move time resets both clocks; after that, moves,
 * take-backs and the end of the game drive them. The caller passes in the current time, so all
 * calls must read the same millisecond clock.
 */
#include "shell/console_clock.h"

#include <algorithm>
#include <cstdio>

namespace kivo {

namespace {

// A time as a clock shows it: m:ss.t, or h:mm:ss.t from an hour on
// (tenths cut, not rounded, as a clock counts down).
void clock_text(std::int64_t ms, char* out, std::size_t size) {
    const std::int64_t tenths = std::max<std::int64_t>(ms, 0) / 100;
    // 3723450 ms is 37234 tenths: 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 4 tenths,
    // shown as 1:02:03.4.
    const long long hours = tenths / 36000, minutes = tenths / 600 % 60, seconds = tenths / 10 % 60;
    const int tenth = static_cast<int>(tenths % 10);
    if (hours > 0)
        std::snprintf(out, size, "%lld:%02lld:%02lld.%d", hours, minutes, seconds, tenth);
    else
        std::snprintf(out, size, "%lld:%02lld.%d", minutes, seconds, tenth);
}

// Seconds with their tenths: "4.9 s".
void seconds_text(std::int64_t ms, char* out, std::size_t size) {
    const std::int64_t tenths = std::max<std::int64_t>(ms, 0) / 100;
    std::snprintf(out, size, "%lld.%d s", static_cast<long long>(tenths / 10), static_cast<int>(tenths % 10));
}

const char* side_name(int side) { return side ? "White" : "Black"; }

}  // namespace

void console_clock::set_level(int moves_per_control, std::int64_t base_ms, std::int64_t increment_ms) {
    kept_ = true;
    per_move_ = false;
    moves_per_control_ = std::max(moves_per_control, 0);
    base_ms_ = std::max<std::int64_t>(base_ms, 0);
    increment_ms_ = std::max<std::int64_t>(increment_ms, 0);
    // Comes last because reset copies the new base_ms_ to both sides.
    reset();
}

void console_clock::set_move_time(std::int64_t move_ms) {
    kept_ = true;
    per_move_ = true;
    move_ms_ = std::max<std::int64_t>(move_ms, 0);
    reset();
}

void console_clock::reset() {
    left_ms_[0] = left_ms_[1] = base_ms_;
    last_move_ms_[0] = last_move_ms_[1] = 0;
    moves_[0] = moves_[1] = 0;
    running_ = false;
}

void console_clock::run(int side, std::int64_t now) {
    // Restarting a clock that already runs would move since_ forward and lose the time spent so
    // far.
    if (running_ && running_side_ == side) return;
    if (running_) charge(now, false);
    running_ = true;
    running_side_ = side;
    since_ = now;
}

std::int64_t console_clock::running_ms(int side, std::int64_t now) const {
    // A standing clock has spent nothing, and a now before since_ counts as 0 rather than giving
    // time back.
    return running_ && running_side_ == side ? std::max<std::int64_t>(now - since_, 0) : 0;
}

// The callers make sure that a clock is running; it stands afterwards, until run starts one.
void console_clock::charge(std::int64_t now, bool with_move) {
    const int side = running_side_;
    // Must be read before running_ is cleared, since running_ms gives 0 for a standing clock.
    const std::int64_t spent = running_ms(side, now);
    running_ = false;
    // Under st nothing carries over from move to move, so the time is just remembered for
    // describe.
    if (per_move_) {
        last_move_ms_[side] = spent;
        return;
    }
    left_ms_[side] -= spent;
    if (!with_move) return;
    left_ms_[side] += increment_ms_;
    // With 40 moves in 300000 ms and 12000 ms left after the 40th move, the side goes on with
    // 312000 ms; unused time is kept.
    if (moves_per_control_ > 0 && ++moves_[side] % moves_per_control_ == 0) left_ms_[side] += base_ms_;
}

void console_clock::move_made(int side, std::int64_t now) {
    // A mover whose clock was standing, as after a reset, is charged nothing and gets no
    // increment.
    if (running_ && running_side_ == side) charge(now, true);
    run(1 - side, now);
}

void console_clock::switch_to(int side, std::int64_t now) {
    // Standing clocks stay so when a move is taken back.
    if (!running_) return;
    charge(now, false);
    run(side, now);
}

void console_clock::stop(std::int64_t now) {
    if (running_) charge(now, false);
}

std::int64_t console_clock::left(int side, std::int64_t now) const {
    if (per_move_) return move_ms_ - running_ms(side, now);
    return left_ms_[side] - running_ms(side, now);
}

void console_clock::describe(char* out, std::size_t size, int engine_side, std::int64_t now) const {
    char part[2][64];
    for (int side = 1; side >= 0; --side) {
        const char* who = side == engine_side ? " (Kivo)" : "";
        char t[32];
        if (per_move_) {
            // the running move's time so far, else the side's last move's
            const std::int64_t spent = running_ && running_side_ == side ? running_ms(side, now) : last_move_ms_[side];
            seconds_text(spent, t, sizeof t);
            std::snprintf(part[side], sizeof part[side], "%s%s %s%s", side_name(side), who, t,
                          spent > move_ms_ ? ", out of time" : "");
            continue;
        }
        const std::int64_t ms = left(side, now);
        // clock_text shows times below 0 as 0, so an overrun is passed as a positive number: -2300
        // ms reads "out of time, 0:02.3 over".
        clock_text(ms < 0 ? -ms : ms, t, sizeof t);
        if (ms < 0)
            std::snprintf(part[side], sizeof part[side], "%s%s out of time, %s over", side_name(side), who, t);
        else
            std::snprintf(part[side], sizeof part[side], "%s%s %s", side_name(side), who, t);
    }
    if (per_move_) {
        char t[32];
        seconds_text(move_ms_, t, sizeof t);
        std::snprintf(out, size, "Clock: %s a move; %s, %s", t, part[1], part[0]);
    } else {
        std::snprintf(out, size, "Clock: %s, %s", part[1], part[0]);
    }
}

}  // namespace kivo
