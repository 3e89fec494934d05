// The menu bar, the overlays, the marquee and the car animation.
#include <cstring>

#include "play/random.h"
#include "present/attract.h"
#include "present/overlay.h"
#include "shell/input.h"
#include "tests/game/game_test.h"

namespace {

constexpr uint64_t SECOND = 1000000;

// The marquee's texts in message order; the lucky day (8) is set by each test.
const char* const marquee_texts[8] = {
    "",
    "WIN A CAR!",
    "STEP RIGHT UP AND TRY YOUR LUCK!",
    "DON'T WALK AWAY!",
    "PRESS THE SPACE BAR TO INSERT COINS",
    "SEVEN IS YOUR LUCKY NUMBER!",
    "I'M LOOSE AS A GOOSE!",
    "PLAY VANTOREL AND WIN!",
};

// How many message-window pastes each message's run makes: its steps (from position -1 up
// to its end - 1) and the blanking after it. The emblem row ends at 1632.
std::vector<size_t> run_lengths() {
    std::vector<size_t> lengths = {1632 + 1 + 1};
    px_font_select(assets.dotfont_number);
    px_set_spacing(6);
    for (int32_t m = 1; m <= 8; m++) {
        const char* text = m == 8 ? attract.lucky_day_text : marquee_texts[m];
        int32_t width = px_text_width(text, static_cast<int32_t>(std::strlen(text)));
        lengths.push_back(static_cast<size_t>(width) + 558 + 1);
    }
    px_font_select(assets.marfont_number);
    return lengths;
}

// The message-window pastes, split where the marquee waited its 41 idle ticks; the pause that
// ends at `resume` (an overlay taken away) does not split.
std::vector<size_t> marquee_runs(uint64_t resume = 0) {
    std::vector<size_t> runs;
    uint64_t last = 0;
    for (const HeadlessPaste& p : pastes_sized(558, 52)) {
        bool skipped = resume > 0 && last < resume && p.time_us >= resume;
        if (runs.empty() || (p.time_us - last > 3 * SECOND / 2 && !skipped)) runs.push_back(0);
        runs.back() += 1;
        last = p.time_us;
    }
    return runs;
}

int32_t message_of(const std::vector<size_t>& lengths, size_t run) {
    for (size_t m = 0; m < lengths.size(); m++) {
        if (lengths[m] == run) return static_cast<int32_t>(m);
    }
    return -1;
}

}  // namespace

TEST_F(GameTest, MenuBarComesWithThePointerAndGoesWithTheStripRestored) {
    struct Case {
        int32_t music_on, sound_on;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(std::to_string(c.music_on) + std::to_string(c.sound_on));
        start_playing();
        set_sound_switches(c.music_on, c.sound_on);
        track_mouse(300, 5);
        EXPECT_EQ(menu_bar_shown(), 1);
        EXPECT_EQ(headless_current_cursor(), ui_cursors().hand);
        EXPECT_EQ(screen_pixel(2, 1), 255);
        EXPECT_EQ(screen_pixel(100, 8), 0);  // a separator
        // The inverted word marks each setting: ON at x 158 / 278, OFF at x 184 / 304.
        EXPECT_EQ(screen_pixel(158, 0), c.music_on ? 0 : 255);
        EXPECT_EQ(screen_pixel(184, 0), c.music_on ? 255 : 0);
        EXPECT_EQ(screen_pixel(278, 0), c.sound_on ? 0 : 255);
        EXPECT_EQ(screen_pixel(304, 0), c.sound_on ? 255 : 0);
        // screen_buffer holds the bar; machine_buffer the strip under it.
        EXPECT_TRUE(window_matches_buffer(assets.screen_buffer, 0, 639, 0, 15));
        EXPECT_EQ(buffer_pixel(assets.machine_buffer, 2, 1), FIXTURE_MACHINE_BACKGROUND);

        track_mouse(300, 16);
        EXPECT_EQ(menu_bar_shown(), 0);
        EXPECT_EQ(headless_current_cursor(), ui_cursors().arrow);
        EXPECT_TRUE(window_matches_buffer(assets.machine_buffer, 0, 639, 0, 15));
        EXPECT_EQ(screen_pixel(2, 1), FIXTURE_MACHINE_BACKGROUND);
    }
}

