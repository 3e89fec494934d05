// The machine on screen: setting it up when play begins, and the bet and spin cycle as the
// player sees it (coins on the meters, the reels turning, the payout).
#pragma once

#include <cstdint>

#include "play/machine.h"

// Draws the machine picture, keeps its clean copy and the emblem, and sets the reels up.
void enter_play();
// Builds the three reel strips into their buffers and gives each reel a random position.
void build_reels();
// One play input (from a key or a machine button): blanks the message window, takes coins for
// the request, and spins, evaluates and pays out when a spin is due. The spin's result is saved
// when the reels stop, before the count-up, and again at its end.
void play_request(BetRequest request);
// At the close, before the last save: the accounts become the ones to keep. A spin still under
// way (the page went away in the middle of it) is undone while its reels turn and kept whole
// with its payout once they have stopped; coins inserted and not spun go back to the bankroll.
void settle_for_close();
