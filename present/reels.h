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
// the request, and spins, evaluates and pays out when a spin is due.
void play_request(BetRequest request);
