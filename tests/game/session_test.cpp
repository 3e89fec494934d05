// Whole sessions: the title, the switches, window placement, idle work, the farewell and the
// close on a signal.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "image/flic_layout.h"
#include "platform/byte_order.h"
#include "present/attract.h"
#include "present/payout.h"
#include "present/sound.h"
#include "shell/input.h"
#include "tests/game/game_test.h"

namespace {

constexpr uint64_t SECOND = 1000000;

Bytes read_file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint32_t> lobby_wparams() {
    std::vector<uint32_t> values;
    for (const HeadlessLobbyMessage& m : headless_lobby_messages()) values.push_back(m.wparam);
    return values;
}

// The marquee's pastes: the message window, 558 x 52, at (40, 24).
std::vector<HeadlessPaste> marquee_pastes() {
    std::vector<HeadlessPaste> found;
    for (const HeadlessPaste& p : pastes_sized(558, 52)) {
        if (p.dest_x == 40 && p.dest_y == 24) found.push_back(p);
    }
    return found;
}

size_t count_between(const std::vector<HeadlessPaste>& pastes, uint64_t from, uint64_t to) {
    size_t n = 0;
    for (const HeadlessPaste& p : pastes) n += p.time_us >= from && p.time_us < to;
    return n;
}

}  // namespace

TEST_F(GameTest, FirstPlayInputLeavesTheTitleAndDoesNothingMore) {
    struct Case {
        const char* what;
        std::function<void()> input;
        int32_t mode;
    };
    const Case cases[] = {
        {"key", [] { key_down('X'); }, MODE_PLAYING},
        {"enter", [] { key_down(VK_RETURN); }, MODE_PLAYING},
        {"click on the one-coin button", [] { left_click(530, 230); }, MODE_PLAYING},
        {"right click", [] { right_click(); }, MODE_PLAYING},
        {"about key", [] { key_down('A'); }, MODE_OVERLAY},
        {"bankroll key", [] { key_down('B'); }, MODE_OVERLAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        begin_session(fixture_config());
        ASSERT_EQ(screen_pixel(10, 100), FIXTURE_TITLE);
        ASSERT_EQ(play_mode(), MODE_TITLE);
        c.input();
        EXPECT_EQ(play_mode(), c.mode);
        EXPECT_EQ(screen_pixel(10, 300), FIXTURE_MACHINE_BACKGROUND);
        EXPECT_EQ(accounts.bankroll[0], 100);
        EXPECT_EQ(accounts.games[0], 0);
        EXPECT_EQ(machine.bet, 0);
        EXPECT_TRUE(headless_sounds().empty());
        EXPECT_TRUE(bankroll_meter_shows(100));
        EXPECT_TRUE(games_meter_shows(0));
        EXPECT_TRUE(bet_meter_shows(0));
        EXPECT_TRUE(paid_meter_shows(0));
    }
}

TEST_F(GameTest, HelpKeyOnTitleEntersPlayAndShowsOnlyTheHelp) {
    begin_session(fixture_config());
    key_down('H');
    EXPECT_EQ(play_mode(), MODE_OVERLAY);
    EXPECT_EQ(screen_pixel(5, 30), FIXTURE_HELP);
    EXPECT_EQ(accounts.games[0], 0);
    // The help picture lies on the window only; screen_buffer keeps the machine.
    EXPECT_EQ(buffer_pixel(assets.screen_buffer, 5, 30), FIXTURE_MACHINE_BACKGROUND);
}

TEST_F(GameTest, MenuBarDrawnOnTheTitleGoesWithIt) {
    begin_session(fixture_config());
    key_down('S');  // acts at once on the title: the bar shows the new setting
    EXPECT_EQ(sound_on(), 0);
    EXPECT_EQ(play_mode(), MODE_TITLE);
    EXPECT_EQ(screen_pixel(2, 1), 255);
    key_down('X');
    EXPECT_EQ(screen_pixel(2, 1), FIXTURE_MACHINE_BACKGROUND);
    // The pointer in the menu row brings the bar back over the machine.
    track_mouse(300, 5);
    EXPECT_EQ(screen_pixel(2, 1), 255);
    EXPECT_EQ(menu_bar_shown(), 1);
}

TEST_F(GameTest, SwitchesAreCaseSensitiveSubstrings) {
    struct Case {
        const char* command_line;
        int32_t music_on, sound_on;
    };
    const Case cases[] = {
        {"", 1, 1},   {"/M /S", 0, 0},         {"/S/M", 0, 0},
        {"/M", 0, 1}, {"game.exe x/Sy", 1, 0}, {"/m /s", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command_line);
        HeadlessConfig config = fixture_config();
        config.lobby_present = 1;
        int32_t code = run_session(
            config, [] { headless_key_at(SECOND, VK_ESCAPE); }, c.command_line);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(music_on(), c.music_on);
        EXPECT_EQ(sound_on(), c.sound_on);
        // The lobby hears the settings at the close: 2 x music + sound.
        std::vector<uint32_t> sent = lobby_wparams();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[sent.size() - 2], static_cast<uint32_t>(2 * c.music_on + c.sound_on));
        // Music off from the start: the piece is opened but never played.
        bool played = false;
        for (const HeadlessMci& m : headless_mci()) played = played || m.command == "play";
        EXPECT_EQ(played, c.music_on == 1);
    }
}

