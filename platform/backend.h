// The backend contract: every function a platform backend defines, and what it must do.
//
// The game and Pixmotor call the plat_* functions of platform.h. Most of them are written once
// for every backend, in the shared code of this folder: the window manager and message queue
// (window_manager.cpp), the emulated 256-colour display with its palette objects and bitmap
// output into each window's index grid (display.cpp), tick arithmetic (ticks.cpp) and WAV
// checks (wav_image.cpp). What differs between backends is listed here. On POSIX systems the
// files, directories and termination requests of platform.h come from files.cpp and
// signals.cpp (platform_posix); a backend for another system defines those too: plat_file_*,
// plat_path_exists, plat_file_replace (unique temporary name beside the file, flush, rename over
// it, leftovers of its own earlier attempts removed), plat_make_dir, plat_same_file (same
// volume and file identity), plat_file_lock and plat_file_unlock (an exclusive lock on a lock
// file, taken without waiting and released by the system when the process ends, whatever way:
// flock on POSIX, an open without sharing on Windows; PLAT_LOCK_HELD only when someone else
// holds it),
// plat_change_dir, plat_program_dir, plat_user_data_dir and the termination requests. The
// settings file's two calls come from settings_file.cpp on a desktop system (POSIX or Windows).
//
// Adding a backend: make platform_NAME.cpp, include this header, define every function below
// (platform_headless.cpp is the smallest complete example), add a library in CMakeLists.txt
// that holds it with $<TARGET_OBJECTS:platform_common> (and platform_posix on a POSIX
// system), and link a program with that library instead of platform_sdl. Nothing else in the tree changes: each program links exactly one
// backend, and there is no run-time dispatch.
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
int32_t backend_post_foreign(PlatWindow window, uint32_t message, uint32_t wparam,
                             int32_t lparam);
int32_t backend_send_foreign(PlatWindow window, uint32_t message, uint32_t wparam,
                             int32_t lparam);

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
// Platform calls each backend defines (platform.h tells the caller's side)

// SM_CXSCREEN / SM_CYSCREEN: the screen's size; SM_CXCURSOR / SM_CYCURSOR: the cursor size
// (at least 16); SM_MOUSEPRESENT: 1 with a pointer. 0 for any other index.
int32_t plat_system_metric(int32_t index);
// Show the windows created from now on scaled by that whole factor (0: the largest that fits
// the screen), centred where the unscaled window would be, with pointer positions mapped back
// to the window's own coordinates; a backend that cannot scale ignores it.
void plat_set_window_scale(int32_t scale);
// Open the next window in the fullscreen view; the factor of the display's resolution (1 where
// none is reported). A backend that changes the view for the player (Ctrl+Plus, Ctrl+Minus,
// Ctrl+0, Alt+Enter) stores it with view_settings_save.
void plat_set_fullscreen(int32_t on);
int32_t plat_display_scale();
// Show what changed, then block until backend_collect would find something or max_ms have
// passed; take nothing off the queue.
void plat_wait_message(int32_t max_ms);
// A modal box with the text and caption (MB_ICONERROR: an error box); return IDOK once the
// player closed it. Where nobody could close it, report the text on stderr instead.
int32_t plat_message_box(PlatWindow window, const char* text, const char* caption,
                         uint32_t style);

// Cursors from AND and XOR planes (AND 1 / XOR 0 transparent, 0/0 black, 0/1 white, 1/1
// inverted); a display count that shows the current cursor while it is 0 or more.
PlatCursor plat_create_cursor(uint32_t instance, int32_t hot_x, int32_t hot_y, int32_t width,
                              int32_t height, const uint8_t* and_plane,
                              const uint8_t* xor_plane);
PlatCursor plat_set_cursor(PlatCursor cursor);
int32_t plat_show_cursor(int32_t show);
void plat_destroy_cursor(PlatCursor cursor);

// One effect channel: a new WAV image replaces the playing one, null stops it; refuse an
// image that wav_image_valid rejects; never block.
int32_t plat_play_sound(const void* image, size_t size, uint32_t flags);
// A MIDI sequencer: open a file, play from the current position or from MCI_FROM, stop
// keeping the position, close. With MCI_NOTIFY, exactly one MM_MCINOTIFY per play is posted
// to the window when the piece ends or is stopped. Without audio or a synthesiser, every
// command returns an MCIERR_ code and nothing plays. A backend whose player holds one piece
// at a time (SDL, web) links platform_sequencer instead, which defines these four over the
// player hooks of sequencer.h.
uint32_t plat_mci_open(const char* element, uint32_t flags, uint32_t* device);
uint32_t plat_mci_play(uint32_t device, uint32_t flags, PlatWindow notify_window,
                       uint32_t from);
uint32_t plat_mci_stop(uint32_t device, uint32_t flags);
uint32_t plat_mci_close(uint32_t device, uint32_t flags);

// Zero-filled memory that stays in place; null on failure.
void* plat_mem_alloc(size_t size);
void plat_mem_free(void* block);
// 1 when a new file can be created in the current directory (files_current_dir_writable_system
// answers it on POSIX systems).
int32_t plat_current_dir_writable();

// The PC clock tick count (ticks.h does the arithmetic), a monotonic microsecond clock, a
// sleep until a time on it that yields the processor (shows what changed first, and returns
// early once plat_close_requested is 1), and the time at which the tick count reaches a value.
uint32_t plat_get_ticks();
uint64_t plat_now_us();
void plat_sleep_until_us(uint64_t time_us);
uint64_t plat_tick_time_us(uint32_t tick);
