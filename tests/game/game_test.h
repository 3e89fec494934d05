// Helpers shared by the game's session tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/pixmotor.h"
#include "platform/headless.h"
#include "play/layout.h"
#include "play/machine.h"
#include "present/assets.h"
#include "present/sound.h"
#include "present/ui.h"
#include "shell/input.h"
#include "shell/window.h"
#include "tests/game/fixture.h"

// A scratch directory with the full data set, for one test.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::make_unique<ScratchDir>();
        write_data_set(options_);
    }
    void TearDown() override { dir_.reset(); }

    // Starts a session and leaves the title with a key that is no command.
    void start_playing(const HeadlessConfig& config = fixture_config()) {
        begin_session(config);
        key_down('X');
        ASSERT_EQ(play_mode(), MODE_PLAYING);
    }

    FixtureOptions options_;
    std::unique_ptr<ScratchDir> dir_;
};

inline uint8_t screen_pixel(int32_t x, int32_t y) { return headless_screen_pixel(x, y); }

// A pixel of one of the game's buffers; screen_buffer is active again afterwards.
inline int32_t buffer_pixel(int32_t buffer, int32_t x, int32_t y) {
    px_buffer_select(buffer);
    int32_t value = px_get_pixel(x, y);
    px_buffer_select(assets.screen_buffer);
    return value;
}

// Whether the window shows, in x1..x2, y1..y2, what the buffer holds there.
inline bool window_matches_buffer(int32_t buffer, int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
    px_buffer_select(buffer);
    bool same = true;
    for (int32_t y = y1; y <= y2 && same; y++) {
        for (int32_t x = x1; x <= x2 && same; x++) {
            same = px_get_pixel(x, y) == screen_pixel(x, y);
        }
    }
    px_buffer_select(assets.screen_buffer);
    return same;
}

// Whether the window shows, in the rectangle, what `draw` makes of a copy of screen_buffer:
// the expected picture is drawn with the library on a scratch buffer.
inline bool window_shows(int32_t x1, int32_t x2, int32_t y1, int32_t y2,
                         const std::function<void()>& draw) {
    int32_t scratch = px_buffer_alloc(640, 480);
    if (scratch < 0) return false;
    px_copy_rect(0, 639, 0, 479, 0, 479, assets.screen_buffer, scratch);
    px_buffer_select(scratch);
    draw();
    bool same = window_matches_buffer(scratch, x1, x2, y1, y2);
    px_buffer_unselect();
    px_buffer_free(scratch);
    px_buffer_select(assets.screen_buffer);
    return same;
}

// Whether a meter's box shows the value as the game draws numbers there.
inline bool meter_shows(const Meter& meter, int32_t value) {
    const Rect& box = meter.box;
    return window_shows(box.x1, box.x2, box.y1, box.y2, [&] {
        px_font_select(assets.marfont_number);
        px_set_color(0);
        px_fill_rect(box.x1, box.x2, box.y1, box.y2);
        px_set_color(255);
        print_centered(std::to_string(value).c_str(), meter.centre.x, meter.centre.y);
    });
}
inline bool bankroll_meter_shows(int32_t value) { return meter_shows(BANKROLL_METER, value); }
inline bool bet_meter_shows(int32_t value) { return meter_shows(BET_METER, value); }
inline bool paid_meter_shows(int32_t value) { return meter_shows(PAID_METER, value); }
inline bool games_meter_shows(int32_t value) { return meter_shows(GAMES_METER, value); }

// The pastes of a given size, in order.
inline std::vector<HeadlessPaste> pastes_sized(int32_t width, int32_t height) {
    std::vector<HeadlessPaste> found;
    for (const HeadlessPaste& p : headless_pastes()) {
        if (p.width == width && p.height == height) found.push_back(p);
    }
    return found;
}

// The names of the fixture's sounds that were played, in order ("" for a stop).
inline std::vector<std::string> sounds_played() {
    static const char* const names[8] = {"click1.wav", "click2.wav", "coins1.wav", "coins2.wav",
                                         "coins3.wav", "coins4.wav", "coins5.wav", "insert.wav"};
    std::vector<std::string> played;
    for (const HeadlessSound& s : headless_sounds()) {
        std::string name = s.image.empty() ? "" : "?";
        for (const char* n : names) {
            if (s.image == fixture_bytes(n)) name = n;
        }
        played.push_back(name);
    }
    return played;
}

// The sum that coins only move around outside a spin.
inline int64_t account_balance() {
    return static_cast<int64_t>(accounts.bankroll[0]) + machine.bet + accounts.action[0] -
           accounts.amount_won[0];
}
