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

// Starts a spin from the reels' current positions: three random draws give the counts
// (reel 1 runs 60 to 90 frames before it may stop, reels 2 and 3 at least 60 more each).
SpinRun spin_begin();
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
