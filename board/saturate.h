// Narrowing that saturates: a value stored in a narrower field (a 16-bit
// score, an 8-bit depth, a 32-bit counter of the learn file) is held to the
// field's limits, never wrapped, so that it keeps at least its sign.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kivo {

template <typename Narrow>
constexpr Narrow saturate_to(std::int64_t v) {
    return static_cast<Narrow>(std::clamp<std::int64_t>(v, std::numeric_limits<Narrow>::min(),
                                                         std::numeric_limits<Narrow>::max()));
}

}  // namespace kivo
