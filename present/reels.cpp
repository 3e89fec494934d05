#include "present/reels.h"

#include "gfx/pixmotor.h"
#include "platform/platform.h"
#include "play/layout.h"
#include "play/machine.h"
#include "play/random.h"
#include "play/spin.h"
#include "present/assets.h"
#include "present/attract.h"
#include "present/bankroll.h"
#include "present/meters.h"
#include "present/pacing.h"
#include "present/payout.h"
#include "present/ui.h"

namespace {

// Copies the 122 rows of a reel's strip that its window shows into screen_buffer.
void copy_reel(int32_t r) {
    int32_t pos = machine.reel_pos[r];
    px_copy_rect(0, REEL_WIDTH - 1, pos, pos + REEL_WINDOW_HEIGHT - 1, REEL_LEFT[r], REEL_BOTTOM,
                 assets.reel_buffer[r], assets.screen_buffer);
}

// The reels turn until reel 3 has stopped; each frame copies the reels that moved and pastes
// the part of the reel area that changed.
void run_reels() {
    SpinRun run = spin_begin();
    uint64_t frame_time = plat_now_us();
    while (!spin_done()) {
        int32_t moved[REEL_COUNT];
        int32_t left = spin_frame(&run, moved);
        for (int32_t r = 0; r < REEL_COUNT; r++) {
            if (moved[r]) copy_reel(r);
        }
        wait_frame_slot(&frame_time);
        // A game that is asked to end completes the spin unseen: its result was drawn when
        // it started.
        if (!plat_close_requested())
            px_paste(left, REEL_AREA_RIGHT, REEL_TOP, REEL_BOTTOM, left, REEL_BOTTOM);
    }
}

// What the bankroll file keeps of a spin under way, should the game end before it is over: the
// accounts before the spin while the reels turn, the finished spin with its payout from the
// moment they stop (the count-up and the jackpot show only show it). A spin is never kept
// with its coins taken and its result missing.
enum SpinStage : int32_t { NO_SPIN = 0, REELS_TURNING, RESULT_KEPT };
struct SpinGuard {
    SpinStage stage;
    AccountTable kept;  // the accounts to keep
    int32_t bet;        // the coins in, with those accounts
};
SpinGuard spin_guard = {};

// Writes a table as the bankroll file, the accounts in memory staying as they are.
void save_accounts(const AccountTable& table) {
    AccountTable now = accounts;
    accounts = table;
    save_bankroll();
    accounts = now;
}

// The reels have stopped on the payline: the spin's result, its win credited, is saved before
// anything of it is shown.
void keep_spin_result() {
    LinePay pay =
        line_pays(machine.payline[0], machine.payline[1], machine.payline[2], machine.bet);
    spin_guard = {RESULT_KEPT, accounts, 0};
    account_add(&spin_guard.kept.amount_won[account_index], pay.coins);
    account_add(&spin_guard.kept.bankroll[account_index], pay.coins);
    save_accounts(spin_guard.kept);
}

}  // namespace

void enter_play() {
    spin_guard = {};
    px_set_cursor(ui_cursors().wait);
    px_buffer_select(assets.screen_buffer);
    px_clear();
    show_screen(assets.screen_buffer);
    px_show_pcx("slotvan1.pcx", PX_PCX_NO_FIT, assets.game_library);

    // The emblem: a stencil of the pixels of one colour, for the marquee's row of emblems.
    int32_t emblem_colour = px_get_pixel(EMBLEM_PIXEL.x, EMBLEM_PIXEL.y);
    px_move(EMBLEM_CORNER.x, EMBLEM_CORNER.y);
    px_set_color(emblem_colour);
    px_get_mono(attract.emblem_mask, 14, 38);

    // machine_buffer keeps the clean picture, pressed-button images included.
    copy_area(SCREEN, assets.screen_buffer, assets.machine_buffer);
    px_buffer_select(assets.machine_buffer);
    px_buffer_colors();
    px_buffer_select(assets.screen_buffer);

    px_set_color(0);
    fill_area(MESSAGE_WINDOW);
    show_bet_meter();
    show_bankroll_meter();
    show_games_meter();
    show_paid_meter(0);
    build_reels();
    show_screen(assets.screen_buffer);
    px_set_cursor(ui_cursors().arrow);
    set_arrow_cursor_shown(1);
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
        machine.reel_pos[r] = random_next() % REEL_SETUP_STOPS * STOP_HEIGHT;
        copy_reel(r);
    }
    px_buffer_select(assets.screen_buffer);
}

void play_request(BetRequest request) {
    clear_message_area();
    const AccountTable before = accounts;
    const int32_t bet_before = machine.bet;
    BetAction action = place_bet(request);
    if (action == BET_NONE) return;
    show_bet_meter();
    show_bankroll_meter();
    show_screen(assets.screen_buffer);
    if (action != BET_SPIN) return;

    spin_guard = {REELS_TURNING, before, bet_before};
    px_set_cursor(ui_cursors().arrow);
    px_buffer_select(assets.screen_buffer);
    account_add(&accounts.games[account_index], 1);
    account_add(&accounts.action[account_index], machine.bet);
    show_games_meter();
    show_screen(assets.screen_buffer);
    run_reels();

    read_payline();
    keep_spin_result();
    int32_t win = evaluate_win();
    pay_out(win);

    show_screen(assets.screen_buffer);
    spin_finish();
    spin_guard = {};
    save_bankroll();
}

void settle_for_close() {
    if (spin_guard.stage != NO_SPIN) {
        accounts = spin_guard.kept;
        machine.bet = spin_guard.bet;
        spin_guard = {};
    }
    // Coins inserted and not spun are the player's again.
    account_add(&accounts.bankroll[account_index], machine.bet);
    machine.bet = 0;
}
