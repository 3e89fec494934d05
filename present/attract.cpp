#include "present/attract.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "play/layout.h"
#include "play/random.h"
#include "present/assets.h"
#include "present/pacing.h"
#include "present/ui.h"

AttractState attract = {};

namespace {

const char* const weekday_names[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                      "THURSDAY", "FRIDAY", "SATURDAY"};

constexpr int32_t MESSAGE_COUNT = 9;
constexpr int32_t EMBLEM_MESSAGE = 0;
constexpr int32_t LUCKY_DAY_MESSAGE = 8;
const char* const marquee_texts[MESSAGE_COUNT] = {
    nullptr,  // the row of emblems
    "WIN A CAR!",
    "STEP RIGHT UP AND TRY YOUR LUCK!",
    "DON'T WALK AWAY!",
    "PRESS THE SPACE BAR TO INSERT COINS",
    "SEVEN IS YOUR LUCKY NUMBER!",
    "I'M LOOSE AS A GOOSE!",
    "PLAY VANTOREL AND WIN!",
    nullptr,  // lucky_day_text
};

// About 120 marquee pixels a second, whatever the hardware.
constexpr uint64_t MARQUEE_STEP_US = 8333;
// Idle passes of one tick each before the marquee starts.
constexpr int32_t IDLE_PASSES = 41;

// The longest wait after a frame: one second of clock ticks.
constexpr uint16_t MAX_FRAME_TICKS = 18;
// The car drive does not look at input, so it is cut off after this long whatever the file.
constexpr uint64_t MAX_CAR_DRIVE_US = 30000000;

// Reads an animation's header into its context and the whole file into a block of its exact
// size. An animation that cannot be opened or read stays absent (null data), and is then
// simply not played.
void load_animation(const char* name, FlicContext* context, uint8_t** data, int32_t* size) {
    *context = {};
    *data = nullptr;
    *size = 0;
    if (px_flic_open(name, context) != 0) return;
    px_flic_close(context);
    // A replaced file may ask for up to an hour per frame, during which nothing answers; no
    // frame of the game's animations waits longer than a second.
    if (context->ticks > MAX_FRAME_TICKS) context->ticks = MAX_FRAME_TICKS;

    PlatFile file = plat_file_open(name);
    if (file == 0) return;
    int64_t length = plat_file_seek(file, 0, 2);
    if (length <= 0 || length > INT32_MAX || plat_file_seek(file, 0, 0) != 0) {
        plat_file_close(file);
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(plat_mem_alloc(static_cast<size_t>(length)));
    uint32_t got = 0;
    bool read = block != nullptr &&
                plat_file_read(file, block, static_cast<uint32_t>(length), &got) != 0 &&
                got == static_cast<uint32_t>(length);
    plat_file_close(file);
    if (!read) {
        plat_mem_free(block);
        return;
    }
    *data = block;
    *size = static_cast<int32_t>(length);
}

// Draws message `choice` into marquee_buffer and sets where its run ends.
void draw_message(int32_t choice) {
    px_buffer_select(assets.marquee_buffer);
    px_set_color(0);
    px_erase();
    px_move(MARQUEE_START, 25);
    px_set_color(255);
    px_set_text_mode(-1, 0);
    px_set_spacing(6);
    if (choice == EMBLEM_MESSAGE) {
        // Seven emblems, 160 columns apart; the run ends just right of the seventh.
        px_set_color(255);
        for (int32_t x = 560; x < 1580; x += 160) {
            px_move(x, 46);
            px_put_mono(attract.emblem_mask, 14, 38);
        }
        attract.marquee_end = 1632;
    } else {
        const char* text =
            choice == LUCKY_DAY_MESSAGE ? attract.lucky_day_text : marquee_texts[choice];
        int32_t n = static_cast<int32_t>(std::strlen(text));
        // One print per character, so each is centred on its own and takes its own colour.
        for (int32_t i = 0; i < n; i++) {
            px_set_color(249 + i % 4);
            px_print(text + i, 1);
        }
        attract.marquee_end = px_text_width(text, n) + MARQUEE_START;
    }
    px_buffer_select(assets.screen_buffer);
}

}  // namespace

void prepare_attract() {
    set_menu_bar_shown(0);
    attract.marquee_pos = -1;

    // One thread: the standard library's shared result of localtime is safe here.
    std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    int32_t weekday = local ? local->tm_wday : 0;
    if (weekday < 0 || weekday > 6) weekday = 0;
    std::snprintf(attract.lucky_day_text, sizeof attract.lucky_day_text, "%s IS YOUR LUCKY DAY!",
                  weekday_names[weekday]);

    load_animation("car.FLC", &attract.car_flic, &attract.car_data, &attract.car_size);
    load_animation("car2.FLC", &attract.car2_flic, &attract.car2_data, &attract.car2_size);
}

void marquee_step() {
    if (attract.marquee_pos == -1) {
        px_font_select(assets.dotfont_number);
        int32_t choice = random_next() % MESSAGE_COUNT;
        // A redraw takes one of the first eight, so the lucky day never comes twice in a row.
        while (choice == attract.last_message) choice = random_next() % (MESSAGE_COUNT - 1);
        attract.last_message = choice;
        px_buffer_select(assets.screen_buffer);
        px_set_color(0);
        fill_area(MESSAGE_WINDOW);
        draw_message(choice);
    }

    // Columns left of the strip (position -1) count as blank, and so do columns past its end.
    const Rect& rows = MARQUEE_ROWS;
    int32_t first = attract.marquee_pos < 0 ? 0 : attract.marquee_pos;
    int32_t last = attract.marquee_pos + MARQUEE_START;
    if (last > MARQUEE_LAST_COLUMN) last = MARQUEE_LAST_COLUMN;
    int32_t dest_x = rows.x1 + (first - attract.marquee_pos);
    px_buffer_select(assets.screen_buffer);
    if (first <= last) {
        px_copy_rect(first, last, 0, rows.height() - 1, dest_x, rows.y2, assets.marquee_buffer,
                     assets.screen_buffer);
        dest_x += last - first + 1;
    }
    if (dest_x <= rows.x2) {
        px_set_color(0);
        px_fill_rect(dest_x, rows.x2, rows.y1, rows.y2);
    }
    paste_area(MESSAGE_WINDOW);
}

void attract_idle_pass() {
    if (attract.idle_count < IDLE_PASSES) {
        px_wait_ticks(1);
        attract.idle_count += 1;
        return;
    }
    // Pace the steps to a steady scroll; after a pause the first step goes at once.
    uint64_t now = plat_now_us();
    if (attract.next_marquee_us + 4 * MARQUEE_STEP_US < now) attract.next_marquee_us = now;
    plat_sleep_until_us(attract.next_marquee_us);
    attract.next_marquee_us += MARQUEE_STEP_US;
    marquee_step();
    attract.marquee_pos += 1;
    if (attract.marquee_pos >= attract.marquee_end) clear_message_area();
}

void clear_message_area() {
    attract.marquee_pos = -1;
    attract.idle_count = 0;
    px_set_color(0);
    fill_area(MESSAGE_WINDOW);
    // An overlay box over the message window stays whole: only what it leaves uncovered goes
    // to the window now, the rest when the overlay is taken down.
    Rect uncovered[2];
    int32_t parts = message_window_uncovered(uncovered);
    for (int32_t i = 0; i < parts; i++) paste_area(uncovered[i]);
}

void show_car() {
    if (!attract.car_data) return;
    px_flic_buffer(attract.car_data, attract.car_size);
    copy_area(CAR_AREA, assets.screen_buffer, assets.machine_buffer);
    px_buffer_select(assets.machine_buffer);
    px_move(CAR_AREA.x1, CAR_AREA.y1);
    uint64_t next_frame = plat_now_us();
    uint64_t deadline = next_frame + MAX_CAR_DRIVE_US;
    // One pass through the animation, cut off if a replaced file runs on for too long.
    for (;;) {
        int32_t played =
            px_flic_play(&attract.car_flic, 1, PX_FLIC_FROM_MEMORY | PX_FLIC_AT_POSITION);
        if (attract.car_flic.ticks == 0) wait_frame_slot(&next_frame);
        paste_area(CAR_AREA);
        if (played == 0 || plat_now_us() > deadline || plat_close_requested()) break;
    }
    px_flic_skip(&attract.car_flic, -1);
    px_flic_buffer(attract.car_data, 0);
    px_buffer_select(assets.screen_buffer);
    paste_area(CAR_AREA);
}

void free_animations() {
    if (attract.car_data) plat_mem_free(attract.car_data);
    if (attract.car2_data) plat_mem_free(attract.car2_data);
    attract.car_data = nullptr;
    attract.car2_data = nullptr;
    attract.car_size = 0;
    attract.car2_size = 0;
}

void attract_reset() {
    free_animations();
    attract = {};
}
