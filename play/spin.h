// Setting the machine up, taking coins, spinning the reels and reading the payline.
#pragma once

#include <cstdint>

void enter_play();
void build_reels();
void play_key(uint32_t code);

// The four meters, drawn into screen_buffer only.
void show_paid_meter(int32_t value);
void show_bankroll_meter();
void show_games_meter();
void show_bet_meter();
