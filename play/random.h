// The game's pseudo-random generator: the classic portable linear congruential generator,
// results 0 to 32767, so that a seed reproduces a session on every platform.
#pragma once

#include <cstdint>

constexpr int32_t RANDOM_MAX = 32767;
void random_seed(uint32_t seed);
int32_t random_next();
