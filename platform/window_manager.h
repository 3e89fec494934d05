// The window manager shared by the backends: window classes, windows, the thread's message
// queue, paint requests and message delivery. It defines the plat_* window calls; the backend
// linked with it supplies the hooks of backend.h (native windows, input, foreign windows).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

constexpr int32_t WM_MAX_WINDOWS = 64;
constexpr int32_t WM_MAX_GRID_SIDE = 4096;  // a window's index grid is at most this wide and high

struct WmWindow {
    PlatWindow handle;    // 0: the slot is free
    int32_t class_index;  // into the class table
    char title[128];      // as created, cut to 127 bytes
    int32_t x, y, width, height;
    int32_t visible;            // shown and not hidden again
    int32_t invalid;            // needs painting: WM_PAINT is produced while visible
    int32_t destroying;         // WM_DESTROY is being delivered
    int32_t dirty;              // the grid changed since the backend last presented it
    std::vector<uint8_t> grid;  // width x height palette indexes, bottom row first
    void* native;               // the backend's own window, or null
};

// Row y of a window's grid, counted from the top. The grid keeps its rows bottom first, as a
// bitmap does, so that bitmap output of whole rows is one move and never walks the rows of one
// side backwards.
inline uint8_t* wm_grid_row(WmWindow* w, int32_t y) {
    return w->grid.data() + static_cast<size_t>(w->height - 1 - y) * static_cast<size_t>(w->width);
}
inline const uint8_t* wm_grid_row(const WmWindow* w, int32_t y) {
    return w->grid.data() + static_cast<size_t>(w->height - 1 - y) * static_cast<size_t>(w->width);
}

// The window of a handle of this process, or null.
WmWindow* wm_window(PlatWindow handle);
// The window in a slot (0 to WM_MAX_WINDOWS - 1), or null when the slot is free.
WmWindow* wm_window_at(int32_t slot);
// The name of the window's class.
const char* wm_class_name(const WmWindow* window);
// The oldest window still in existence: the game's, which scripted and system input reach.
WmWindow* wm_first_window();
// 1 when a look at the queue would find something: a pending sent message, a queued message,
// the quit request, or a visible window that needs painting.
int32_t wm_has_work();
// Queues a message for a window of this process; 0 when the window is unknown or the queue is
// full. It is the one way backends queue key-downs: a WM_KEYDOWN or WM_SYSKEYDOWN whose lparam
// has bit 30 set (an auto-repeat: the key was down already) while an unread key-down of the
// same key for the same window is queued (with no key-up of it after) is folded into that
// message, whose repeat count (lparam bits 0-15) grows by the repeat's own count and stops at
// 65535.
int32_t wm_queue(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam);
// A message sent from outside the program's thread (the system, the lobby): handed to the
// window's procedure at the next look at the queue. 0 when it cannot be held.
int32_t wm_defer_send(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam);
// Calls the procedure of a window of this process; 0 for an unknown window.
int32_t wm_call(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam);
// Forgets every class, window and message (no hooks run).
void wm_reset();
