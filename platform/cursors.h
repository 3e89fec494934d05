// The cursors every backend shares: handles, the current cursor, the display count, the checks
// of plat_create_cursor and the hot-spot clamp. Each backend makes the native cursors behind
// them and shows the one these choose (the cursor hooks of backend.h).
#pragma once

#include <cstdint>

#include "platform/platform.h"

// How many cursors may exist at once; a backend keeps its native cursors in a table this big,
// indexed by slot.
constexpr int32_t CURSOR_SLOTS = 64;

// The slot of a cursor handle, or -1 for 0 or a handle that is not (or no longer) a cursor.
int32_t cursor_slot(PlatCursor cursor);
// The cursor plat_set_cursor chose last, 0 for none.
PlatCursor cursor_current();
// The cursor the pointer shows now: the current one while the display count is 0 or more,
// else 0.
PlatCursor cursor_shown();
// The display count.
int32_t cursor_count();
// Forgets every cursor and sets the count back to 0, as at start (the headless reset; the
// backend releases its native cursors itself).
void cursors_reset();
