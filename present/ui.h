// What the player sees of the game's state: the screen mode, the menu bar, the cursors and the
// window they are shown in. This module owns that state; everything else reads and changes it
// through these functions.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "play/layout.h"

enum PlayMode : int32_t {
    MODE_TITLE = 0,    // the title picture is shown; the machine has not been set up
    MODE_PLAYING = 1,  // the machine is shown and takes play input; idle work runs
    MODE_OVERLAY = 2,  // an about, help or bankroll overlay is on the window; idle work pauses
};

// The game window; during its creation, the handle that WM_CREATE carried.
PlatWindow ui_window();
void ui_set_window(PlatWindow window);

int32_t play_mode();
void set_play_mode(int32_t mode);

// 1 while the menu bar is on the window.
int32_t menu_bar_shown();
void set_menu_bar_shown(int32_t shown);

// The three cursors, made at start-up, and which one pointer tracking shows.
struct Cursors {
    PlatCursor hand, arrow, wait;
};
const Cursors& ui_cursors();
void ui_set_cursors(const Cursors& cursors);
// 1 while the arrow (not the hand) is the cursor pointer tracking last chose.
int32_t arrow_cursor_shown();
void set_arrow_cursor_shown(int32_t shown);

// The overlay box that the window shows but screen_buffer no longer holds, so that drawing
// meant for the machine underneath does not punch through it; none after the next paste of the
// whole screen.
void ui_set_overlay(const Rect& area);
void ui_clear_overlay();
// The part of the message window not covered by the overlay, as at most two rectangles in
// out; returns how many.
int32_t message_window_uncovered(Rect out[2]);

// Whether a key press or a click is waiting, for the long loops of a payout and the jackpot
// show. The shell installs the look at its queue at start-up; without one, nothing is waiting.
int32_t input_waiting();
void ui_set_input_check(int32_t (*check)());

// Back to the state of a freshly started program.
void ui_reset();
