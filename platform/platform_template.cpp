// The skeleton of a new backend: every hook of backend.h and every call a backend defines,
// stubbed so that it compiles (the build compiles it; nothing links it). Copy it to
// platform_NAME.cpp and fill each function in as its comment says; backend.h tells how to add
// the library. The stubs report failures, so a half-done port fails loudly, not silently.
#include "platform/backend.h"

// ---------------------------------------------------------------------------------------------
// Hooks of the shared window manager

// Make the native window for the record (size, title, index grid), hidden; 0 refuses.
int32_t backend_window_created(WmWindow* /*window*/) { return 0; }

// Show or hide the native window; a shown window gets WM_SETFOCUS if the system gives none.
void backend_window_shown(WmWindow* /*window*/, int32_t /*show_command*/) {}

// Release the native window and whatever was published for it.
void backend_window_destroyed(WmWindow* /*window*/) {}

// Turn the system's input, window events, music notices and other processes' messages into
// wm_queue or wm_defer_send calls; key-downs with lparam as Windows has it (repeat count 1,
// scan code, bit 30 for an auto-repeat), so that wm_queue folds a repeat into the unread one.
void backend_collect() {}

// The queue is empty: present what changed (the windows marked dirty, all after a palette
// change).
void backend_queue_empty() {}

// Bring the native window to the front with the focus.
void backend_activate(WmWindow* /*window*/) {}

// Another process's window (the lobby): 0 when there is none.
PlatWindow backend_find_foreign(const char* /*class_name*/, const char* /*title*/) { return 0; }

// Deliver without waiting; 1 when it arrived.
int32_t backend_post_foreign(PlatWindow /*window*/, uint32_t /*message*/, uint32_t /*wparam*/,
                             int32_t /*lparam*/) {
    return 0;
}

// Deliver and wait a short time for the result; 0 when the receiver is gone or hung.
int32_t backend_send_foreign(PlatWindow /*window*/, uint32_t /*message*/, uint32_t /*wparam*/,
                             int32_t /*lparam*/) {
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Hook of the shared display

// Note the rectangle that bitmap output is about to change, to present only that.
void backend_note_output(const DibOutput& /*output*/) {}

// ---------------------------------------------------------------------------------------------
// Hooks of the shared cursors

// Make the native cursor for the slot from the checked image; 0 refuses.
int32_t backend_cursor_created(int32_t /*slot*/, PlatCursor /*handle*/,
                               const CursorImage& /*image*/) {
    return 0;
}

// Release the slot's native cursor.
void backend_cursor_destroyed(int32_t /*slot*/, PlatCursor /*handle*/) {}

// Show the slot's cursor on the pointer, none for -1.
void backend_cursor_changed(CursorCall /*call*/, PlatCursor /*requested*/, int32_t shown_slot) {
    (void)shown_slot;
}

// ---------------------------------------------------------------------------------------------
// Hooks of the shared clock

// A monotonic microsecond clock.
uint64_t backend_clock_us() { return 0; }

// Microseconds since local midnight.
uint64_t backend_time_of_day_us() { return 0; }

// ---------------------------------------------------------------------------------------------
// Platform calls

// The screen's size, the cursor size (at least 16), 1 with a pointer; 0 for other indexes.
int32_t plat_system_metric(int32_t /*index*/) { return 0; }

// Scale the next windows' pictures by that factor (0: the largest that fits); may be ignored.
void plat_set_window_scale(int32_t /*scale*/) {}

// Open the next window in the fullscreen view.
void plat_set_fullscreen(int32_t /*on*/) {}

// The factor of the display's resolution; 1 where none is reported.
int32_t plat_display_scale() { return 1; }

// Present what changed, then block until input comes or max_ms have passed.
void plat_wait_message(int32_t /*max_ms*/) {}

// A modal box; where nobody could close it, print the text on stderr. Returns IDOK.
int32_t plat_message_box(PlatWindow /*window*/, const char* /*text*/, const char* /*caption*/,
                         uint32_t /*style*/) {
    return IDOK;
}

// One effect channel: a new image replaces the playing one, null stops it; refuse an image
// that wav_image_valid rejects.
int32_t plat_play_sound(const void* /*image*/, size_t /*size*/, uint32_t /*flags*/) { return 0; }

// The sequencer (or link platform_sequencer and define the player hooks of sequencer.h).
uint32_t plat_mci_open(const char* /*element*/, uint32_t /*flags*/, uint32_t* device) {
    if (device != nullptr) *device = 0;
    return MCIERR_HARDWARE;
}

uint32_t plat_mci_play(uint32_t /*device*/, uint32_t /*flags*/, PlatWindow /*notify_window*/,
                       uint32_t /*from*/) {
    return MCIERR_HARDWARE;
}

uint32_t plat_mci_stop(uint32_t /*device*/, uint32_t /*flags*/) { return MCIERR_HARDWARE; }

uint32_t plat_mci_close(uint32_t /*device*/, uint32_t /*flags*/) { return MCIERR_HARDWARE; }

// Zero-filled memory that stays in place; null on failure.
void* plat_mem_alloc(size_t /*size*/) { return nullptr; }

void plat_mem_free(void* /*block*/) {}

// 1 when a new file can be created in the current directory.
int32_t plat_current_dir_writable() { return 0; }

// Present what changed, then sleep until backend_clock_us reaches the time, yielding the
// processor; return early once plat_close_requested is 1.
void plat_sleep_until_us(uint64_t /*time_us*/) {}
