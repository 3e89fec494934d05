// Coins, spins, the payout count-up, the car jackpot and the machine's hot-spots.
#include <algorithm>
#include <climits>

#include "present/attract.h"
#include "present/meters.h"
#include "present/payout.h"
#include "present/reels.h"
#include "present/sound.h"
#include "shell/input.h"
#include "tests/game/game_test.h"

namespace {

// The reel-area pastes (122 rows at y 335) recorded from index `from` on.
std::vector<HeadlessPaste> reel_pastes(size_t from) {
    std::vector<HeadlessPaste> found;
    const std::vector<HeadlessPaste>& all = headless_pastes();
    for (size_t i = from; i < all.size(); i++) {
        if (all[i].height == 122 && all[i].dest_y == 335) found.push_back(all[i]);
    }
    return found;
}

// What a reel window on the window shows at the payline row: the symbol's core colour, or
// 255 for a blank stop.
uint8_t expected_payline_colour(int32_t symbol) {
    return symbol == SYM_BLANK ? 255 : fixture_symbol_color(symbol);
}

bool message_window_has_ink() {
    for (int32_t y = 24; y <= 75; y++) {
        for (int32_t x = 40; x <= 597; x++) {
            if (screen_pixel(x, y) != 0) return true;
        }
    }
    return false;
}

}  // namespace

TEST_F(GameTest, EnterWithNoCoinSpinsOneCoin) {
    start_playing();
    key_down(VK_RETURN);
    EXPECT_EQ(accounts.games[0], 1);
    EXPECT_EQ(accounts.action[0], 1);
    EXPECT_EQ(machine.bet, 0);
    EXPECT_EQ(account_balance(), 100);
    EXPECT_TRUE(bankroll_meter_shows(accounts.bankroll[0]));
    EXPECT_TRUE(games_meter_shows(1));
}

