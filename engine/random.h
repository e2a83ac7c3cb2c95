// The game's random numbers: one generator, seeded by the runner's --seed, so a run with
// the same seed and input repeats exactly.
#pragma once

#include <cstdint>

namespace engine::Random {

void Seed(uint64_t seed);
// Uniform in [0, 1].
float value();
// Uniform in [min, max] for floats; [min, max) for whole numbers.
float Range(float min, float max);
int Range(int min, int max);

}  // namespace engine::Random
