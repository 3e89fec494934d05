// The menu bar and the about, help and bankroll overlays.
#pragma once

// Draws the menu bar into screen_buffer (the strip under it kept in machine_buffer) and shows
// the screen; callers mark it shown.
void draw_menu_bar();
// Draws the menu bar and marks it shown, unless it is shown already.
void ensure_menu_bar();
// M key / MUSIC item: shows the bar, flips the music switch's highlight and the music itself,
// and shows the screen.
void toggle_music();
// S key / SOUND item: shows the bar, flips sound_on and its highlight and repaints the window.
void toggle_sound();
void show_about();
void show_help();
void show_bankroll();
