// Keys, clicks and pointer movement turned into the game's commands.
#pragma once

#include <cstdint>

struct HotSpot {
    int32_t x1, x2;  // left and right column, inclusive
    int32_t y1, y2;  // top and bottom row, inclusive
    int32_t code;    // command code handed to the click dispatch
};
constexpr int32_t HOT_SPOT_COUNT = 11;
extern const HotSpot hot_spots[HOT_SPOT_COUNT];

// Cursor shapes: 16 AND rows then 16 XOR rows, top row first, bit 15 the leftmost pixel.
extern const uint16_t hand_cursor_shape[32];
extern const uint16_t arrow_cursor_shape[32];
extern const uint16_t wait_cursor_shape[32];

void key_down(uint32_t code);
void track_mouse(int32_t x, int32_t y);
void left_click(int32_t x, int32_t y);
void right_click();
void click_hot_spot(int32_t x, int32_t y);
// Drains the queue without dispatching: 1 when a key press or a left click arrived.
int32_t input_pending();
// The quit command: the lobby's quit notice, then WM_CLOSE to the game window.
void quit_game();
