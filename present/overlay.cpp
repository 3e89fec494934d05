#include "present/overlay.h"

#include <cstdio>

#include "gfx/pixmotor.h"
#include "play/layout.h"
#include "play/machine.h"
#include "present/assets.h"
#include "present/sound.h"
#include "present/ui.h"

namespace {

struct MenuItem {
    const char* text;
    const Rect* area;  // the text is centred in it, on row 7
};
// clang-format off
const MenuItem menu_items[6] = {
    {"ABOUT", &ABOUT_ITEM},       {"MUSIC  ON  OFF", &MUSIC_ITEM}, {"SOUND  ON  OFF", &SOUND_ITEM},
    {"BANKROLL", &BANKROLL_ITEM}, {"HELP", &HELP_ITEM},           {"QUIT", &QUIT_ITEM},
};
// clang-format on
constexpr int32_t MENU_TEXT_Y = 7;

struct AboutLine {
    const char* text;
    int32_t y;  // centre; every line is centred on ABOUT_TEXT_X
};
const AboutLine about_lines[5] = {
    {"Orvania", 30},
    {"VERSION 1.00", 44},
    {"PROGRAMMING BY THE VANTOREL TEAM", 68},
    {"ART BY THE VANTOREL TEAM", 82},
    {"MUSIC BY THE VANTOREL TEAM", 94},
};

const char* const bankroll_labels[5] = {"Bankroll:", "Games:", "Action:", "Amount Won:", "Payback:"};
const int32_t bankroll_rows[5] = {30, 44, 58, 72, 84};

// A white box below the menu bar with a black line along its top row.
void draw_box(const Rect& box) {
    px_set_color(255);
    fill_area(box);
    px_set_color(0);
    px_fill_rect(box.x1, box.x2, box.y1, box.y1);
}

}  // namespace

void draw_menu_bar() {
    px_font_select(assets.marfont_number);
    copy_area(MENU_BAR, assets.screen_buffer, assets.machine_buffer);
    px_set_color(255);
    fill_area(MENU_BAR);
    px_set_color(0);
    for (const MenuItem& item : menu_items) {
        // Every item's area spans an even number of columns; its centre is the right one of
        // the middle two.
        print_centered(item.text, (item.area->x1 + item.area->x2 + 1) / 2, MENU_TEXT_Y);
    }
    for (int32_t x : MENU_SEPARATORS) {
        px_move(x, MENU_BAR.y1);
        px_draw_line(x, MENU_BAR.y2);
    }
    // The inverted word shows each setting: "ON" or "OFF".
    px_set_color(255);
    invert_area(music_on() ? MUSIC_ON_AREA : MUSIC_OFF_AREA);
    invert_area(sound_on() ? SOUND_ON_AREA : SOUND_OFF_AREA);
    show_screen(assets.screen_buffer);
}

void ensure_menu_bar() {
    if (menu_bar_shown()) return;
    draw_menu_bar();
    set_menu_bar_shown(1);
}

namespace {

// Moves a setting's highlight: its ON and OFF areas are inverted together.
void flip_highlight(const Rect& area) {
    px_set_color(255);
    invert_area(area);
}

}  // namespace

void toggle_music() {
    ensure_menu_bar();
    flip_highlight(MUSIC_SWITCH_AREA);
    switch_music_on_off();
    show_screen(assets.screen_buffer);
}

void toggle_sound() {
    ensure_menu_bar();
    switch_sound_on_off();
    flip_highlight(SOUND_SWITCH_AREA);
    plat_invalidate(ui_window(), 0);
    plat_send_message(ui_window(), WM_PAINT, 0, 0);
}

void show_about() {
    ensure_menu_bar();
    copy_area(ABOUT_BOX, assets.screen_buffer, assets.save_buffer);
    draw_box(ABOUT_BOX);
    px_font_select(assets.marfont_number);
    for (const AboutLine& line : about_lines) print_centered(line.text, ABOUT_TEXT_X, line.y);
    paste_area(SCREEN);
    // The box leaves screen_buffer at once; it stays on the window until that area is repainted.
    copy_area(ABOUT_BOX, assets.save_buffer, assets.screen_buffer);
    ui_set_overlay(ABOUT_BOX);
    set_play_mode(MODE_OVERLAY);
}

void show_help() {
    // The bar goes up first, so that screen_buffer keeps it under the picture: clicking a menu
    // item while the help is shown then never makes the bar vanish under the pointer.
    ensure_menu_bar();
    copy_area(SCREEN, assets.screen_buffer, assets.save_buffer);
    px_move(HELP_ORIGIN.x, HELP_ORIGIN.y);
    px_show_pcx("slothelp.pcx", PX_PCX_NO_PALETTE | PX_PCX_AT_POSITION | PX_PCX_NO_FIT,
                assets.slots_library);
    paste_area(SCREEN);
    copy_area(SCREEN, assets.save_buffer, assets.screen_buffer);
    ui_set_overlay(HELP_AREA);
    set_play_mode(MODE_OVERLAY);
}

void show_bankroll() {
    px_font_select(assets.marfont_number);
    ensure_menu_bar();
    px_set_text_mode(-1, -1);
    px_set_spacing(0);
    copy_area(BANKROLL_BOX, assets.screen_buffer, assets.save_buffer);
    draw_box(BANKROLL_BOX);

    const int32_t a = account_index;
    const int32_t values[4] = {accounts.bankroll[a], accounts.games[a], accounts.action[a],
                               accounts.amount_won[a]};
    for (int32_t i = 0; i < 5; i++)
        print_left(bankroll_labels[i], BANKROLL_LABEL_X, bankroll_rows[i]);
    char text[32];
    for (int32_t i = 0; i < 4; i++) {
        std::snprintf(text, sizeof text, "%d", values[i]);
        print_left(text, BANKROLL_VALUE_X, bankroll_rows[i]);
    }
    double payback = 0.0;
    if (accounts.action[a] > 0) {
        payback = static_cast<double>(accounts.amount_won[a]) / accounts.action[a] * 100.0;
    }
    std::snprintf(text, sizeof text, "%.2f%%", payback);
    print_left(text, BANKROLL_VALUE_X, bankroll_rows[4]);

    show_screen(assets.screen_buffer);
    copy_area(BANKROLL_BOX, assets.save_buffer, assets.screen_buffer);
    ui_set_overlay(BANKROLL_BOX);
    set_play_mode(MODE_OVERLAY);
}
