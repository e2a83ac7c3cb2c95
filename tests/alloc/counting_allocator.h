// The test program's allocator (counting_allocator.cpp replaces operator new): malloc
// underneath, every allocation counted while counting is on.
#pragma once

#include <atomic>

namespace alloc_test {

extern std::atomic<bool> gCounting;
extern std::atomic<long> gAllocations;

// Runs `warmUp` frames, in which buffers reach their working size, then counts the
// allocations of `counted` more.
template <class Frame>
long AllocationsOver(int warmUp, int counted, Frame frame) {
    for (int i = 0; i < warmUp; ++i)
        frame();
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < counted; ++i)
        frame();
    gCounting = false;
    return gAllocations.load();
}

}  // namespace alloc_test
