// The headless backend's own controls, for tests, benchmarks and scripted runs.
//
// The headless backend keeps the window as a 640 x 480 (or configured) grid of palette
// indexes, runs a virtual clock that advances only when the program waits (sleeps, waits on
// the queue, or finds the queue empty: each empty peek moves it by a small step, so a polling
// loop always makes progress), delivers scripted input when the clock reaches its time, and
// records what the program did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

struct HeadlessConfig {
    int32_t screen_width = 1024;
    int32_t screen_height = 768;
    int32_t display_bits = 8;  // BITSPIXEL of the display (8: palette indexes)
    int32_t mouse_present = 1;
    int32_t cursor_width = 32;  // SM_CXCURSOR / SM_CYCURSOR
    int32_t cursor_height = 32;
    int32_t lobby_present = 0;  // a stand-in lobby window "ORVANIAL" / "Marzel" exists
    uint32_t start_tick = 0;    // the tick count at virtual time 0
    // Past this virtual time WM_CLOSE is posted to the game window, past twice it WM_QUIT,
    // and past three times the program is aborted with a message, so a test cannot hang.
    uint64_t time_limit_us = 600000000;
    int64_t memory_limit = -1;          // plat_mem_alloc fails once this many bytes are in use
    int32_t empty_peek_us = 100;        // how far an empty peek moves the clock
    int32_t current_dir_writable = -1;  // plat_current_dir_writable: -1 asks the system, 0 or 1
};

struct HeadlessPaste {
    int32_t dest_x, dest_y, width, height, src_x, src_y;  // as given to the bitmap output
    int32_t bitmap_width, bitmap_height, bit_count, color_use;
    uint64_t time_us;
};

struct HeadlessSound {
    std::vector<uint8_t> image;  // a copy of the WAV image; empty for a stop
    uint32_t flags;
    uint64_t time_us;
};

struct HeadlessMci {
    std::string command;  // "open", "play", "stop", "close"
    uint32_t device;
    uint32_t flags;
    uint32_t from;
    std::string element;  // for "open"
    uint64_t time_us;
};

struct HeadlessMessageBox {
    std::string text, caption;
    uint32_t style;
};

struct HeadlessLobbyMessage {
    uint32_t message, wparam;
    int32_t lparam;
    int32_t sent;  // 1: sent (waited for), 0: posted
    uint64_t time_us;
    PlatWindow window;  // the window it was addressed to: the stand-in lobby's or another one
};

// Resets the whole backend: no windows, classes, palettes, cursors, files or queued messages;
// the clock at 0; recorders empty.
void headless_reset(const HeadlessConfig& config);

// Scripted input, delivered to the first top-level window of this program (the game's) when
// the virtual clock reaches time_us. Keys give virtual-key codes; clicks are a button-down
// message followed by a button-up; moves are WM_MOUSEMOVE.
void headless_key_at(uint64_t time_us, uint32_t vk);
void headless_click_at(uint64_t time_us, int32_t x, int32_t y, int32_t right_button);
void headless_move_at(uint64_t time_us, int32_t x, int32_t y);
void headless_message_at(uint64_t time_us, uint32_t message, uint32_t wparam, int32_t lparam);
// A message from the stand-in lobby, sent (not posted) to the game window at that time.
void headless_lobby_send_at(uint64_t time_us, uint32_t wparam, int32_t lparam);
// The stand-in lobby's window handle (0 when lobby_present is 0).
PlatWindow headless_lobby_window();

uint64_t headless_now_us();

// What is on the window: the palette index at column x and row y (row 0 at the top; 0 outside
// the window or without one), its width, and the palette that the display shows the indexes
// through.
uint8_t headless_screen_pixel(int32_t x, int32_t y);
int32_t headless_screen_width();
const PlatPaletteEntry* headless_display_palette();  // 256 entries

// Recorders.
const std::vector<HeadlessPaste>& headless_pastes();
const std::vector<HeadlessSound>& headless_sounds();
const std::vector<HeadlessMci>& headless_mci();
const std::vector<HeadlessMessageBox>& headless_message_boxes();
// Every message the program posted or sent to a window of another process (the stand-in lobby's
// or any other foreign handle, such as one a lobby message handed over).
const std::vector<HeadlessLobbyMessage>& headless_lobby_messages();
const std::vector<PlatCursor>& headless_cursor_history();  // every plat_set_cursor, in order
int32_t headless_cursor_count();                           // the display count
int32_t headless_show_cursor_calls();
// A created cursor's planes and hot spot; false for an unknown handle.
bool headless_cursor_planes(PlatCursor cursor, std::vector<uint8_t>* and_plane,
                            std::vector<uint8_t>* xor_plane, int32_t* hot_x, int32_t* hot_y);
PlatCursor headless_current_cursor();
// The window's position and size as created, and whether it is shown.
bool headless_window_rect(PlatWindow window, int32_t* x, int32_t* y, int32_t* width,
                          int32_t* height);
// Empties every recorder above (the screen, clock and script stay), so a long run does not
// pile up records.
void headless_clear_recorders();
// Palette objects created and not yet deleted.
int32_t headless_live_palettes();
int64_t headless_memory_in_use();
int32_t headless_open_files();

// Ends the sequencer's piece at the current time (as if it had played to its end), posting
// the completion notice when one was asked for.
void headless_mci_finish_piece();