TEST_F(GameTest, CursorChangesOnlyAcrossHotSpotBorders) {
    start_playing();
    size_t changes = headless_cursor_history().size();
    track_mouse(530, 230);  // onto the one-coin button
    EXPECT_EQ(headless_current_cursor(), ui_cursors().hand);
    track_mouse(540, 240);
    track_mouse(10, 300);  // off it
    EXPECT_EQ(headless_current_cursor(), ui_cursors().arrow);
    track_mouse(20, 310);
    EXPECT_EQ(headless_cursor_history().size(), changes + 2);
}

TEST_F(GameTest, EachOverlayReplacesTheLastAndLeavesScreenBufferClean) {
    start_playing();
    const uint8_t background = FIXTURE_MACHINE_BACKGROUND;
    key_down('A');
    EXPECT_EQ(play_mode(), MODE_OVERLAY);
    EXPECT_EQ(screen_pixel(300, 100), 255);  // the about box
    EXPECT_EQ(screen_pixel(300, 16), 0);     // its top line
    EXPECT_EQ(buffer_pixel(assets.screen_buffer, 300, 100), background);

    key_down('B');
    EXPECT_EQ(screen_pixel(300, 100), background);  // the about box is gone
    EXPECT_EQ(screen_pixel(490, 90), 255);          // the bankroll box
    EXPECT_EQ(buffer_pixel(assets.screen_buffer, 490, 90), background);

    key_down('H');
    EXPECT_EQ(screen_pixel(490, 90), background);
    EXPECT_EQ(screen_pixel(10, 20), FIXTURE_HELP);
    EXPECT_EQ(screen_pixel(FIXTURE_HELP_WIDTH - 1, 16 + FIXTURE_HELP_HEIGHT - 1), FIXTURE_HELP);
    EXPECT_EQ(screen_pixel(FIXTURE_HELP_WIDTH, 20), background);
    // The bar was already up, so screen_buffer keeps it.
    EXPECT_EQ(buffer_pixel(assets.screen_buffer, 2, 1), 255);

    track_mouse(300, 200);
    EXPECT_EQ(play_mode(), MODE_PLAYING);
    EXPECT_TRUE(window_matches_buffer(assets.screen_buffer, 0, 639, 0, 479));
    EXPECT_EQ(screen_pixel(10, 20), background);
    EXPECT_EQ(screen_pixel(2, 1), background);
}

TEST_F(GameTest, HelpByKeyKeepsTheBarInScreenBuffer) {
    start_playing();
    key_down('H');
    EXPECT_EQ(screen_pixel(2, 1), 255);
    EXPECT_EQ(menu_bar_shown(), 1);
    // The bar is drawn before the help's screen is kept, so the buffer has it too; clicking a
    // menu item then cannot make the bar vanish under the pointer.
    EXPECT_EQ(buffer_pixel(assets.screen_buffer, 2, 1), 255);
    track_mouse(60, 5);
    left_click(60, 5);  // ABOUT
    EXPECT_EQ(play_mode(), MODE_OVERLAY);
    EXPECT_EQ(screen_pixel(2, 1), 255);
    EXPECT_EQ(screen_pixel(300, 100), 255);  // the about box
    track_mouse(300, 200);
    EXPECT_EQ(screen_pixel(2, 1), FIXTURE_MACHINE_BACKGROUND);
    EXPECT_TRUE(window_matches_buffer(assets.screen_buffer, 0, 639, 0, 479));
}

TEST_F(GameTest, BlankingTheMessageWindowLeavesAnOverlayWhole) {
    // A key that is no command blanks the message window; where an overlay box covers it on
    // the window, the box stays, and the rest of the window's message area is blanked.
    struct Case {
        uint32_t key;
        Rect box;
    };
    for (const Case& c : {Case{'A', ABOUT_BOX}, Case{'B', BANKROLL_BOX}, Case{'H', HELP_AREA}}) {
        SCOPED_TRACE(c.key);
        start_playing();
        key_down(c.key);
        std::vector<uint8_t> before(640 * 480);
        for (size_t i = 0; i < before.size(); i++) before[i] = screen_pixel(i % 640, i / 640);
        key_down('X');
        for (int32_t y = MESSAGE_WINDOW.y1; y <= MESSAGE_WINDOW.y2; y++) {
            for (int32_t x = MESSAGE_WINDOW.x1; x <= MESSAGE_WINDOW.x2; x++) {
                uint8_t expected = c.box.contains(x, y) ? before[y * 640 + x] : 0;
                ASSERT_EQ(screen_pixel(x, y), expected) << x << "," << y;
            }
        }
        EXPECT_EQ(play_mode(), MODE_OVERLAY);
        // Taking the overlay down shows the blanked message window.
        track_mouse(300, 200);
        EXPECT_EQ(screen_pixel(300, 50), 0);
    }
}

