// Attract mode: the marquee in the message window and the car animations.
#pragma once

#include <cstdint>

#include "gfx/pixmotor.h"

struct AttractState {
    int32_t marquee_pos;        // column of marquee_buffer shown at x 40; -1: start a new message
    int32_t marquee_end;        // position at which the current message has scrolled out
    int32_t last_message;       // index of the message started last
    char lucky_day_text[84];    // "<WEEKDAY> IS YOUR LUCKY DAY!"
    uint8_t emblem_mask[14 * 38];  // 112 x 38 one-bit mask taken from the machine picture
    FlicContext car_flic, car2_flic;
    uint8_t* car_data;          // the whole of "car.FLC"
    uint8_t* car2_data;         // the whole of "car2.FLC"
    int32_t car_size, car2_size;
};
extern AttractState attract;

void prepare_attract();
void marquee_step();
void show_car();
// Frees car_data, then car2_data.
void free_animations();
