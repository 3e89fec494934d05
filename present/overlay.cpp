#include "present/overlay.h"

#include <cstdio>

#include "gfx/pixmotor.h"
#include "play/machine.h"
#include "present/assets.h"
#include "shell/window.h"

namespace {

struct MenuItem {
    const char* text;
    int32_t x, y;  // centre
};
// Six items of 100 or 120 pixels each, text centred in its click area.
const MenuItem menu_items[6] = {
    {"ABOUT", 50, 7},
    {"MUSIC  ON  OFF", 160, 7},
    {"SOUND  ON  OFF", 280, 7},
    {"BANKROLL", 390, 7},
    {"HELP", 490, 7},
    {"QUIT", 590, 7},
};
const int32_t menu_separators[5] = {100, 220, 340, 440, 540};

struct AboutLine {
    const char* text;
    int32_t y;  // centre; every line is centred on x 140
};
const AboutLine about_lines[5] = {
    {"Orvania", 30},
    {"VERSION 1.00", 44},
    {"PROGRAMMING BY THE VANTOREL TEAM", 68},
    {"ART BY THE VANTOREL TEAM", 82},
    {"MUSIC BY THE VANTOREL TEAM", 94},
};

void ensure_menu_bar() {
    if (shell.menu_bar_shown) return;
    draw_menu_bar();
    shell.menu_bar_shown = 1;
}

}  // namespace

void draw_menu_bar() {
    px_font_select(assets.marfont_number);
    px_copy_rect(0, 639, 0, 15, 0, 15, assets.screen_buffer, assets.machine_buffer);
    px_set_color(255);
    px_fill_rect(0, 639, 0, 15);
    px_set_color(0);
    for (const MenuItem& item : menu_items) print_centered(item.text, item.x, item.y);
    for (int32_t x : menu_separators) {
        px_move(x, 0);
        px_draw_line(x, 15);
    }
    // The inverted word shows each setting: "ON" or "OFF".
    px_set_color(255);
    if (shell.music_on) {
        invert_rect(158, 183, 0, 15);
    } else {
        invert_rect(184, 214, 0, 15);
    }
    if (shell.sound_on) {
        invert_rect(278, 303, 0, 15);
    } else {
        invert_rect(304, 334, 0, 15);
    }
    show_screen(assets.screen_buffer);
}

void show_about() {
    ensure_menu_bar();
    px_copy_rect(0, 320, 16, 108, 0, 108, assets.screen_buffer, assets.save_buffer);
    px_set_color(255);
    px_fill_rect(0, 320, 16, 108);
    px_set_color(0);
    px_fill_rect(0, 320, 16, 16);
    px_font_select(assets.marfont_number);
    for (const AboutLine& line : about_lines) print_centered(line.text, 140, line.y);
    px_paste(0, 639, 0, 479, 0, 479);
    // The box leaves screen_buffer at once; it stays on the window until that area is repainted.
    px_copy_rect(0, 320, 16, 108, 0, 108, assets.save_buffer, assets.screen_buffer);
    shell.play_mode = MODE_OVERLAY;
}

void show_help() {
    px_copy_rect(0, 639, 0, 479, 0, 479, assets.screen_buffer, assets.save_buffer);
    ensure_menu_bar();
    px_move(0, 16);
    px_show_pcx("slothelp.pcx", PX_PCX_NO_PALETTE | PX_PCX_AT_POSITION | PX_PCX_NO_FIT,
                assets.slots_library);
    px_paste(0, 639, 0, 479, 0, 479);
    px_copy_rect(0, 639, 0, 479, 0, 479, assets.save_buffer, assets.screen_buffer);
    shell.play_mode = MODE_OVERLAY;
}

void show_bankroll() {
    px_font_select(assets.marfont_number);
    ensure_menu_bar();
    px_set_text_mode(-1, -1);
    px_set_spacing(0);
    px_copy_rect(321, 500, 16, 98, 321, 98, assets.screen_buffer, assets.save_buffer);
    px_set_color(255);
    px_fill_rect(321, 500, 16, 98);
    px_set_color(0);
    px_fill_rect(321, 500, 16, 16);

    const int32_t a = account_index;
    const char* const labels[5] = {"Bankroll:", "Games:", "Action:", "Amount Won:", "Payback:"};
    const int32_t rows[5] = {30, 44, 58, 72, 84};
    const int32_t values[4] = {accounts.bankroll[a], accounts.games[a], accounts.action[a],
                               accounts.amount_won[a]};
    for (int32_t i = 0; i < 5; i++) print_left(labels[i], 340, rows[i]);
    char text[32];
    for (int32_t i = 0; i < 4; i++) {
        std::snprintf(text, sizeof text, "%d", values[i]);
        print_left(text, 430, rows[i]);
    }
    double payback = 0.0;
    if (accounts.action[a] > 0) {
        payback = static_cast<double>(accounts.amount_won[a]) / accounts.action[a] * 100.0;
    }
    std::snprintf(text, sizeof text, "%.2f%%", payback);
    print_left(text, 430, 84);

    show_screen(assets.screen_buffer);
    px_copy_rect(321, 500, 16, 98, 321, 98, assets.save_buffer, assets.screen_buffer);
    shell.play_mode = MODE_OVERLAY;
}
