// The menu bar and the about, help and bankroll overlays.
#pragma once

void draw_menu_bar();
void show_about();
void show_help();
void show_bankroll();
