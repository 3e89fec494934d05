#include "play/spin.h"

#include <cstdio>

#include "gfx/pixmotor.h"
#include "play/machine.h"
#include "play/payout.h"
#include "play/random.h"
#include "present/assets.h"
#include "present/attract.h"
#include "present/bankroll.h"
#include "platform/platform.h"
#include "shell/window.h"

namespace {

// Spin frames follow at about 60 a second on any hardware.
constexpr uint64_t SPIN_FRAME_US = 16667;

// Every meter is a black box with a white number centred on x 465 in marfont.
void show_meter(int32_t value, int32_t y1, int32_t y2, int32_t centre_y) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    px_buffer_select(assets.screen_buffer);
    px_font_select(assets.marfont_number);
    px_set_color(0);
    px_fill_rect(439, 491, y1, y2);
    px_set_color(255);
    print_centered(text, 465, centre_y);
}

// Copies the 122 rows of a reel's strip that its window shows into screen_buffer.
void copy_reel(int32_t r) {
    int32_t pos = machine.reel_pos[r];
    px_copy_rect(0, REEL_WIDTH - 1, pos, pos + REEL_WINDOW_HEIGHT - 1, reel_left[r], REEL_BOTTOM,
                 assets.reel_buffer[r], assets.screen_buffer);
}

void take_coins(int32_t coins) {
    accounts.bankroll[account_index] -= coins;
    show_bankroll_meter();
}

// The reels run their counts down and stop one after another on 40-row boundaries. Each
// reel's stop slows the others at once: step 2 after reel 1, step 1 after reel 2.
void run_reels() {
    int32_t count[REEL_COUNT];
    count[0] = random_next() % 31 + 60;
    count[1] = count[0] + random_next() % 31 + 60;
    count[2] = count[1] + random_next() % 31 + 60;

    int32_t step = 4;
    int32_t left = 105;
    uint64_t frame_time = plat_now_us();
    while (!machine.reel_stopped[2]) {
        int32_t frame_left = left;
        int32_t moved[REEL_COUNT] = {0, 0, 0};
        for (int32_t r = 0; r < REEL_COUNT; r++) {
            if (machine.reel_stopped[r]) continue;
            if (count[r] > 0) {
                count[r] -= 1;
            } else {
                machine.reel_stopping[r] = 1;
            }
            machine.reel_pos[r] -= step;
            if (machine.reel_pos[r] <= 0) machine.reel_pos[r] += REEL_WRAP;
            moved[r] = 1;
            if (machine.reel_stopping[r] && machine.reel_pos[r] % STOP_HEIGHT == 0) {
                machine.reel_stopped[r] = 1;
                if (machine.reel_stopped[0]) {
                    step = 2;
                    left = 205;
                }
                if (machine.reel_stopped[1]) {
                    step = 1;
                    left = 317;
                }
            }
        }
        for (int32_t r = 0; r < REEL_COUNT; r++) {
            if (moved[r]) copy_reel(r);
        }
        // Sleep to the frame's slot; after a stall the frames do not race to catch up.
        uint64_t now = plat_now_us();
        if (frame_time + 4 * SPIN_FRAME_US < now) frame_time = now;
        frame_time += SPIN_FRAME_US;
        plat_sleep_until_us(frame_time);
        px_paste(frame_left, 400, REEL_TOP, REEL_BOTTOM, frame_left, REEL_BOTTOM);
    }
}

}  // namespace

void show_paid_meter(int32_t value) { show_meter(value, 266, 282, 274); }
void show_bankroll_meter() { show_meter(accounts.bankroll[account_index], 309, 325, 317); }
void show_games_meter() { show_meter(accounts.games[account_index], 350, 366, 358); }
void show_bet_meter() { show_meter(machine.bet, 398, 414, 406); }

