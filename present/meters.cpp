#include "present/meters.h"

#include <cstdio>
#include <cstring>

#include "gfx/pixmotor.h"
#include "play/layout.h"
#include "play/machine.h"
#include "present/assets.h"

namespace {

// Every meter is a black box with a white number centred in marfont.
void show_meter(const Meter& meter, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    px_buffer_select(assets.screen_buffer);
    px_font_select(assets.marfont_number);
    px_set_color(0);
    fill_area(meter.box);
    px_set_color(255);
    print_centered(text, meter.centre.x, meter.centre.y);
    // A number wider than the box (the extremes of a 32-bit count) is cut at its edges: the
    // picture beside the box comes back from the clean machine picture.
    int32_t width = px_text_width(text, static_cast<int32_t>(std::strlen(text)));
    const Rect& box = meter.box;
    if (width <= box.x2 - box.x1 + 1) return;
    int32_t left = meter.centre.x - width / 2 - 1;
    int32_t right = meter.centre.x + width / 2 + 1;
    copy_area({left, box.x1 - 1, box.y1, box.y2}, assets.machine_buffer, assets.screen_buffer);
    copy_area({box.x2 + 1, right, box.y1, box.y2}, assets.machine_buffer, assets.screen_buffer);
    px_buffer_select(assets.screen_buffer);
}

}  // namespace

void show_paid_meter(int32_t value) { show_meter(PAID_METER, value); }
void show_bankroll_meter() { show_meter(BANKROLL_METER, accounts.bankroll[account_index]); }
void show_games_meter() { show_meter(GAMES_METER, accounts.games[account_index]); }
void show_bet_meter() { show_meter(BET_METER, machine.bet); }
