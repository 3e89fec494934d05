/*
 * Paces frames against a deadline the caller keeps.
 */
#include "present/pacing.h"

#include "platform/platform.h"

void wait_frame_slot(uint64_t* next_frame) {
    uint64_t now = plat_now_us();
    // Written as a sum because now - *next_frame would wrap while the slot is still ahead.
    if (*next_frame + 4 * FRAME_US < now) *next_frame = now;
    *next_frame += FRAME_US;
    plat_sleep_until_us(*next_frame);
}
