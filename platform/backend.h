// The backend contract: every function a platform backend defines, and what it must do.
//
// The game and Pixmotor call the plat_* functions of platform.h, whose comments state each
// call's contract. Most of them are written once for every backend, in the shared code of this
// folder: the window manager and message queue (window_manager.cpp), the emulated 256-colour
// display with its palette objects and bitmap output into each window's index grid
// (display.cpp), the cursors' handles and display count (cursors.cpp), the clock (ticks.cpp)
// and WAV checks (wav_image.cpp). They reach the backend through the hooks below. The rest of
// platform.h each backend defines itself, as listed at the end; on POSIX systems the files,
// directories and termination requests come from files.cpp, signals.cpp and clock_posix.cpp
// (platform_system), on Windows from files_win32.cpp; the settings file's two calls come from
// settings_file.cpp on a desktop system (POSIX or Windows).
//
// The backends: platform_sdl.cpp (the Linux desktop), platform_win32.cpp (Windows),
// platform_web.cpp (the browser) and platform_headless.cpp (in memory, for tests, tools and
// scripted runs). Each program links exactly one; there is no run-time dispatch.
//
// Adding a backend: copy platform_template.cpp (every hook and call below, stubbed) to
// platform_NAME.cpp and fill it in; in CMakeLists.txt add NAME to VANTOREL_PLATFORM's values
// and a library platform_NAME that holds it with $<TARGET_OBJECTS:platform_common> and
// $<TARGET_OBJECTS:platform_system> (and platform_sequencer for a player that holds one piece
// at a time). The game then links it with -DVANTOREL_PLATFORM=NAME; nothing else changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display.h"
#include "platform/platform.h"
#include "platform/window_manager.h"

// ---------------------------------------------------------------------------------------------
// Hooks of the shared window manager

// A window record was filled in (size, title, zeroed index grid): make the native window,
// hidden. Return 0 to refuse the creation (plat_create_window then returns 0).
int32_t backend_window_created(WmWindow* window);
// The window was shown (any command but SW_HIDE) or hidden: show or hide the native window; a
// shown window gets the focus (WM_SETFOCUS) if the system gives none of its own.
void backend_window_shown(WmWindow* window, int32_t show_command);
// WM_DESTROY has run: release the native window and anything published for it.
void backend_window_destroyed(WmWindow* window);
// Called before every look at the queue: turn the system's input, window events, music
// notices and other processes' messages into queued (wm_queue) or sent (wm_defer_send)
// messages. Key-downs go through wm_queue with lparam as the window system has it (repeat
// count 1 in bits 0-15, the scan code in bits 16-23, bit 30 set for an auto-repeat of a key
// that is already down): wm_queue folds a repeat into the unread key-down of its key.
void backend_collect();
// A peek found the queue empty: show what changed on screen (windows marked dirty, or every
// window after a palette change), or, in a virtual-time backend, let the clock move on.
void backend_queue_empty();
// plat_set_active_window: bring the native window to the front and give it the focus.
void backend_activate(WmWindow* window);
// Windows of other processes (the lobby). Find: the handle of a window of that class and
// title, 0 when none. Post: deliver without waiting, 1 when it arrived. Send: deliver and wait
// a short time for the receiver's result, 0 when it is gone or hung; never block for long.
PlatWindow backend_find_foreign(const char* class_name, const char* title);
int32_t backend_post_foreign(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam);
int32_t backend_send_foreign(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam);

// Gamepads (pad.cpp): a backend reports each pad's buttons, by a slot of its own choice (0 to
// PAD_MAX_PADS - 1), as a mask with bit PadButton set for each button held (0 when the pad is
// gone). A button that went down queues its key, one that came up the key-up; the same state
// again queues nothing, so a held button is one press.
void pad_state(int32_t pad, uint32_t buttons);
// One button's change, for a backend that gets them as events.
void pad_button(int32_t pad, PadButton button, bool down);
// Forgets the pads and their keys.
void pad_reset();

// ---------------------------------------------------------------------------------------------
// Hook of the shared display

// Bitmap output reached a window's grid (called before the pixels are copied): note the
// rectangle, so that only what changed is presented.
void backend_note_output(const DibOutput& output);

// ---------------------------------------------------------------------------------------------
// Hooks of the shared cursors (cursors.h)

