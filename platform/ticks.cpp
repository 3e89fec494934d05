#include "platform/ticks.h"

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

}  // namespace

uint32_t ticks_after_us(uint32_t start_tick, uint64_t elapsed_us) {
    return start_tick + static_cast<uint32_t>(whole_ticks(elapsed_us));
}

uint64_t ticks_time_us(uint32_t start_tick, uint64_t now_us, uint32_t tick) {
    uint64_t elapsed_now = whole_ticks(now_us);
    uint32_t count_now = start_tick + static_cast<uint32_t>(elapsed_now);
    // A signed 32-bit distance lets a caller ask for the count just after a wrap.
    int64_t target = static_cast<int64_t>(elapsed_now) +
                     static_cast<int32_t>(tick - count_now);
    if (target <= 0) return 0;
    return time_of_ticks(static_cast<uint64_t>(target));
}

uint32_t ticks_of_day_us(uint64_t day_us) { return static_cast<uint32_t>(whole_ticks(day_us)); }
