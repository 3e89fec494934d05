// Attract mode: the marquee in the message window and the car animations.
#pragma once

#include <cstdint>

#include "gfx/pixmotor.h"

struct AttractState {
    int32_t idle_count;        // idle passes since the last play input, 0 to 41
    uint64_t next_marquee_us;  // when the next marquee step is due (steps are paced)
    int32_t marquee_pos;       // column of marquee_buffer shown at x 40; -1: start a new message
    int32_t marquee_end;       // position at which the current message has scrolled out
    int32_t last_message;      // index of the message started last
    char lucky_day_text[84];   // "<WEEKDAY> IS YOUR LUCKY DAY!"
    uint8_t emblem_mask[14 * 38];  // 112 x 38 one-bit mask taken from the machine picture
    FlicContext car_flic, car2_flic;
    uint8_t* car_data;   // the whole of "car.FLC"
    uint8_t* car2_data;  // the whole of "car2.FLC"
    int32_t car_size, car2_size;
};
extern AttractState attract;

// Start-up: the menu and marquee state, the lucky-day text, both animations in memory.
void prepare_attract();
// One idle pass of the main loop with the machine on screen: 41 passes of one tick each, then
// one marquee step per pass (paced to a steady scroll) until the message has scrolled through.
void attract_idle_pass();
// Starts a new message when marquee_pos is -1, then shows the strip at marquee_pos.
void marquee_step();
// Every play input: the marquee starts over and the idle count with it, and the message window
// is blanked (in the active buffer, and on the window wherever no overlay covers it).
void clear_message_area();
// Plays "car.FLC" once in the car area.
void show_car();
// Frees car_data, then car2_data.
void free_animations();
// Frees the animations and forgets the marquee, as a fresh program has them.
void attract_reset();