TEST_F(GameTest, WindowIsCentredOrAtTheOrigin) {
    struct Case {
        int32_t screen_width, screen_height, x, y;
    };
    const Case cases[] = {
        {1024, 768, 192, 144},
        {640, 480, 0, 0},
        {600, 400, 0, 0},
        {641, 700, 0, 110},
    };
    for (const Case& c : cases) {
        HeadlessConfig config = fixture_config();
        config.screen_width = c.screen_width;
        config.screen_height = c.screen_height;
        begin_session(config);
        int32_t x = -1, y = -1, width = 0, height = 0;
        ASSERT_TRUE(headless_window_rect(shell.game_window, &x, &y, &width, &height));
        EXPECT_EQ(x, c.x) << c.screen_width;
        EXPECT_EQ(y, c.y) << c.screen_height;
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
    }
}

TEST_F(GameTest, EscTwiceGivesOneFarewellAndOneShutdown) {
    HeadlessConfig config = fixture_config();
    config.lobby_present = 1;
    const uint64_t esc_time = 2 * SECOND;
    int32_t code = run_session(config, [&] {
        headless_key_at(SECOND, 'X');
        headless_key_at(esc_time, VK_ESCAPE);
        headless_key_at(esc_time + SECOND, VK_ESCAPE);  // during the farewell's 180 ticks
        headless_move_at(esc_time + 2 * SECOND, 300, 5);
    });
    EXPECT_EQ(code, 0);
    // Start notice, one quit notice, the settings (both on) and the closing notice.
    EXPECT_EQ(lobby_wparams(), (std::vector<uint32_t>{88, 77, 3, 99}));
    EXPECT_EQ(headless_lobby_messages()[0].sent, 0);
    // The second Esc, a new key press, ended the farewell's 180 ticks early.
    const HeadlessLobbyMessage& closing = headless_lobby_messages().back();
    EXPECT_GE(closing.time_us, esc_time + SECOND);
    EXPECT_LT(closing.time_us, esc_time + SECOND + ticks_us(2));
    EXPECT_EQ(headless_memory_in_use(), 0);
    EXPECT_EQ(read_file("slots.dat").size(), 100u);
    EXPECT_EQ(menu_bar_shown(), 0);
}

