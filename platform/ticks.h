// The clock every backend shares: plat_get_ticks, plat_now_us and plat_tick_time_us over the
// backend's microsecond clock (backend_clock_us), with the tick count starting from the time
// of day at the first reading (backend_time_of_day_us). The PC tick runs at 1193182 / 65536
// ticks a second, and a count is derived from elapsed microseconds with a single floor, so
// that both directions (count from time, time from count) agree exactly.
#pragma once

#include <cstdint>

// The count after elapsed_us microseconds of a clock whose count was start_tick at time 0.
uint32_t ticks_after_us(uint32_t start_tick, uint64_t elapsed_us);
// The first elapsed time at which that count equals tick, taking tick as the nearest count to
// the one at now_us (so the count may wrap); 0 when it was reached at or before the start.
uint64_t ticks_time_us(uint32_t start_tick, uint64_t now_us, uint32_t tick);
// Ticks since local midnight for a wall-clock time of the day in microseconds.
uint32_t ticks_of_day_us(uint64_t day_us);

// Starts the clock again: the tick count is start_tick when backend_clock_us reads start_us
// (the headless reset; the other backends start it at the first reading).
void clock_restart(uint64_t start_us, uint32_t start_tick);
// On POSIX systems (platform_posix): microseconds since local midnight, now.
uint64_t posix_time_of_day_us();