TEST_F(GameTest, EveryCoinAndSpinKeyWithOneCoinIn) {
    struct Case {
        uint32_t code;
        int32_t bet_after;  // 0: the key spun
        int32_t games;
        int32_t action;  // coins wagered by the spin
    };
    const Case cases[] = {
        {VK_SPACE, 2, 0, 0},  {VK_UP, 2, 0, 0}, {'1', 2, 0, 0},
        {'2', 0, 1, 2},       {'3', 0, 1, 3},   {'0', 0, 1, 3},
        {VK_INSERT, 0, 1, 3}, {'R', 0, 1, 3},   {VK_RETURN, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        start_playing();
        int32_t games = accounts.games[0], action = accounts.action[0];
        int32_t bankroll = accounts.bankroll[0];
        key_down('1');
        key_down(c.code);
        EXPECT_EQ(machine.bet, c.bet_after);
        EXPECT_EQ(accounts.games[0] - games, c.games);
        EXPECT_EQ(accounts.action[0] - action, c.action);
        if (c.games == 0) {
            EXPECT_EQ(accounts.bankroll[0], bankroll - 2);
        }
    }
}

TEST_F(GameTest, CoinsGoInOneAtATimeAndTwoReplacesThem) {
    start_playing();
    key_down('1');
    EXPECT_EQ(machine.bet, 1);
    EXPECT_EQ(accounts.bankroll[0], 99);
    EXPECT_TRUE(bet_meter_shows(1));
    EXPECT_TRUE(bankroll_meter_shows(99));
    key_down('2');  // the coin in goes back, two are taken, the reels spin
    EXPECT_EQ(accounts.action[0], 2);
    EXPECT_EQ(accounts.bankroll[0] - accounts.amount_won[0], 98);
    EXPECT_EQ(machine.bet, 0);

    // Space three times: coins 1, 2 and 3, the third spins.
    int32_t start = accounts.bankroll[0];
    key_down(VK_SPACE);
    EXPECT_TRUE(bet_meter_shows(1));
    EXPECT_TRUE(bankroll_meter_shows(start - 1));
    key_down(VK_UP);
    EXPECT_TRUE(bet_meter_shows(2));
    EXPECT_TRUE(bankroll_meter_shows(start - 2));
    EXPECT_EQ(accounts.games[0], 1);
    key_down(VK_SPACE);
    EXPECT_EQ(accounts.games[0], 2);
    EXPECT_EQ(accounts.action[0], 5);
    EXPECT_EQ(account_balance(), 100);
}

TEST_F(GameTest, KeysWithoutPlayActionOnlyBlankTheMessageWindow) {
    start_playing();
    for (uint32_t code : {0x60u, 0x69u, 0x70u, 0x73u, 'Z' + 0u}) {
        // A message in mid-run on the window.
        attract.marquee_pos = -1;
        marquee_step();
        attract.marquee_pos = 600;
        marquee_step();
        attract.idle_count = 41;
        ASSERT_TRUE(message_window_has_ink()) << code;
        key_down(code);
        EXPECT_EQ(attract.marquee_pos, -1) << code;
        EXPECT_EQ(attract.idle_count, 0) << code;
        EXPECT_FALSE(message_window_has_ink()) << code;
    }
    EXPECT_EQ(accounts.bankroll[0], 100);
    EXPECT_EQ(accounts.games[0], 0);
    EXPECT_TRUE(headless_sounds().empty());
}

TEST_F(GameTest, ThreeCoinsFromAnEmptyBankrollShowMinusThree) {
    // This seed's three-coin spin wins nothing, so the meter still shows the spin's value.
    start_playing(fixture_config(4660));
    accounts.bankroll[0] = 0;
    key_down('R');
    ASSERT_EQ(accounts.amount_won[0], 0);
    EXPECT_EQ(accounts.bankroll[0], -3);
    EXPECT_TRUE(bankroll_meter_shows(-3));
    EXPECT_EQ(accounts.action[0], 3);
}

TEST_F(GameTest, AccountsStopAtTheLimitsOfTheirRange) {
    // A bankroll file may hold any values that pass its checksum; the next spin and payout
    // must neither wrap nor overflow.
    struct Case {
        int32_t bankroll, games, action, amount_won;
    };
    for (const Case& c : {Case{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX},
                          Case{INT32_MAX, INT32_MAX - 1, INT32_MAX - 2, 0}}) {
        start_playing();
        accounts.bankroll[0] = c.bankroll;
        accounts.games[0] = c.games;
        accounts.action[0] = c.action;
        accounts.amount_won[0] = c.amount_won;
        key_down('3');
        EXPECT_EQ(accounts.games[0], c.games == INT32_MAX ? INT32_MAX : c.games + 1);
        EXPECT_EQ(accounts.action[0], INT32_MAX);
        EXPECT_GE(accounts.amount_won[0], c.amount_won);
        if (c.bankroll == INT32_MIN) {
            EXPECT_GE(accounts.bankroll[0], INT32_MIN);
            EXPECT_LE(accounts.bankroll[0], INT32_MIN + 300);
        } else {
            // Three coins out, then whatever the spin paid back in, capped at the top.
            EXPECT_LE(accounts.bankroll[0], INT32_MAX);
            EXPECT_GE(accounts.bankroll[0], INT32_MAX - 3);
        }
        EXPECT_EQ(machine.bet, 0);
    }
}

TEST_F(GameTest, ReelsStopInOrderOnStopBoundaries) {
    start_playing();
    // The strips in the reel buffers: the symbols at their slots.
    for (int32_t r = 0; r < REEL_COUNT; r++) {
        for (int32_t i = 0; i < STRIP_LENGTH; i++) {
            EXPECT_EQ(buffer_pixel(assets.reel_buffer[r], 20, 20 + 40 * i),
                      expected_payline_colour(reel_strip[r][i]))
                << r << " " << i;
        }
    }
    for (int32_t spin = 0; spin < 25; spin++) {
        SCOPED_TRACE(spin);
        size_t from = headless_pastes().size();
        key_down(spin % 3 == 0 ? uint32_t{'3'} : uint32_t{VK_RETURN});

        // Frames: reel 1's stop narrows the paste to x 205, reel 2's to x 317.
        std::vector<HeadlessPaste> frames = reel_pastes(from);
        EXPECT_GE(frames.size(), 192u);
        EXPECT_LE(frames.size(), 302u);
        std::vector<int32_t> lefts;
        for (const HeadlessPaste& p : frames) {
            if (lefts.empty() || lefts.back() != p.dest_x) lefts.push_back(p.dest_x);
            EXPECT_EQ(p.dest_x + p.width - 1, 400);
        }
        EXPECT_EQ(lefts, (std::vector<int32_t>{105, 205, 317}));
        // About 60 frames a second.
        double seconds = (frames.back().time_us - frames.front().time_us) / 1e6;
        EXPECT_NEAR((frames.size() - 1) / seconds, 60.0, 2.0);

        for (int32_t r = 0; r < REEL_COUNT; r++) {
            int32_t pos = machine.reel_pos[r];
            EXPECT_EQ(pos % 40, 0);
            EXPECT_GE(pos, 40);
            EXPECT_LE(pos, 800);
            EXPECT_EQ(machine.payline[r], reel_strip[r][(pos + 60) / 40]);
            EXPECT_EQ(screen_pixel(REEL_LEFT[r] + 20, 395),
                      expected_payline_colour(machine.payline[r]));
            EXPECT_TRUE(window_matches_buffer(assets.screen_buffer, REEL_LEFT[r], REEL_LEFT[r] + 55,
                                              335, 456));
            EXPECT_EQ(machine.reel_stopped[r], 0);
            EXPECT_EQ(machine.reel_stopping[r], 0);
        }
        EXPECT_EQ(machine.bet, 0);
        EXPECT_EQ(account_balance(), 100);
        EXPECT_TRUE(bankroll_meter_shows(accounts.bankroll[0]));
    }
    EXPECT_EQ(accounts.games[0], 25);
}

TEST_F(GameTest, PayoutCountsCoinByCoin) {
    start_playing();
    machine.payline[0] = machine.payline[1] = machine.payline[2] = SYM_LOW_3;
    machine.bet = 1;
    int32_t win = evaluate_win();
    EXPECT_EQ(win, 60);
    EXPECT_EQ(accounts.amount_won[0], 60);

    int32_t before = accounts.bankroll[0];
    uint64_t start = headless_now_us();
    pay_out(win);
    EXPECT_EQ(accounts.bankroll[0], before + 60);
    EXPECT_TRUE(paid_meter_shows(60));
    EXPECT_TRUE(bankroll_meter_shows(before + 60));
    // 4 ticks a coin, and about five coins in six with a coin sound.
    EXPECT_GE(headless_now_us() - start, ticks_us(4 * 60 - 1));
    std::vector<std::string> sounds = sounds_played();
    EXPECT_GE(sounds.size(), 40u);
    EXPECT_LT(sounds.size(), 60u);
    for (const std::string& s : sounds) EXPECT_EQ(s.compare(0, 5, "coins"), 0) << s;
}

TEST_F(GameTest, KeyCutsThePayoutShortAndCreditsTheRest) {
    start_playing();
    int32_t before = accounts.bankroll[0];
    uint64_t start = headless_now_us();
    headless_key_at(start + ticks_us(4 * 10 + 2), 'X');
    pay_out(60);
    EXPECT_EQ(accounts.bankroll[0], before + 60);
    EXPECT_TRUE(paid_meter_shows(60));
    EXPECT_TRUE(bankroll_meter_shows(before + 60));
    uint64_t elapsed = headless_now_us() - start;
    EXPECT_GE(elapsed, ticks_us(4 * 10));
    EXPECT_LT(elapsed, ticks_us(4 * 12));
    EXPECT_LE(sounds_played().size(), 11u);
    // The key was consumed: nothing of it is left for the main loop.
    PlatMessage message = {};
    while (plat_peek_message(&message) && message.message != WM_PAINT) {
        EXPECT_NE(message.message, static_cast<uint32_t>(WM_KEYDOWN));
    }
}

// The close is kept and comes first: a coin key queued behind it is never played.
TEST_F(GameTest, CloseRequestEndsThePayoutAndIsKeptForTheMainLoop) {
    start_playing();
    int32_t before = accounts.bankroll[0];
    int32_t games = accounts.games[0];
    plat_post_message(shell.game_window, WM_CLOSE, 0, 0);
    plat_post_message(shell.game_window, WM_KEYDOWN, '3', 1);
    pay_out(40);
    EXPECT_EQ(accounts.bankroll[0], before + 40);
    EXPECT_TRUE(headless_sounds().empty());
    EXPECT_EQ(finish_session(), 0);
    EXPECT_EQ(shell.shut_down_done, 1);
    EXPECT_EQ(accounts.games[0], games);
    EXPECT_EQ(accounts.bankroll[0], before + 40);
}

TEST_F(GameTest, CarJackpotLoopsUntilInputAndPaysNothing) {
    start_playing();
    machine.payline[0] = machine.payline[1] = machine.payline[2] = SYM_JACKPOT;
    machine.bet = 2;
    EXPECT_EQ(evaluate_win(), 500);
    EXPECT_EQ(accounts.amount_won[0], 500);

    accounts.amount_won[0] = 0;
    machine.bet = 3;
    uint64_t start = headless_now_us();
    // A key made during the spin is eaten; the one ten seconds later ends the show.
    plat_post_message(shell.game_window, WM_KEYDOWN, 'Y', 0);
    headless_key_at(start + 10000000, 'Z');
    size_t from = headless_pastes().size();
    EXPECT_EQ(evaluate_win(), 0);
    EXPECT_EQ(accounts.amount_won[0], 0);
    EXPECT_GE(headless_now_us(), start + 10000000);

    size_t frames = 0;
    for (size_t i = from; i < headless_pastes().size(); i++) {
        frames += headless_pastes()[i].width == 640 && headless_pastes()[i].height == 480;
    }
    // Ten seconds at 2 ticks a frame: the animation looped many times.
    EXPECT_GE(frames, 80u);
    std::vector<std::string> opened;
    for (const HeadlessMci& m : headless_mci()) {
        if (m.command == "open") opened.push_back(m.element);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"chachafm.mid", "happyfm.mid", "chachafm.mid"}));
    EXPECT_EQ(buffer_pixel(assets.screen_buffer, 10, 300), FIXTURE_MACHINE_BACKGROUND);
}

