/*
 * Keeps one table of cursor handles, the current choice and a show/hide count, and passes the
 * outcome to the backend. A cursor must be created before it can be set. Setting, showing and
 * destroying the current cursor update the shared state first and then go through one helper,
 * which works out the visible slot from that state.
 */
#include "platform/cursors.h"

#include "platform/backend.h"

namespace {

struct CursorState {
    PlatCursor handles[CURSOR_SLOTS];  // 0: a free slot
    PlatCursor next;                   // the handle the last cursor got; handles are not reused
    PlatCursor current;                // the cursor plat_set_cursor chose, 0 for none
    int32_t count;                     // the display count: the current cursor shows at 0 or more
};
CursorState cursors = {};

void changed(CursorCall call, PlatCursor requested) {
    backend_cursor_changed(call, requested, cursor_slot(cursor_shown()));
}

}  // namespace

// The early return for 0 matters because free slots hold 0 and would otherwise match.
int32_t cursor_slot(PlatCursor cursor) {
    if (cursor == 0) return -1;
    for (int32_t i = 0; i < CURSOR_SLOTS; i++) {
        if (cursors.handles[i] == cursor) return i;
    }
    return -1;
}

PlatCursor cursor_current() { return cursors.current; }

PlatCursor cursor_shown() { return cursors.count >= 0 ? cursors.current : 0; }

int32_t cursor_count() { return cursors.count; }

// Numbering restarts too: the next cursor gets handle 1 again, so handles kept from before a reset
// must be dropped.
void cursors_reset() { cursors = CursorState{}; }

PlatCursor plat_create_cursor(uint32_t /*instance*/, int32_t hot_x, int32_t hot_y, int32_t width,
                              int32_t height, const uint8_t* and_plane, const uint8_t* xor_plane) {
    if (and_plane == nullptr || xor_plane == nullptr) return 0;
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || width % 8 != 0) return 0;
    int32_t slot = -1;
    for (int32_t i = 0; i < CURSOR_SLOTS && slot < 0; i++) {
        if (cursors.handles[i] == 0) slot = i;
    }
    if (slot < 0) return 0;
    CursorImage image = {};
    image.width = width;
    image.height = height;
    // A hot spot outside the cursor is moved to its nearest edge.
    image.hot_x = hot_x < 0 ? 0 : hot_x >= width ? width - 1 : hot_x;
    image.hot_y = hot_y < 0 ? 0 : hot_y >= height ? height - 1 : hot_y;
    image.and_plane = and_plane;
    image.xor_plane = xor_plane;
    // One bit per pixel: a 32 x 32 cursor has planes of 4 * 32 = 128 bytes.
    image.plane_size = static_cast<size_t>(width / 8) * static_cast<size_t>(height);
    PlatCursor handle = cursors.next + 1;
    // The table is filled in only after the backend accepts, so a refusal leaves nothing to undo.
    if (!backend_cursor_created(slot, handle, image)) return 0;
    cursors.next = handle;
    cursors.handles[slot] = handle;
    return handle;
}

PlatCursor plat_set_cursor(PlatCursor cursor) {
    PlatCursor previous = cursors.current;
    // An unknown handle leaves the current cursor as it was, yet the backend is still notified.
    if (cursor == 0 || cursor_slot(cursor) >= 0) cursors.current = cursor;
    changed(CURSOR_CALL_SET, cursor);
    return previous;
}

int32_t plat_show_cursor(int32_t show) {
    // The count is not clamped: after two hides from 0 (-2), one show gives -1 and the cursor
    // stays hidden.
    cursors.count += show ? 1 : -1;
    changed(CURSOR_CALL_SHOW, cursors.current);
    return cursors.count;
}

void plat_destroy_cursor(PlatCursor cursor) {
    int32_t slot = cursor_slot(cursor);
    if (slot < 0) return;
    if (cursors.current == cursor) {
        // Cleared before the notice, so the backend is told slot -1 and stops showing the cursor
        // before its native one is released.
        cursors.current = 0;
        changed(CURSOR_CALL_DESTROY, 0);
    }
    cursors.handles[slot] = 0;
    backend_cursor_destroyed(slot, cursor);
}
