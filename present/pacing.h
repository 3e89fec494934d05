// Frame pacing: spin frames and animation frames without a delay of their own follow at about
// 60 a second on any hardware.
#pragma once

#include <cstdint>

// One frame at about 60 a second.
constexpr uint64_t FRAME_US = 16667;

// Sleeps to the next frame's slot after *next_frame (a time of plat_now_us, set from it before
// the first frame) and moves *next_frame on to it. After a stall of more than four frames the
// slots start again from now, so the frames do not race to catch up.
void wait_frame_slot(uint64_t* next_frame);
