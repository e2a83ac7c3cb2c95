// The seeded generator behind engine/random.h.
#include "engine/random.h"

#include <random>

namespace engine::Random {
namespace {
std::mt19937_64& Gen() {
    static std::mt19937_64 gen(1);
    return gen;
}
}  // namespace

void Seed(uint64_t seed) {
    Gen().seed(seed);
}

float value() {
    // 24 random bits give every float in [0, 1] a fair chance, the same on every platform.
    return static_cast<float>(Gen()() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Range(float min, float max) {
    return min + (max - min) * value();
}

int Range(int min, int max) {
    if (max <= min) return min;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(Gen()() % span));
}

}  // namespace engine::Random