TEST_F(GameTest, BankrollBoxShowsTheAccountsAndThePayback) {
    struct Case {
        int32_t bankroll, action, amount_won;
        const char* payback;
    };
    const Case cases[] = {
        {100, 0, 0, "0.00%"},
        {-5, 8, 1, "12.50%"},
        {300, 10, 25, "250.00%"},
        {7, 3, 1, "33.33%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payback);
        start_playing();
        accounts.bankroll[0] = c.bankroll;
        accounts.action[0] = c.action;
        accounts.amount_won[0] = c.amount_won;
        key_down('B');
        // The box as the game should draw it, line by line.
        const std::string values[5] = {std::to_string(c.bankroll), "0", std::to_string(c.action),
                                       std::to_string(c.amount_won), c.payback};
        EXPECT_TRUE(window_shows(321, 500, 16, 98, [&] {
            px_font_select(assets.marfont_number);
            px_set_color(255);
            px_fill_rect(321, 500, 16, 98);
            px_set_color(0);
            px_fill_rect(321, 500, 16, 16);
            px_set_spacing(0);
            const char* labels[5] = {"Bankroll:", "Games:", "Action:", "Amount Won:", "Payback:"};
            const int32_t rows[5] = {30, 44, 58, 72, 84};
            for (int32_t i = 0; i < 5; i++) {
                print_left(labels[i], 340, rows[i]);
                print_left(values[i].c_str(), 430, rows[i]);
            }
        }));
        // A wrong number does not match.
        EXPECT_FALSE(window_shows(430, 500, 74, 90, [&] {
            px_set_color(255);
            px_fill_rect(430, 500, 74, 90);
            px_set_color(0);
            print_left("99.99%", 430, 84);
        }));
    }
}

TEST_F(GameTest, MarqueeMessagesFollowTheirRules) {
    begin_session(fixture_config(777));
    std::strcpy(attract.lucky_day_text, "LUCKY");
    std::vector<size_t> lengths = run_lengths();
    for (size_t i = 0; i < lengths.size(); i++) {
        for (size_t j = i + 1; j < lengths.size(); j++) ASSERT_NE(lengths[i], lengths[j]);
    }
    headless_key_at(SECOND / 10, 'X');
    headless_key_at(400 * SECOND, VK_ESCAPE);
    finish_session();

    std::vector<size_t> runs = marquee_runs();
    runs.pop_back();  // cut short by the close
    ASSERT_GE(runs.size(), 20u);
    std::vector<int32_t> messages;
    for (size_t run : runs) {
        int32_t m = message_of(lengths, run);
        EXPECT_GE(m, 0) << "a run of " << run << " pastes matches no message";
        messages.push_back(m);
    }
    EXPECT_NE(messages[0], 0);
    for (size_t i = 1; i < messages.size(); i++) EXPECT_NE(messages[i], messages[i - 1]);
    EXPECT_NE(std::find(messages.begin(), messages.end(), 0), messages.end());
}

TEST_F(GameTest, MarqueeStandsStillUnderAnOverlay) {
    begin_session(fixture_config(777));
    std::strcpy(attract.lucky_day_text, "LUCKY");
    std::vector<size_t> lengths = run_lengths();
    const uint64_t overlay = 4 * SECOND;
    const uint64_t leave = 20 * SECOND;
    headless_key_at(SECOND / 10, 'X');
    headless_key_at(overlay, 'B');
    headless_move_at(leave, 300, 200);
    headless_key_at(60 * SECOND, VK_ESCAPE);
    finish_session();

    size_t during = 0;
    for (const HeadlessPaste& p : pastes_sized(558, 52)) {
        during += p.time_us > overlay + 10000 && p.time_us < leave;
    }
    EXPECT_EQ(during, 0u);
    // The message interrupted by the overlay ran its full length once play resumed.
    std::vector<size_t> runs = marquee_runs(leave);
    ASSERT_GE(runs.size(), 2u);
    EXPECT_GE(message_of(lengths, runs[0]), 1);
}

TEST_F(GameTest, EmblemRowStampsSevenEmblems) {
    start_playing();
    // A seed whose first draw picks the emblem row.
    uint32_t seed = 1;
    for (random_seed(seed); random_next() % 9 != 0; random_seed(++seed)) {
    }
    random_seed(seed);
    attract.last_message = 1;
    attract.marquee_pos = -1;
    marquee_step();
    EXPECT_EQ(attract.last_message, 0);
    EXPECT_EQ(attract.marquee_end, 1632);
    // Picture pixel (px, py) of the emblem lands at (x + px - 365, 46 - (69 - py)).
    for (int32_t x = 560; x <= 1520; x += 160) {
        EXPECT_EQ(buffer_pixel(assets.marquee_buffer, x + 386 - 365, 46 - (69 - 61)), 255) << x;
        EXPECT_EQ(buffer_pixel(assets.marquee_buffer, x + 441 - 365, 46 - (69 - 36)), 255) << x;
        EXPECT_EQ(buffer_pixel(assets.marquee_buffer, x + 370 - 365, 46 - (69 - 45)), 0) << x;
    }
    EXPECT_EQ(buffer_pixel(assets.marquee_buffer, 1680 + 21, 38), 0);
    // The window shows strip column marquee_pos at x 40, strip rows at window rows + 25.
    attract.marquee_pos = 1520 + 21 - 1;
    marquee_step();
    EXPECT_EQ(screen_pixel(41, 38 + 25), 255);
}

TEST_F(GameTest, CarKeyTwicePlaysTheAnimationTwiceFromItsStart) {
    start_playing();
    // The frames are drawn at the car area's corner of machine_buffer and nowhere else.
    std::vector<int32_t> corner_before;
    for (int32_t y = 0; y < 109; y++)
        for (int32_t x = 0; x < 170; x++)
            corner_before.push_back(buffer_pixel(assets.machine_buffer, x, y));
    size_t from = headless_pastes().size();
    uint64_t start = headless_now_us();
    key_down('C');
    std::vector<int32_t> corner_after;
    for (int32_t y = 0; y < 109; y++)
        for (int32_t x = 0; x < 170; x++)
            corner_after.push_back(buffer_pixel(assets.machine_buffer, x, y));
    EXPECT_EQ(corner_after, corner_before);
    // The ring frame leaves the first frame there: one colour with its bar in column 0.
    int32_t frame_colour = buffer_pixel(assets.machine_buffer, 500, 150);
    EXPECT_NE(buffer_pixel(assets.machine_buffer, 429, 150), frame_colour);
    for (int32_t x = 430; x <= 598; x++)
        EXPECT_EQ(buffer_pixel(assets.machine_buffer, x, 97), frame_colour);
    size_t first = headless_pastes().size() - from;
    uint64_t first_time = headless_now_us() - start;
    key_down('C');
    size_t second = headless_pastes().size() - from - first;
    // Each frame and the ring frame, the call that finds no frame, the restore.
    EXPECT_EQ(first, static_cast<size_t>(FIXTURE_CAR_FRAMES + 3));
    EXPECT_EQ(second, first);
    EXPECT_GE(first_time, ticks_us(2 * (FIXTURE_CAR_FRAMES + 1) - 1));
    for (size_t i = from; i < headless_pastes().size(); i++) {
        EXPECT_EQ(headless_pastes()[i].dest_x, 429);
        EXPECT_EQ(headless_pastes()[i].width, 170);
        EXPECT_EQ(headless_pastes()[i].height, 109);
    }
    EXPECT_TRUE(window_matches_buffer(assets.screen_buffer, 429, 598, 97, 205));
    EXPECT_EQ(play_mode(), MODE_PLAYING);
}
