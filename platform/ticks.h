// Clock tick arithmetic shared by both backends: the PC tick runs at 1193182 / 65536 ticks a
// second, and a count is derived from elapsed microseconds with a single floor, so that both
// directions (count from time, time from count) agree exactly.
#pragma once

#include <cstdint>

// The count after elapsed_us microseconds of a clock whose count was start_tick at time 0.
uint32_t ticks_after_us(uint32_t start_tick, uint64_t elapsed_us);
// The first elapsed time at which that count equals tick, taking tick as the nearest count to
// the one at now_us (so the count may wrap); 0 when it was reached at or before the start.
uint64_t ticks_time_us(uint32_t start_tick, uint64_t now_us, uint32_t tick);
// Ticks since local midnight for a wall-clock time of the day in microseconds.
uint32_t ticks_of_day_us(uint64_t day_us);
