// Start-up with missing or damaged assets: one message, a clean close, nothing left behind.
#include <cstdio>
#include <fstream>

#include "present/attract.h"
#include "present/payout.h"
#include "tests/game/game_test.h"

namespace {

bool file_exists(const char* name) { return std::ifstream(name).good(); }

}  // namespace

TEST_F(GameTest, DamagedAssetsShowTheirMessageAndCloseCleanly) {
    const char* const font = "Bad or missing font file in vantor.gxi. Can not continue.";
    struct Case {
        const char* what;
        FixtureOptions options;
        const char* text;
        const char* caption;
        int32_t open_files;     // archives left open (never closed); -1: not checked
        bool bankroll_written;  // the accounts were loaded, so they are saved
    };
    // clang-format off
    const Case cases[] = {
        {"no slots.gxi", {{"slots.gxi"}, {}}, "Can not find the file slots.gxi.", "POKER", 0, false},
        {"no vantor.gxi", {{"vantor.gxi"}, {}}, "Can not find the file vantor.gxi.", "POKER", 1,
         false},
        {"unreadable slots.gxi", {{}, {{"slots.gxi", Bytes()}}}, font, "POKER", -1, false},
        {"no marfont", {{"marfont.gxf"}, {}}, font, "POKER", 2, false},
        {"no dotfont", {{"dotfont.gxf"}, {}}, font, "POKER", 2, false},
        {"empty marfont", {{}, {{"marfont.gxf", Bytes()}}}, font, "POKER", 2, false},
        {"truncated dotfont", {{}, {{"dotfont.gxf", Bytes(50, 1)}}}, font, "POKER", 2, false},
        {"no insert sound", {{"insert.wav"}, {}}, "Unable to allocate sound memory", "ORVANIA", 2,
         true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        write_data_set(c.options);
        int32_t code = run_session(fixture_config(), [] {
            headless_key_at(1000000, 'X');
            headless_key_at(2000000, VK_RETURN);
        });
        EXPECT_EQ(code, 0);
        ASSERT_EQ(headless_message_boxes().size(), 1u);
        EXPECT_EQ(headless_message_boxes()[0].text, c.text);
        EXPECT_EQ(headless_message_boxes()[0].caption, c.caption);
        EXPECT_EQ(headless_message_boxes()[0].style, MB_OK | MB_ICONERROR);
        // Neither the title nor the machine was ever shown, and nothing was played.
        EXPECT_NE(screen_pixel(10, 100), FIXTURE_TITLE);
        EXPECT_EQ(accounts.games[0], 0);
        EXPECT_EQ(headless_memory_in_use(), 0);
        if (c.open_files >= 0) {
            EXPECT_EQ(headless_open_files(), c.open_files);
        }
        EXPECT_EQ(file_exists("slots.dat"), c.bankroll_written);
        if (c.text == font) {
            EXPECT_EQ(assets.dotfont_number, 0);
        }
    }
}

TEST_F(GameTest, MissingAnimationsAreSimplyNotPlayed) {
    std::remove("car.FLC");
    std::remove("car2.FLC");
    start_playing();
    EXPECT_TRUE(headless_message_boxes().empty());
    size_t from = headless_pastes().size();
    key_down('C');
    EXPECT_EQ(headless_pastes().size(), from);
    // The car is still won, for 0 coins, and the show does not wait for input.
    machine.payline[0] = machine.payline[1] = machine.payline[2] = SYM_JACKPOT;
    machine.bet = 3;
    EXPECT_EQ(evaluate_win(), 0);
    key_down(VK_RETURN);
    EXPECT_EQ(accounts.games[0], 1);
}