void enter_play() {
    px_set_cursor(shell.wait_cursor);
    px_buffer_select(assets.screen_buffer);
    px_clear();
    show_screen(assets.screen_buffer);
    px_show_pcx("slotvan1.pcx", PX_PCX_NO_FIT, assets.game_library);

    // The emblem: a stencil of the pixels of one colour, for the marquee's row of emblems.
    int32_t emblem_colour = px_get_pixel(386, 61);
    px_move(365, 69);
    px_set_color(emblem_colour);
    px_get_mono(attract.emblem_mask, 14, 38);

    // machine_buffer keeps the clean picture, pressed-button images included.
    px_copy_rect(0, 639, 0, 479, 0, 479, assets.screen_buffer, assets.machine_buffer);
    px_buffer_select(assets.machine_buffer);
    px_buffer_colors();
    px_buffer_select(assets.screen_buffer);

    px_set_color(0);
    px_fill_rect(40, 597, 24, 75);
    show_bet_meter();
    show_bankroll_meter();
    show_games_meter();
    show_paid_meter(0);
    build_reels();
    show_screen(assets.screen_buffer);
    px_set_cursor(shell.arrow_cursor);
    shell.arrow_cursor_shown = 1;
}

void build_reels() {
    for (int32_t r = 0; r < REEL_COUNT; r++) {
        px_buffer_select(assets.reel_buffer[r]);
        px_set_color(255);
        px_erase();
        // Entry i's 40-row slot is centred on row 20 + 40 i; a symbol of height h sits with
        // its bottom row h / 2 below that centre.
        for (int32_t i = 0; i < STRIP_LENGTH; i++) {
            int32_t s = reel_strip[r][i];
            if (s <= SYM_BLANK) continue;
            const SymbolRect& rect = symbol_rect[s];
            int32_t h = rect.y2 - rect.y1 + 1;
            px_copy_rect(rect.x1, rect.x2, rect.y1, rect.y2, 0, 20 + STOP_HEIGHT * i + h / 2,
                         assets.screen_buffer, assets.reel_buffer[r]);
        }
    }
    for (int32_t r = 0; r < REEL_COUNT; r++) {
        machine.reel_pos[r] = random_next() % 17 * STOP_HEIGHT;
        copy_reel(r);
    }
    px_buffer_select(assets.screen_buffer);
}

void play_key(uint32_t code) {
    clear_message_area();

    int32_t spin_due = 0;
    switch (code) {
    case 0x20:  // space
    case 0x26:  // up arrow
    case 0x31:  // 1
        machine.bet += 1;
        show_bet_meter();
        take_coins(1);
        spin_due = machine.bet >= 3;
        show_screen(assets.screen_buffer);
        break;
    case 0x32:  // 2: the coins already in go back, two are taken
    case 0x2D:  // Insert
    case 0x30:  // 0
    case 0x33:  // 3
    case 0x52: {  // R
        int32_t coins = code == 0x32 ? 2 : 3;
        accounts.bankroll[account_index] += machine.bet;
        machine.bet = coins;
        show_bet_meter();
        take_coins(coins);
        spin_due = 1;
        show_screen(assets.screen_buffer);
        break;
    }
    case 0x0D:  // Enter: one coin first when none is in
        if (machine.bet == 0) {
            machine.bet = 1;
            show_bet_meter();
            take_coins(1);
        }
        spin_due = 1;
        show_screen(assets.screen_buffer);
        break;
    default:
        break;
    }
    if (!spin_due) return;

    px_set_cursor(shell.arrow_cursor);
    px_buffer_select(assets.screen_buffer);
    accounts.games[account_index] += 1;
    accounts.action[account_index] += machine.bet;
    show_games_meter();
    show_screen(assets.screen_buffer);
    run_reels();

    for (int32_t r = 0; r < REEL_COUNT; r++) {
        machine.payline[r] = payline_symbol(r, machine.reel_pos[r]);
    }
    int32_t win = evaluate_win();
    pay_out(win);

    show_screen(assets.screen_buffer);
    for (int32_t r = 0; r < REEL_COUNT; r++) {
        machine.reel_stopping[r] = 0;
        machine.reel_stopped[r] = 0;
    }
    machine.bet = 0;
    // A killed game loses at most the spin in progress.
    save_bankroll();
}
