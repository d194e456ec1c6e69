// libFuzzer entry point: see run_tree in fuzz/harness.h.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kivo::init_fuzz_engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kivo::run_tree(data, size);
    return 0;
}