TEST_F(GameTest, HotSpotsPressButtonsAndSoundClicks) {
    struct Case {
        int32_t x, y;
        std::vector<std::string> first_sounds;
        int32_t pressed;  // button index whose pressed image shows, or -1
    };
    const Case cases[] = {
        {530, 230, {"insert.wav"}, 0},
        {597, 327, {"insert.wav"}, 1},
        {560, 392, {"insert.wav"}, 2},
        {525, 422, {"click1.wav", "insert.wav"}, 3},
        {500, 150, {"click1.wav"}, -1},  // car
        {50, 5, {"click1.wav"}, -1},     // ABOUT
        {480, 0, {"click1.wav"}, -1},    // HELP
        {10, 300, {}, -1},               // nothing there
    };
    const int32_t button_top[4] = {227, 292, 357, 422};
    const int32_t pressed_left[4] = {40, 114, 188, 262};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        start_playing();
        // Each spin is saved, so a new session starts from the last one's accounts.
        const int32_t games = accounts.games[0];
        const int64_t balance = account_balance();
        size_t from = headless_pastes().size();
        click_hot_spot(c.x, c.y);
        std::vector<std::string> sounds = sounds_played();
        sounds.resize(std::min(sounds.size(), c.first_sounds.size()));
        EXPECT_EQ(sounds, c.first_sounds);
        if (c.first_sounds.empty()) {
            EXPECT_EQ(headless_pastes().size(), from);
        }
        if (c.pressed < 0) continue;
        // The pressed image covers the button for 3 ticks, then the button comes back.
        const std::vector<HeadlessPaste>& all = headless_pastes();
        ASSERT_GE(all.size(), from + 3);
        const HeadlessPaste& message = all[from];
        const HeadlessPaste& pressed = all[from + 1];
        const HeadlessPaste& released = all[from + 2];
        EXPECT_EQ(message.width, 558);
        EXPECT_EQ(pressed.dest_x, 525);
        EXPECT_EQ(pressed.dest_y, button_top[c.pressed]);
        EXPECT_EQ(pressed.width, 73);
        EXPECT_EQ(pressed.height, 36);
        EXPECT_EQ(pressed.src_x, pressed_left[c.pressed]);
        EXPECT_EQ(pressed.src_y, 480 - 1 - 75);
        EXPECT_EQ(released.dest_x, 525);
        EXPECT_EQ(released.src_x, 525);
        EXPECT_EQ(released.dest_y, button_top[c.pressed]);
        EXPECT_GE(released.time_us - pressed.time_us, ticks_us(2));
        EXPECT_LE(released.time_us - pressed.time_us, ticks_us(3) + 1);
        EXPECT_EQ(accounts.games[0], games + (c.pressed == 0 ? 0 : 1));
        EXPECT_EQ(account_balance(), balance);
    }
}

