// Where everything lies on the 640 x 480 screen: the machine picture's regions, the menu bar,
// the overlays and the marquee. Every position the game draws at or tests against is named
// here once; rectangles are inclusive on both bounds, as the drawing calls take them.
#pragma once

#include <cstdint>

struct Rect {
    int32_t x1, x2;  // left and right column
    int32_t y1, y2;  // top and bottom row
    constexpr int32_t width() const { return x2 - x1 + 1; }
    constexpr int32_t height() const { return y2 - y1 + 1; }
    constexpr bool contains(int32_t x, int32_t y) const {
        return x >= x1 && x <= x2 && y >= y1 && y <= y2;
    }
};

struct Point {
    int32_t x, y;
};

// The whole screen, and every 640 x 480 buffer.
constexpr Rect SCREEN = {0, 639, 0, 479};

// ---------------------------------------------------------------------------------------------
// The machine picture

// The message window: the marquee and the lucky-day message scroll here; blanked to colour 0
// by every play input.
constexpr Rect MESSAGE_WINDOW = {40, 597, 24, 75};
// The car on show, where the car animation plays.
constexpr Rect CAR_AREA = {429, 598, 97, 205};
// The pixel of the machine picture whose colour is the emblem's, and the emblem's 112 x 38
// stencil with its lower-left corner at EMBLEM_CORNER (in the message window).
constexpr Point EMBLEM_PIXEL = {386, 61};
constexpr Point EMBLEM_CORNER = {365, 69};
constexpr int32_t EMBLEM_WIDTH = 112;
constexpr int32_t EMBLEM_HEIGHT = 38;

// The four meters: a black box and the centre of the number shown in it.
struct Meter {
    Rect box;
    Point centre;
};
constexpr Meter PAID_METER = {{439, 491, 266, 282}, {465, 274}};
constexpr Meter BANKROLL_METER = {{439, 491, 309, 325}, {465, 317}};
constexpr Meter GAMES_METER = {{439, 491, 350, 366}, {465, 358}};
constexpr Meter BET_METER = {{439, 491, 398, 414}, {465, 406}};

// The three reel windows (56 x 122 each, rows 335..456): reel r shows rows reel_pos[r] to
// reel_pos[r] + 121 of its strip, with its left column at REEL_LEFT[r].
constexpr int32_t REEL_LEFT[3] = {105, 217, 330};
constexpr int32_t REEL_TOP = 335;
constexpr int32_t REEL_BOTTOM = 456;
constexpr int32_t REEL_WIDTH = 56;
constexpr int32_t REEL_WINDOW_HEIGHT = 122;
// A spin frame pastes the reels from a left column to this one; the left column moves right as
// reels stop: all three move, then reels 2 and 3, then reel 3 alone.
constexpr int32_t REEL_AREA_LEFT[3] = {105, 205, 317};
constexpr int32_t REEL_AREA_RIGHT = 400;

// The machine's buttons, top to bottom, and the image of each one pressed. The pressed
// images lie in machine_buffer under the message window; each has its button's size.
constexpr Rect ONE_COIN_BUTTON = {525, 597, 227, 262};
constexpr Rect TWO_COINS_BUTTON = {525, 597, 292, 327};
constexpr Rect THREE_COINS_BUTTON = {525, 597, 357, 392};
constexpr Rect SPIN_BUTTON = {525, 597, 422, 457};
constexpr Rect ONE_COIN_PRESSED = {40, 112, 40, 75};
constexpr Rect TWO_COINS_PRESSED = {114, 186, 40, 75};
constexpr Rect THREE_COINS_PRESSED = {188, 260, 40, 75};
constexpr Rect SPIN_PRESSED = {262, 334, 40, 75};
// The click area of the car: one row taller than the area the animation plays in.
constexpr Rect CAR_BUTTON = {429, 598, 96, 205};

// ---------------------------------------------------------------------------------------------
// The menu bar along the top edge: white, black text in marfont, six items.

constexpr Rect MENU_BAR = {0, 639, 0, 15};
constexpr Rect ABOUT_ITEM = {0, 99, 0, 15};
constexpr Rect MUSIC_ITEM = {100, 219, 0, 15};
constexpr Rect SOUND_ITEM = {220, 339, 0, 15};
constexpr Rect BANKROLL_ITEM = {340, 439, 0, 15};
constexpr Rect HELP_ITEM = {440, 539, 0, 15};
constexpr Rect QUIT_ITEM = {540, 639, 0, 15};
// Black lines between the items, at these columns.
constexpr int32_t MENU_SEPARATORS[5] = {100, 220, 340, 440, 540};
// The inverted word that shows each setting; both areas of one setting are inverted together
// to move the highlight from one word to the other.
constexpr Rect MUSIC_ON_AREA = {158, 183, 0, 15};
constexpr Rect MUSIC_OFF_AREA = {184, 214, 0, 15};
constexpr Rect MUSIC_SWITCH_AREA = {158, 214, 0, 15};
constexpr Rect SOUND_ON_AREA = {278, 303, 0, 15};
constexpr Rect SOUND_OFF_AREA = {304, 334, 0, 15};
constexpr Rect SOUND_SWITCH_AREA = {278, 334, 0, 15};

// ---------------------------------------------------------------------------------------------
// The overlays, below the menu bar

constexpr Rect ABOUT_BOX = {0, 320, 16, 108};
constexpr int32_t ABOUT_TEXT_X = 140;  // every line is centred on this column
constexpr Rect BANKROLL_BOX = {321, 500, 16, 98};
constexpr int32_t BANKROLL_LABEL_X = 340;
constexpr int32_t BANKROLL_VALUE_X = 430;
// The help picture's top-left corner; the picture is 640 x 464, so it covers the screen below
// the menu bar.
constexpr Point HELP_ORIGIN = {0, 16};
constexpr Rect HELP_AREA = {0, 639, 16, 479};

// ---------------------------------------------------------------------------------------------
// The marquee: a strip of marquee_buffer shown in the message window

// A message is drawn into the strip from this column on; the window shows 558 columns of it.
constexpr int32_t MARQUEE_START = 557;
constexpr int32_t MARQUEE_LAST_COLUMN = 2299;
// The strip's rows 0..49 land on the window's rows 25..74, from the message window's left
// edge on.
constexpr Rect MARQUEE_ROWS = {40, 597, 25, 74};
