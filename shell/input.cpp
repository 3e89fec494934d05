#include "shell/input.h"

#include "gfx/pixmotor.h"
#include "play/spin.h"
#include "present/assets.h"
#include "present/attract.h"
#include "present/overlay.h"
#include "present/sound.h"
#include "shell/lobby.h"
#include "platform/platform.h"
#include "shell/window.h"

// Searched in this order, first hit wins: the four machine buttons, the car, the menu items.
const HotSpot hot_spots[HOT_SPOT_COUNT] = {
    {525, 597, 227, 262, 0x31},  // one coin
    {525, 597, 292, 327, 0x32},  // two coins
    {525, 597, 357, 392, 0x33},  // three coins
    {525, 597, 422, 457, 0x0D},  // spin
    {429, 598, 96, 205, 0x63},   // car area
    {0, 99, 0, 15, 0x41},        // ABOUT
    {100, 219, 0, 15, 0x4D},     // MUSIC
    {220, 339, 0, 15, 0x53},     // SOUND
    {340, 439, 0, 15, 0x42},     // BANKROLL
    {440, 539, 0, 15, 0x48},     // HELP
    {540, 639, 0, 15, 0x71},     // QUIT
};

namespace {

// The pressed image of each machine button, kept in machine_buffer under the message window;
// each is the size of its button (73 x 36).
struct PressedImage {
    int32_t x1, x2, y1, y2;
};
const PressedImage pressed_images[4] = {
    {40, 112, 40, 75},
    {114, 186, 40, 75},
    {188, 260, 40, 75},
    {262, 334, 40, 75},
};

int32_t hot_spot_at(int32_t x, int32_t y) {
    for (int32_t i = 0; i < HOT_SPOT_COUNT; i++) {
        const HotSpot& h = hot_spots[i];
        if (x >= h.x1 && x <= h.x2 && y >= h.y1 && y <= h.y2) return i;
    }
    return -1;
}

// The first play input on the title picture sets the machine up. The machine replaces the
// whole picture, so a menu bar that M or S drew over the title is gone with it.
void leave_title() {
    enter_play();
    shell.play_mode = MODE_PLAYING;
    shell.menu_bar_shown = 0;
}

}  // namespace

// 16 AND rows then 16 XOR rows, top row first, bit 15 the leftmost pixel.
const uint16_t hand_cursor_shape[32] = {
    0x9FFF, 0x0FFF, 0x87FF, 0xC3FF, 0xE1F9, 0xF0F0, 0xF071, 0xE001,
    0xE001, 0xC001, 0x8001, 0x8000, 0xC000, 0xE000, 0xF001, 0xFC03,
    0x0000, 0x6000, 0x3000, 0x1800, 0x0C01, 0x0606, 0x0304, 0x0D8C,
    0x06FC, 0x1B7C, 0x2DFC, 0x37FE, 0x1BFE, 0x0FFE, 0x03FC, 0x0000,
};
const uint16_t arrow_cursor_shape[32] = {
    0x9FFF, 0x8FFF, 0x87FF, 0x83FF, 0x81FF, 0x80FF, 0x807F, 0x803F,
    0x801F, 0x801F, 0x80FF, 0x887F, 0x987F, 0xFC3F, 0xFC3F, 0xFE3F,
    0x0000, 0x2000, 0x3000, 0x3800, 0x3C00, 0x3E00, 0x3F00, 0x3F80,
    0x3FC0, 0x3E00, 0x3600, 0x2300, 0x0300, 0x0180, 0x0180, 0x0000,
};
const uint16_t wait_cursor_shape[32] = {
    0x8001, 0x8001, 0x8001, 0x8001, 0xC003, 0xE007, 0xF00F, 0xF81F,
    0xF81F, 0xF00F, 0xE007, 0xC003, 0x8001, 0x8001, 0x8001, 0x8001,
    0x0000, 0x3FFC, 0x3FFC, 0x2004, 0x1008, 0x0810, 0x0420, 0x0240,
    0x0240, 0x0420, 0x09D0, 0x17E8, 0x2FF4, 0x3FFC, 0x3FFC, 0x0000,
};

void quit_game() {
    lobby_quit_notice();
    plat_post_message(shell.game_window, WM_CLOSE, 0, 0);
}