TEST_F(GameTest, RightClickInPlaySpinsOneCoin) {
    start_playing();
    right_click();
    EXPECT_EQ(accounts.games[0], 1);
    EXPECT_EQ(accounts.action[0], 1);
    EXPECT_TRUE(headless_sounds().empty() || sounds_played()[0].compare(0, 5, "coins") == 0);
}

TEST_F(GameTest, MenuClicksWorkWithOrWithoutTheBar) {
    for (int32_t bar_first : {0, 1}) {
        SCOPED_TRACE(bar_first);
        start_playing();
        if (bar_first) track_mouse(150, 5);
        ASSERT_EQ(menu_bar_shown(), bar_first);
        click_hot_spot(150, 5);  // MUSIC
        EXPECT_EQ(music_on(), 0);
        EXPECT_EQ(menu_bar_shown(), 1);
        click_hot_spot(390, 8);  // BANKROLL
        EXPECT_EQ(play_mode(), MODE_OVERLAY);
        EXPECT_EQ(screen_pixel(490, 90), 255);
    }
    start_playing();
    click_hot_spot(600, 3);  // QUIT
    PlatMessage message = {};
    bool close_posted = false;
    while (plat_peek_message(&message) && message.message != WM_PAINT) {
        close_posted = close_posted || message.message == WM_CLOSE;
    }
    EXPECT_TRUE(close_posted);
}

