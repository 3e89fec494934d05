// A window procedure for platform tests that records every message it gets, validates paints
// and leaves the rest to the default handling.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

struct Seen {
    uint32_t message, wparam;
    int32_t lparam;
};
inline std::vector<Seen> seen;

inline int32_t record_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    seen.push_back({message, wparam, lparam});
    if (message == WM_PAINT) {
        plat_begin_paint(window);
        plat_end_paint(window);
        return 0;
    }
    return plat_def_window_proc(window, message, wparam, lparam);
}
