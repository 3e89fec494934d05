#include "present/payout.h"

#include "gfx/pixmotor.h"
#include "platform/platform.h"
#include "play/machine.h"
#include "present/assets.h"
#include "present/attract.h"
#include "present/meters.h"
#include "present/pacing.h"
#include "present/sound.h"
#include "present/ui.h"

// Without the animation in memory there is nothing to show.
void jackpot_show() {
    if (music_on()) switch_music("happyfm.mid");
    // A key or click made during the spin does not end the show at once.
    input_waiting();
    if (!attract.car2_data) {
        switch_music("chachafm.mid");
        return;
    }
    px_flic_buffer(attract.car2_data, attract.car2_size);
    px_buffer_select(assets.save_buffer);
    px_flic_skip(&attract.car2_flic, -1);

    uint64_t next_frame = plat_now_us();
    int32_t stopped = 0;
    while (!stopped) {
        for (;;) {
            int32_t frames = px_flic_play(&attract.car2_flic, 1, PX_FLIC_FROM_MEMORY);
            // An animation without its own delay, or one whose data play nothing, is paced
            // here so that the show never turns into a busy loop.
            if (attract.car2_flic.ticks == 0 || frames == 0) wait_frame_slot(&next_frame);
            show_screen(assets.save_buffer);
            if (input_waiting()) {
                stopped = 1;
                break;
            }
            if (frames == 0) break;
        }
        px_flic_skip(&attract.car2_flic, -1);
        px_flic_skip(&attract.car2_flic, 1);
    }
    px_flic_buffer(attract.car2_data, 0);
    px_buffer_select(assets.screen_buffer);
    switch_music("chachafm.mid");
}

int32_t evaluate_win() {
    LinePay pay = award_payline();
    if (pay.car) jackpot_show();
    return pay.coins;
}

void pay_out(int32_t win) {
    if (win == 0) {
        show_paid_meter(0);
        return;
    }
    for (int32_t i = 1; i <= win; i++) {
        if (input_waiting()) {
            // Cut short: every coin not yet counted is credited at once.
            account_add(&accounts.bankroll[account_index], win - i + 1);
            show_paid_meter(win);
            show_bankroll_meter();
            show_screen(assets.screen_buffer);
            return;
        }
        if (sound_on()) play_coin_sound();
        px_wait_ticks(4);
        show_paid_meter(i);
        account_add(&accounts.bankroll[account_index], 1);
        show_bankroll_meter();
        show_screen(assets.screen_buffer);
    }
}
