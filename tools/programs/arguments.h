// Reading the kivo-learn commands' numeric arguments: a whole number in
// decimal, all of the word, within [low, high].
#pragma once

#include <cstdlib>

namespace kivo {

inline bool parse_number(const char* text, long low, long high, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace kivo
