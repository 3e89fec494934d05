// The spin of the three reels as the rules have it: the counts drawn at the start, the steps,
// the stops on symbol boundaries, the wrap and the payline. Nothing is drawn here; the
// presentation shows each frame (present/reels.cpp), and tools can play spins without it.
#pragma once

#include <cstdint>

#include "play/machine.h"

struct SpinRun {
    int32_t count[REEL_COUNT];  // frames each reel still runs before it may stop
    int32_t step;               // rows every moving reel moves per frame: 4, then 2, then 1
    int32_t left;               // left column of the screen area that changes: 105, 205, 317
};

// Each of a spin's three draws is a random number modulo SPIN_DRAW_RANGE; reel 1 runs its
// draw + SPIN_MIN_FRAMES frames before it may stop, and each later reel its own draw +
// SPIN_MIN_FRAMES frames more than the reel before it.
constexpr int32_t SPIN_DRAW_RANGE = 31;
constexpr int32_t SPIN_MIN_FRAMES = 60;
// When play begins each reel stands on one of the first REEL_SETUP_STOPS stops of its strip,
// at random.
constexpr int32_t REEL_SETUP_STOPS = 17;

// Starts a spin from the reels' current positions with three random draws.
SpinRun spin_begin();
// The same with the draws given (each 0 to SPIN_DRAW_RANGE - 1), for tools that look at every
// possible spin.
SpinRun spin_from_draws(const int32_t draws[REEL_COUNT]);
// One frame: every reel still moving counts down (or starts stopping), moves up its strip by
// the step, wraps below row 1, and stops once stopping on a 40-row boundary; the first stop
// slows the others to step 2, the second to step 1. moved[r] tells which reels moved in this
// frame (a reel that just stopped included). Returns the left column the frame's changes
// start at (the value before this frame's stops); the spin is over when reel 3 has stopped.
int32_t spin_frame(SpinRun* run, int32_t moved[REEL_COUNT]);
// 1 once every reel has stopped.
int32_t spin_done();
// Reads the symbols on the payline into machine.payline.
void read_payline();
// After the payout: the stop flags are cleared and the bet is 0 again.
void spin_finish();