void key_down(uint32_t code) {
    switch (code) {
    case 0x1B:  // Esc
    case 0x51:  // Q
    case 0x7B:  // F12
        quit_game();
        return;
    case 0x4D:  // M
        toggle_music();
        return;
    case 0x53:  // S
        toggle_sound();
        return;
    default:
        break;
    }
    // On the title picture every other key is play input that sets the machine up. A, B, H
    // and C then go on to their command, so no overlay is drawn over the title and play_key
    // never runs before enter_play; any other key does nothing more.
    int32_t on_title = shell.play_mode == MODE_TITLE;
    if (on_title) leave_title();
    switch (code) {
    case 0x41:  // A
        show_about();
        return;
    case 0x42:  // B
        show_bankroll();
        return;
    case 0x48:  // H
        show_help();
        return;
    case 0x43:  // C
        show_car();
        return;
    default:
        if (!on_title) play_key(code);
        return;
    }
}

void left_click(int32_t x, int32_t y) {
    if (shell.play_mode == MODE_TITLE) {
        leave_title();
        return;
    }
    click_hot_spot(x, y);
}

void right_click() {
    if (shell.play_mode == MODE_TITLE) {
        leave_title();
        return;
    }
    play_key(0x0D);
}

void click_hot_spot(int32_t x, int32_t y) {
    int32_t i = hot_spot_at(x, y);
    if (i < 0) return;
    const HotSpot& spot = hot_spots[i];
    clear_message_area();
    if (shell.sound_on && i > 2) play_sound(sound.click1_sound);
    if (i <= 3) {
        // A machine button: its pressed image covers it for 3 ticks; screen_buffer is not
        // changed, so the next repaint shows the released button too.
        if (shell.sound_on) play_sound(sound.insert_sound);
        const PressedImage& pressed = pressed_images[i];
        px_buffer_select(assets.machine_buffer);
        px_paste(pressed.x1, pressed.x2, pressed.y1, pressed.y2, spot.x1, spot.y2);
        px_wait_ticks(3);
        px_paste(spot.x1, spot.x2, spot.y1, spot.y2, spot.x1, spot.y2);
        px_buffer_select(assets.screen_buffer);
    }
    switch (spot.code) {
    case 0x71:
        quit_game();
        return;
    case 0x41:
        show_about();
        return;
    case 0x4D:
        toggle_music();
        return;
    case 0x53:
        toggle_sound();
        return;
    case 0x42:
        show_bankroll();
        return;
    case 0x48:
        show_help();
        return;
    case 0x63:
        show_car();
        return;
    default:
        play_key(static_cast<uint32_t>(spot.code));
        return;
    }
}

void track_mouse(int32_t x, int32_t y) {
    if (y < 16 && !shell.menu_bar_shown && shell.play_mode != MODE_TITLE) {
        draw_menu_bar();
        px_set_cursor(shell.hand_cursor);
        shell.menu_bar_shown = 1;
    } else if (y >= 16 && shell.menu_bar_shown) {
        // Restoring the strip and repainting the whole screen also removes any overlay.
        px_copy_rect(0, 639, 0, 15, 0, 15, assets.machine_buffer, assets.screen_buffer);
        show_screen(assets.screen_buffer);
        px_set_cursor(shell.arrow_cursor);
        shell.menu_bar_shown = 0;
        if (shell.play_mode == MODE_OVERLAY) shell.play_mode = MODE_PLAYING;
    }
    if (hot_spot_at(x, y) >= 0) {
        if (shell.arrow_cursor_shown) {
            px_set_cursor(shell.hand_cursor);
            shell.arrow_cursor_shown = 0;
        }
    } else if (!shell.arrow_cursor_shown) {
        px_set_cursor(shell.arrow_cursor);
        shell.arrow_cursor_shown = 1;
    }
}

int32_t input_pending() {
    if (plat_close_requested() || shell.close_requested) return 1;
    PlatMessage message = {};
    while (plat_peek_message(&message)) {
        switch (message.message) {
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
            return 1;
        case MM_MCINOTIFY:
            if (shell.music_on) restart_music();
            return 0;
        case WM_PAINT:
            // A repaint request stays pending (peeking does not validate the window).
            return 0;
        case WM_CLOSE:
            // A close request is not lost: the main loop handles it first thing, and it ends
            // the payout or show like any input.
            shell.close_requested = 1;
            return 1;
        case WM_QUIT:
            plat_post_quit_message(static_cast<int32_t>(message.wparam));
            return 1;
        default:
            break;
        }
    }
    return 0;
}
