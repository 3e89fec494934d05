// The machine's four meters, drawn into screen_buffer only (show_screen makes them visible).
#pragma once

#include <cstdint>

// Coins paid by the last spin.
void show_paid_meter(int32_t value);
// The current account's bankroll and games.
void show_bankroll_meter();
void show_games_meter();
// The coins in for the coming spin.
void show_bet_meter();