TEST_F(GameTest, FarewellWaitsItsTicksUnlessAKeyOrClickEndsIt) {
    // Esc alone: the farewell holds for 180 ticks; a key held down does not end it early, a
    // new press or click does.
    struct Case {
        const char* what;
        std::function<void(uint64_t)> during;  // input at a time during the farewell
        uint64_t min_us, max_us;               // when the shutdown reached the lobby, after Esc
    };
    const Case cases[] = {
        {"nothing", [](uint64_t) {}, ticks_us(179), ticks_us(182)},
        {"a repeat", [](uint64_t t) { headless_message_at(t, WM_KEYDOWN, VK_ESCAPE, 1 | 1 << 30); },
         ticks_us(179), ticks_us(182)},
        {"a key", [](uint64_t t) { headless_key_at(t, 'K'); }, SECOND, SECOND + ticks_us(2)},
        {"a click", [](uint64_t t) { headless_click_at(t, 10, 10, 0); }, SECOND,
         SECOND + ticks_us(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessConfig config = fixture_config();
        config.lobby_present = 1;
        const uint64_t esc_time = 2 * SECOND;
        EXPECT_EQ(run_session(config,
                              [&] {
                                  headless_key_at(SECOND, 'X');
                                  headless_key_at(esc_time, VK_ESCAPE);
                                  c.during(esc_time + SECOND);
                              }),
                  0);
        EXPECT_EQ(lobby_wparams(), (std::vector<uint32_t>{88, 77, 3, 99}));
        const HeadlessLobbyMessage& closing = headless_lobby_messages().back();
        EXPECT_GE(closing.time_us, esc_time + c.min_us);
        EXPECT_LT(closing.time_us, esc_time + c.max_us);
    }
}

TEST_F(GameTest, CloseFromTitleSavesTheLoadedAccounts) {
    // A first session plays one spin and saves; the second closes at once from the title.
    run_session(fixture_config(), [] {
        headless_key_at(SECOND, 'X');
        headless_key_at(2 * SECOND, VK_RETURN);
        headless_key_at(10 * SECOND, VK_ESCAPE);
    });
    Bytes saved = read_file("slots.dat");
    ASSERT_EQ(saved.size(), 100u);
    ASSERT_EQ(accounts.games[0], 1);

    HeadlessConfig config = fixture_config(999);
    config.lobby_present = 1;
    EXPECT_EQ(run_session(config, [] { headless_key_at(SECOND, 'Q'); }), 0);
    EXPECT_EQ(accounts.games[0], 1);
    EXPECT_EQ(read_file("slots.dat"), saved);
    EXPECT_EQ(lobby_wparams(), (std::vector<uint32_t>{88, 77, 3, 99}));
}

TEST_F(GameTest, TerminationSignalRunsTheNormalClose) {
    HeadlessConfig config = fixture_config();
    config.lobby_present = 1;
    begin_session(config);
    key_down('X');
    key_down(VK_SPACE);
    std::raise(SIGTERM);
    // A payout notices the signal like input and credits the rest at once.
    int32_t before = accounts.bankroll[0];
    pay_out(60);
    EXPECT_EQ(accounts.bankroll[0], before + 60);
    EXPECT_TRUE(headless_sounds().empty());

    uint64_t start = headless_now_us();
    size_t pastes = headless_pastes().size();
    EXPECT_EQ(finish_session(), 0);
    EXPECT_EQ(lobby_wparams(), (std::vector<uint32_t>{88, 2 + 1, 99}));
    // The shutdown ran at once: no farewell picture, no wait.
    EXPECT_EQ(headless_pastes().size(), pastes);
    EXPECT_LT(headless_now_us(), start + ticks_us(2));
    // The coin inserted and not spun goes back to the bankroll before the save.
    Bytes saved = read_file("slots.dat");
    ASSERT_EQ(saved.size(), 100u);
    int32_t bankroll = static_cast<int32_t>(saved[0] | saved[1] << 8 | saved[2] << 16 |
                                            static_cast<uint32_t>(saved[3]) << 24);
    EXPECT_EQ(bankroll, before + 60 + 1);
}

TEST_F(GameTest, EveryWaitEndsOnceATerminationIsRequested) {
    // A car animation that asks for the longest frame delay there is.
    Bytes slow_car = fixture_bytes("car.FLC");
    put32le(slow_car.data() + FLIC_SPEED_AT, 0x7FFFFFFF);
    options_.replace["car.FLC"] = slow_car;
    write_data_set(options_);
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"the car drive", [] { key_down('C'); }},
        {"a payout", [] { pay_out(500); }},
        {"the jackpot show",
         [] {
             machine.bet = 3;
             for (int32_t& symbol : machine.payline) symbol = SYM_JACKPOT;
             evaluate_win();
         }},
        {"a spin", [] { key_down('3'); }},
        {"the pressed button", [] { left_click(530, 230); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_playing();
        std::raise(SIGTERM);
        uint64_t start = headless_now_us();
        c.act();
        EXPECT_LT(headless_now_us(), start + ticks_us(1));
        EXPECT_EQ(finish_session(), 0);
        EXPECT_LT(headless_now_us(), start + ticks_us(2));
        EXPECT_EQ(shell.shut_down_done, 1);
    }
}

TEST_F(GameTest, MarqueeStartsAfter41QuietTicksOnlyWhilePlaying) {
    const uint64_t enter = SECOND;
    const uint64_t key = 8 * SECOND;
    run_session(fixture_config(), [&] {
        headless_key_at(enter, 'X');
        headless_key_at(key, '5');  // play input without a play action
        headless_key_at(14 * SECOND, VK_ESCAPE);
    });
    std::vector<HeadlessPaste> pastes = marquee_pastes();
    ASSERT_FALSE(pastes.empty());
    // The first step follows 41 idle passes of about a tick each.
    EXPECT_GE(pastes[0].time_us, enter + ticks_us(40));
    EXPECT_LE(pastes[0].time_us, enter + ticks_us(43));
    // Steps come at about 120 a second.
    size_t in_one_second = count_between(pastes, pastes[0].time_us, pastes[0].time_us + SECOND);
    EXPECT_GE(in_one_second, 110u);
    EXPECT_LE(in_one_second, 125u);
    // The key blanks the window at once; the next message waits another 41 ticks.
    EXPECT_GT(count_between(pastes, key, key + ticks_us(1)), 0u);
    EXPECT_EQ(count_between(pastes, key + ticks_us(1), key + ticks_us(40)), 0u);
    EXPECT_GT(count_between(pastes, key + ticks_us(40), key + ticks_us(43)), 0u);
    EXPECT_EQ(accounts.games[0], 0);
    EXPECT_EQ(accounts.bankroll[0], 100);
}

TEST_F(GameTest, NoMarqueeOnTheTitleOrUnderAnOverlay) {
    run_session(fixture_config(), [] { headless_key_at(60 * SECOND, VK_ESCAPE); });
    EXPECT_TRUE(marquee_pastes().empty());

    const uint64_t overlay = SECOND + SECOND / 2;
    const uint64_t leave = 30 * SECOND;
    run_session(fixture_config(), [&] {
        headless_key_at(SECOND, 'X');
        headless_key_at(overlay, 'B');
        headless_move_at(leave, 300, 200);
        headless_key_at(leave + 10 * SECOND, VK_ESCAPE);
    });
    std::vector<HeadlessPaste> pastes = marquee_pastes();
    EXPECT_EQ(count_between(pastes, 0, leave), 0u);
    // Back in play the idle count goes on where it stood: the marquee comes within 41 ticks.
    EXPECT_GT(count_between(pastes, leave, leave + ticks_us(42)), 0u);
}
