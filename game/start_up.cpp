#include "game/start_up.h"

#include <cstdio>
#include <string>

#include "board/position.h"
#include "board/tables.h"
#include "platform/data_dir.h"

namespace kivo {

namespace {

// The personality file's path, which its problem lines name (the
// evaluation keeps a pointer to it).
std::string personality_path;

}  // namespace

void start_engine(personality_listing& listing) {
    // its weights come before the tables built from them
    personality_path = data_path("kivo.per");
    load_personality(personality_path.c_str(), listing);
    build_tables();
    make_keys();
    worker.ply = 0;
}

void print_personality_problems(const char* prefix) {
    for (int i = 0; i < personality_problem_count(); ++i) std::printf("%s%s\n", prefix, personality_problem(i));
    clear_personality_problems();
}

}  // namespace kivo
