// Mouse cursors from 16 x 16 mask pairs, and the clock tick.
#include <cstring>

#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"

namespace {

struct MouseState {
    bool present;       // a mouse was found; without one every cursor operation does nothing
    bool shown = true;  // what the library last asked the platform: cursor shown
    int32_t width;      // system cursor size in pixels
    int32_t height;
    uint32_t instance;  // the program's instance handle, wanted by cursor creation
};

MouseState mouse = {};

// Writes 16 rows of 16-bit mask words into the top-left corner of a plane, high byte first.
void put_words(uint8_t* plane, int32_t row_bytes, const uint16_t* words) {
    for (int32_t i = 0; i < 16; i++) {
        plane[i * row_bytes] = static_cast<uint8_t>(words[i] >> 8);
        plane[i * row_bytes + 1] = static_cast<uint8_t>(words[i]);
    }
}

}  // namespace

void px_cursor_reset() { mouse = MouseState{}; }

int32_t px_mouse_init() {
    if (!plat_system_metric(SM_MOUSEPRESENT)) {
        mouse.present = false;
        return -1;
    }
    mouse.width = plat_system_metric(SM_CXCURSOR);
    mouse.height = plat_system_metric(SM_CYCURSOR);
    mouse.instance = plat_window_instance(plat_get_active_window());
    mouse.present = true;
    mouse.shown = true;
    return 1;
}

int32_t px_show_cursor(int32_t flag) {
    if (!mouse.present) return PX_OK;
    bool show = (flag & 1) != 0;
    if (show == mouse.shown) return PX_OK;
    mouse.shown = show;
    plat_show_cursor(show ? 1 : 0);
    return PX_OK;
}

PlatCursor px_make_cursor(const uint16_t* shape, int32_t hot_x, int32_t hot_y) {
    if (!mouse.present || !shape) return 0;
    // The shape needs 16 x 16 pixels, and both planes must fit in the line buffer.
    int32_t row_bytes = mouse.width / 8;
    if (mouse.width < 16 || mouse.height < 16) return 0;
    if (2 * static_cast<int64_t>(row_bytes) * mouse.height > PX_LINE_BUFFER_SIZE) return 0;
    int32_t plane_size = row_bytes * mouse.height;
    uint8_t* and_plane = px_line_buffer;
    uint8_t* xor_plane = px_line_buffer + plane_size;
    // Outside the 16 x 16 shape the cursor is transparent.
    std::memset(and_plane, 0xFF, static_cast<size_t>(plane_size));
    std::memset(xor_plane, 0x00, static_cast<size_t>(plane_size));
    put_words(and_plane, row_bytes, shape);
    put_words(xor_plane, row_bytes, shape + 16);
    return plat_create_cursor(mouse.instance, hot_x, hot_y, mouse.width, mouse.height, and_plane,
                              xor_plane);
}

int32_t px_set_cursor(PlatCursor cursor) {
    if (mouse.present) plat_set_cursor(cursor);
    return PX_OK;
}

int32_t px_get_ticks() { return static_cast<int32_t>(plat_get_ticks()); }

int32_t px_wait_ticks(int32_t n) {
    uint32_t last = plat_get_ticks() & 0xFFFF;
    // Each change of the count's low word is one tick; sleep to the next boundary between
    // looks instead of polling.
    // A program asked to close does not finish its wait.
    for (int32_t changes = 0; changes < n && !plat_close_requested();) {
        uint32_t now = plat_get_ticks();
        if ((now & 0xFFFF) != last) {
            last = now & 0xFFFF;
            changes++;
            continue;
        }
        plat_sleep_until_us(plat_tick_time_us(now + 1));
    }
    return PX_OK;
}
