// The payout count-up and the car jackpot show.
#pragma once

#include <cstdint>

// The win of the spin: the payline's coins, added to amount_won; when the car is won, the
// jackpot show runs first and the win is 0.
int32_t evaluate_win();
// Counts a win onto the paid and bankroll meters coin by coin, with coin sounds and 4-tick
// waits; a key or a click credits the rest at once.
void pay_out(int32_t win);
// The car: the jackpot music, and "car2.FLC" filling the window, looping from its second frame
// until a key or a click.
void jackpot_show();