// The widest numbers a meter can be asked to show do not spill over its frame: beside the box
// the window shows the machine picture, and a short number drawn next leaves nothing behind.
TEST_F(GameTest, MeterTextIsClippedToItsBox) {
    start_playing();
    for (int32_t value : {INT32_MIN, INT32_MAX, -1000000000, 7}) {
        SCOPED_TRACE(value);
        show_paid_meter(value);
        show_screen(assets.screen_buffer);
        EXPECT_TRUE(paid_meter_shows(value));
        const Rect& box = PAID_METER.box;
        EXPECT_TRUE(
            window_matches_buffer(assets.machine_buffer, box.x1 - 60, box.x1 - 1, box.y1, box.y2));
        EXPECT_TRUE(
            window_matches_buffer(assets.machine_buffer, box.x2 + 1, box.x2 + 60, box.y1, box.y2));
    }
}

// A held key is one press: the keyboard's repeats (key-downs with the key already down, 40 a
// second) neither insert coins, nor bet, nor spin, nor toggle anything, also when they arrive
// after the game has read the first key-down.
TEST_F(GameTest, HeldKeyActsOnce) {
    struct Case {
        uint32_t key;
        double seconds;
        int32_t games, action, music;  // spins and coins played, the music afterwards
    };
    const Case cases[] = {
        {'1', 2.0, 0, 0, 1},
        {'3', 6.0, 1, 3, 1},
        {VK_RETURN, 6.0, 1, 1, 1},
        {'M', 2.0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        start_playing();
        uint64_t t = headless_now_us() + 1000;
        headless_message_at(t, WM_KEYDOWN, c.key, 1);
        for (uint64_t held = 25000; held < c.seconds * 1000000; held += 25000)
            headless_message_at(t + held, WM_KEYDOWN, c.key,
                                static_cast<int32_t>(1 | PLAT_KEY_WAS_DOWN));
        // Esc well after the key is let go, once any spin and its count-up are over.
        headless_key_at(t + static_cast<uint64_t>(c.seconds * 1000000) + 90000000, VK_ESCAPE);
        const AccountTable before = accounts;
        EXPECT_EQ(finish_session(), 0);
        EXPECT_EQ(accounts.games[0] - before.games[0], c.games);
        EXPECT_EQ(accounts.action[0] - before.action[0], c.action);
        EXPECT_EQ(music_on(), c.music);
        // The coin of a lone 1 went back at the close.
        if (c.games == 0) {
            EXPECT_EQ(accounts.bankroll[0], before.bankroll[0]);
        }
    }
}
