// A libFuzzer program over one target of targets.h (THROTTLE_FUZZ_TARGET names it).
#include <cstdlib>

#include "tests/fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::Target target = [] {
        fuzz::Target t = fuzz::FindTarget(THROTTLE_FUZZ_TARGET);
        if (!t) std::abort();
        return t;
    }();
    return target(data, size);
}
