// Keys, clicks and pointer movement turned into the game's commands (shell/commands.h).
#pragma once

#include <cstdint>

// Cursor shapes: 16 AND rows then 16 XOR rows, top row first, bit 15 the leftmost pixel.
extern const uint16_t hand_cursor_shape[32];
extern const uint16_t arrow_cursor_shape[32];
extern const uint16_t wait_cursor_shape[32];

// WM_KEYDOWN: the key's command; on the title picture, the title rule of that command.
void key_down(uint32_t code);
// WM_MOUSEMOVE: shows or hides the menu bar and switches the cursor at hot-spot borders.
void track_mouse(int32_t x, int32_t y);
// WM_LBUTTONDOWN: on the title it only sets the machine up; in play, the click dispatch.
void left_click(int32_t x, int32_t y);
// WM_RBUTTONDOWN: on the title as a left click; in play, a spin.
void right_click();
// The click dispatch in play: the first hot-spot holding the point.
void click_hot_spot(int32_t x, int32_t y);
// The look at the queue of a payout or the jackpot show: 1 when a key press or a left click
// arrived (consumed, never dispatched), or a close is due. Music notices are handled as the
// window procedure handles them, a repaint request stays pending, anything else is dropped.
int32_t input_pending();
