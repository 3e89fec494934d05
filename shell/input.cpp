#include "shell/input.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "gfx/pixmotor.h"
#include "platform/platform.h"
#include "play/layout.h"
#include "present/assets.h"
#include "present/attract.h"
#include "present/overlay.h"
#include "present/reels.h"
#include "present/sound.h"
#include "present/ui.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace {

// The first play input on the title picture sets the machine up. The machine replaces the
// whole picture, so a menu bar that M or S drew over the title is gone with it.
void leave_title() {
    enter_play();
    set_play_mode(MODE_PLAYING);
    set_menu_bar_shown(0);
}

// A machine button's pressed image covers it for 3 ticks; screen_buffer is not changed, so
// the next repaint shows the released button too.
void press_button(const HotSpot& spot) {
    const Rect& button = spot.area;
    const Rect& pressed = *spot.pressed;
    px_buffer_select(assets.machine_buffer);
    px_paste(pressed.x1, pressed.x2, pressed.y1, pressed.y2, button.x1, button.y2);
    px_wait_ticks(3);
    paste_area(button);
    px_buffer_select(assets.screen_buffer);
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

void key_down(uint32_t code) {
    GameAction action = key_action(code);
    if (play_mode() == MODE_TITLE) {
        // On the title the machine is set up first, so no overlay is drawn over the title and
        // play_request never runs before enter_play; quit and the two switches act at once.
        TitleRule rule = title_rule(action.command);
        if (rule != TITLE_ACT) leave_title();
        if (rule == TITLE_ENTER_ONLY) return;
    }
    run_command(action);
}

void left_click(int32_t x, int32_t y) {
    if (play_mode() == MODE_TITLE) {
        leave_title();
        return;
    }
    click_hot_spot(x, y);
}

void right_click() {
    if (play_mode() == MODE_TITLE) {
        leave_title();
        return;
    }
    play_request(REQUEST_SPIN);
}

void click_hot_spot(int32_t x, int32_t y) {
    int32_t i = hot_spot_at(x, y);
    if (i < 0) return;
    const HotSpot& spot = hot_spots[i];
    clear_message_area();
    if (sound_on() && spot.click_sound) play_sound(sound.click1_sound);
    if (spot.pressed) {
        if (sound_on()) play_sound(sound.insert_sound);
        press_button(spot);
    }
    run_command(spot.action);
}

void track_mouse(int32_t x, int32_t y) {
    const Cursors& cursors = ui_cursors();
    bool in_menu_row = y <= MENU_BAR.y2;
    if (in_menu_row && !menu_bar_shown() && play_mode() != MODE_TITLE) {
        draw_menu_bar();
        px_set_cursor(cursors.hand);
        set_menu_bar_shown(1);
    } else if (!in_menu_row && menu_bar_shown()) {
        // Restoring the strip and repainting the whole screen also removes any overlay.
        copy_area(MENU_BAR, assets.machine_buffer, assets.screen_buffer);
        show_screen(assets.screen_buffer);
        px_set_cursor(cursors.arrow);
        set_menu_bar_shown(0);
        if (play_mode() == MODE_OVERLAY) set_play_mode(MODE_PLAYING);
    }
    if (hot_spot_at(x, y) >= 0) {
        if (arrow_cursor_shown()) {
            px_set_cursor(cursors.hand);
            set_arrow_cursor_shown(0);
        }
    } else if (!arrow_cursor_shown()) {
        px_set_cursor(cursors.arrow);
        set_arrow_cursor_shown(1);
    }
}

#ifdef __EMSCRIPTEN__
// For the page's touch input, asked as a tap at row y begins: 1 when the pointer arriving there
// brings up the menu bar. The tap then only does that, since the player could not see the
// items before; with the bar up, a tap on an item chooses it.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t web_menu_bar_would_show(int32_t y) {
    return y <= MENU_BAR.y2 && !menu_bar_shown() && play_mode() != MODE_TITLE ? 1 : 0;
}
#endif

int32_t input_pending() {
    if (plat_close_requested() || shell.close_requested) return 1;
    PlatMessage message = {};
    while (plat_peek_message(&message)) {
        switch (message.message) {
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
            return 1;
        case MM_MCINOTIFY:
            // The window procedure is the one place that answers a notice.
            plat_dispatch_message(&message);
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
