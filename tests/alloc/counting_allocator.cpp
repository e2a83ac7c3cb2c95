#include "tests/alloc/counting_allocator.h"

#include <cstdlib>
#include <new>

namespace alloc_test {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace alloc_test

// (g++ cannot see that every operator new here is malloc, so it takes free() for a mismatch.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
    if (alloc_test::gCounting.load(std::memory_order_relaxed))
        alloc_test::gAllocations.fetch_add(1);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
