// The wall clock on POSIX systems, for the backends' backend_time_of_day_us.
#include <ctime>

#include "platform/ticks.h"

uint64_t posix_time_of_day_us() {
    timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    time_t seconds = wall.tv_sec;
    tm local;
    localtime_r(&seconds, &local);
    return (static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
               1000000u +
           static_cast<uint64_t>(wall.tv_nsec / 1000);
}
