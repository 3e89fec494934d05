#include "present/meters.h"

#include <cstdio>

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
}

}  // namespace

void show_paid_meter(int32_t value) { show_meter(PAID_METER, value); }
void show_bankroll_meter() { show_meter(BANKROLL_METER, accounts.bankroll[account_index]); }
void show_games_meter() { show_meter(GAMES_METER, accounts.games[account_index]); }
void show_bet_meter() { show_meter(BET_METER, machine.bet); }
