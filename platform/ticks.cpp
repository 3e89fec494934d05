#include "platform/ticks.h"

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

// One tick is PLAT_TICK_DENOMINATOR / PLAT_TICK_NUMERATOR seconds, so a count of n ticks is
// reached at n * TICK_UNITS / PLAT_TICK_NUMERATOR microseconds.
constexpr uint64_t TICK_UNITS = uint64_t{PLAT_TICK_DENOMINATOR} * 1000000u;

// Whole ticks in us microseconds, split so that no product overflows 64 bits.
uint64_t whole_ticks(uint64_t us) {
    return (us / TICK_UNITS) * PLAT_TICK_NUMERATOR +
           (us % TICK_UNITS) * PLAT_TICK_NUMERATOR / TICK_UNITS;
}

// The first time at which whole_ticks reaches n (rounded up to the microsecond).
uint64_t time_of_ticks(uint64_t n) {
    uint64_t whole = n / PLAT_TICK_NUMERATOR;
    uint64_t rest = n % PLAT_TICK_NUMERATOR;
    return whole * TICK_UNITS + (rest * TICK_UNITS + PLAT_TICK_NUMERATOR - 1) / PLAT_TICK_NUMERATOR;
}

struct ClockState {
    int32_t started;      // 1 once start_us and start_tick hold
    uint64_t start_us;    // backend_clock_us at the start
    uint32_t start_tick;  // the tick count then
};
ClockState clock_state = {};

void start_clock() {
    if (clock_state.started) return;
    clock_restart(backend_clock_us(), ticks_of_day_us(backend_time_of_day_us()));
}

}  // namespace

uint32_t ticks_after_us(uint32_t start_tick, uint64_t elapsed_us) {
    return start_tick + static_cast<uint32_t>(whole_ticks(elapsed_us));
}

uint64_t ticks_time_us(uint32_t start_tick, uint64_t now_us, uint32_t tick) {
    uint64_t elapsed_now = whole_ticks(now_us);
    uint32_t count_now = start_tick + static_cast<uint32_t>(elapsed_now);
    // A signed 32-bit distance lets a caller ask for the count just after a wrap.
    int64_t target = static_cast<int64_t>(elapsed_now) + static_cast<int32_t>(tick - count_now);
    if (target <= 0) return 0;
    return time_of_ticks(static_cast<uint64_t>(target));
}

uint32_t ticks_of_day_us(uint64_t day_us) { return static_cast<uint32_t>(whole_ticks(day_us)); }

void clock_restart(uint64_t start_us, uint32_t start_tick) {
    clock_state.started = 1;
    clock_state.start_us = start_us;
    clock_state.start_tick = start_tick;
}

uint32_t plat_get_ticks() {
    start_clock();
    return ticks_after_us(clock_state.start_tick, backend_clock_us() - clock_state.start_us);
}

uint64_t plat_now_us() {
    start_clock();
    return backend_clock_us();
}

uint64_t plat_tick_time_us(uint32_t tick) {
    start_clock();
    uint64_t elapsed = backend_clock_us() - clock_state.start_us;
    return clock_state.start_us + ticks_time_us(clock_state.start_tick, elapsed, tick);
}
