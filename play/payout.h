// Win evaluation, the coin-by-coin payout and the car jackpot show.
#pragma once

#include <cstdint>

// The win for the current payline and bet, added to amount_won; runs the jackpot show when
// the car is won.
int32_t evaluate_win();
void pay_out(int32_t win);
