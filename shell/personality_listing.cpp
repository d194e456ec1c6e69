/*
 * Prints a personality's parameters as they are reported, through one static object that keeps no
 * state between calls.
 */
#include "shell/personality_listing.h"

#include <cstdio>

namespace kivo {

namespace {

class console_listing final : public personality_listing {
public:
    void file_found(const char* file_name) override { std::printf("\n%s found. adjusting eval ....   \n", file_name); }
    void parameter(const parameter_line& line) override {
        // The value is a number in both cases; for a yes_no parameter 0 prints no and anything
        // else yes.
        if (line.yes_no)
            std::printf("%s%s", line.label, line.value ? "yes\n" : "no\n");
        else
            std::printf("%s%d\n", line.label, line.value);
    }
    void file_read() override { std::printf("done. \n\n"); }
};

}  // namespace

personality_listing& console_personality_listing() {
    static console_listing listing;
    return listing;
}

}  // namespace kivo
