// The millisecond clock (a steady clock: never set back) that time
// control, the input wait, the start-up wait and the random seed read.
#pragma once

#include <chrono>
#include <cstdint>

namespace kivo {

inline std::int64_t clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kivo