// A cursor as plat_create_cursor checked it: width a multiple of 8 up to 256, height up to 256,
// the hot spot inside, each plane (width / 8) * height bytes, top row first.
struct CursorImage {
    int32_t width, height;
    int32_t hot_x, hot_y;
    const uint8_t* and_plane;
    const uint8_t* xor_plane;
    size_t plane_size;
};

// What led to a call of backend_cursor_changed.
enum CursorCall : int32_t {
    CURSOR_CALL_SET = 0,  // plat_set_cursor (requested: its argument)
    CURSOR_CALL_SHOW,     // plat_show_cursor (requested: the current cursor)
    CURSOR_CALL_DESTROY,  // plat_destroy_cursor of the current cursor (requested: 0)
};

// plat_create_cursor passed the shared checks and clamped the hot spot: make the native cursor
// for that slot (a backend may refuse sizes it cannot show). Return 0 to refuse (then
// plat_create_cursor returns 0 and the slot stays free).
int32_t backend_cursor_created(int32_t slot, PlatCursor handle, const CursorImage& image);
// The cursor in slot is destroyed (if it was current, backend_cursor_changed ran first):
// release its native cursor.
void backend_cursor_destroyed(int32_t slot, PlatCursor handle);
// After every plat_set_cursor and plat_show_cursor, and when the current cursor is destroyed:
// show the cursor in shown_slot on the pointer over the program's windows, or none for -1
// (no current cursor, or the display count below 0).
void backend_cursor_changed(CursorCall call, PlatCursor requested, int32_t shown_slot);

// ---------------------------------------------------------------------------------------------
// Hooks of the shared clock (ticks.h)

// A monotonic microsecond clock; its zero is any fixed time. plat_now_us returns it, and
// plat_sleep_until_us sleeps on it.
uint64_t backend_clock_us();
// Microseconds since local midnight, now: read once, at the first clock reading, to start the
// tick count as the PC's clock has it.
uint64_t backend_time_of_day_us();

// ---------------------------------------------------------------------------------------------
// Platform calls each backend defines (platform.h states their contracts)
//
// plat_system_metric: the screen's size, the cursor size (at least 16), 1 for a pointer; 0 for
//     any other index.
// plat_set_window_scale: scale the next windows' pictures, mapping pointer positions back.
// plat_set_fullscreen, plat_display_scale: open the next window in the fullscreen view; the
//     factor of the display's resolution (1 where none is reported). A backend that changes
//     the view for the player (Ctrl+Plus, Ctrl+Minus, Ctrl+0, Alt+Enter) stores it with
//     view_settings_save.
// plat_wait_message: show what changed, then block until backend_collect would find
//     something or max_ms have passed; take nothing off the queue.
// plat_message_box: a modal box (MB_ICONERROR: an error box); where nobody could close it,
//     the text on stderr instead.
// plat_play_sound: one effect channel; refuse an image that wav_image_valid rejects.
// plat_mci_open, plat_mci_play, plat_mci_stop, plat_mci_close: a MIDI sequencer; exactly one
//     MM_MCINOTIFY per play with MCI_NOTIFY; without audio or a synthesiser every command
//     returns an MCIERR_ code. A backend whose player holds one piece at a time links
//     platform_sequencer, which defines these four over the player hooks of sequencer.h.
// plat_mem_alloc, plat_mem_free: zero-filled memory that stays in place.
// plat_current_dir_writable (files_current_dir_writable_system answers it on POSIX).
// plat_sleep_until_us: on backend_clock_us; show what changed first, yield the processor,
//     return early once plat_close_requested is 1.
// Where platform_system does not serve the system: plat_file_open, plat_file_read,
//     plat_file_seek, plat_file_close, plat_path_exists, plat_file_replace (its temporary name
//     and the sweep of its own leftovers as platform.h says), plat_make_dir, plat_same_file,
//     plat_file_lock, plat_file_unlock, plat_change_dir, plat_program_dir, plat_user_data_dir,
//     plat_in_programs_folder, plat_catch_close_requests, plat_close_requested,
//     plat_clear_close_request.
//
// Duties of a desktop backend beyond these calls:
// - Alt+Enter is the window system's fullscreen switch, never a key for the program: the
//   picture is scaled by the largest whole factor, centred on black, and pointer positions are
//   mapped back to the window's own coordinates.
// - The window shows the program's icon when the program links one in (plat_window_icon_size
//   and plat_window_icon_argb, generated by the game's build; the SDL backend declares them
//   weak, the Windows build takes the icon from its resource).
