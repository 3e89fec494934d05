// Sound effects and music in whole headless sessions of the game.
#include <string>
#include <vector>

#include "play/machine.h"
#include "present/payout.h"
#include "present/sound.h"
#include "shell/input.h"
#include "tests/game/game_test.h"

namespace {

typedef GameTest SoundSession;

constexpr uint64_t SECOND = 1000000;

// The sequencer commands as "command flags [from]" strings, with "open element" for opens.
std::vector<std::string> mci_log() {
    std::vector<std::string> log;
    for (const HeadlessMci& m : headless_mci()) {
        std::string line = m.command + " " + std::to_string(m.flags);
        if (m.command == "open") line += " " + m.element;
        if (m.command == "play" && (m.flags & MCI_FROM)) line += " from " + std::to_string(m.from);
        log.push_back(line);
    }
    return log;
}

// What the window shows in the menu bar's rows between two columns.
std::vector<uint8_t> window_strip(int32_t x1, int32_t x2) {
    std::vector<uint8_t> strip;
    for (int32_t y = 0; y <= 15; y++)
        for (int32_t x = x1; x <= x2; x++) strip.push_back(screen_pixel(x, y));
    return strip;
}

// The MUSIC or SOUND item as the window shows it after the pointer brought the bar up in a
// session started with the given switches.
std::vector<uint8_t> bar_item_with(const char* command_line, int32_t x1, int32_t x2) {
    begin_session(fixture_config(), command_line);
    key_down('X');
    track_mouse(300, 5);
    return window_strip(x1, x2);
}

const std::string OPEN_BACKGROUND = "open 8706 chachafm.mid";  // type, element and wait
const std::string PLAY = "play 1";                             // notify, no start position
const std::string RESTART = "play 5 from 0";                   // notify from the start

TEST_F(SoundSession, MusicOffSwitchThenFirstMStartsFromTheBeginning) {
    std::vector<uint8_t> music_on_item = bar_item_with("", 100, 219);
    std::vector<uint8_t> music_off_item = bar_item_with("/M", 100, 219);
    ASSERT_NE(music_on_item, music_off_item);

    begin_session(fixture_config(), "/M");
    EXPECT_EQ(mci_log(), (std::vector<std::string>{OPEN_BACKGROUND}));
    key_down('X');
    track_mouse(300, 200);
    key_down('M');
    EXPECT_EQ(music_on(), 1);
    // Freshly opened and never played: a play without a start position is its beginning.
    EXPECT_EQ(mci_log(), (std::vector<std::string>{OPEN_BACKGROUND, PLAY}));
    EXPECT_EQ(window_strip(100, 219), music_on_item);
    EXPECT_EQ(menu_bar_shown(), 1);
}

TEST_F(SoundSession, MTwiceStopsThenResumesAndPieceEndsLoop) {
    begin_session(fixture_config());
    uint64_t t = headless_now_us();
    headless_key_at(t + 1 * SECOND, 'X');
    headless_key_at(t + 2 * SECOND, 'M');
    headless_key_at(t + 3 * SECOND, 'M');
    headless_key_at(t + 5 * SECOND, VK_ESCAPE);
    // The piece plays to its end between the second M and Esc.
    headless_message_at(t + 4 * SECOND, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL,
                        static_cast<int32_t>(sound.music_device));
    EXPECT_EQ(finish_session(), 0);
    // The first stop's notice is ignored (music off then); the second M resumes without a
    // start position; the end of the piece restarts it from 0; the shutdown stops and closes
    // with waits.
    EXPECT_EQ(mci_log(), (std::vector<std::string>{OPEN_BACKGROUND, PLAY, "stop 0", PLAY, RESTART,
                                                   "stop 2", "close 2"}));
}

TEST_F(SoundSession, SWithPointerBelowMenuRowDrawsBarThenMovesHighlight) {
    std::vector<uint8_t> sound_off_item = bar_item_with("/S", 220, 339);
    std::vector<uint8_t> sound_on_item = bar_item_with("", 220, 339);
    ASSERT_NE(sound_off_item, sound_on_item);

    begin_session(fixture_config());
    key_down('X');
    track_mouse(300, 200);
    ASSERT_EQ(menu_bar_shown(), 0);
    key_down('S');
    EXPECT_EQ(sound_on(), 0);
    EXPECT_EQ(menu_bar_shown(), 1);
    // The window was repainted at once, with the highlight on the new setting.
    EXPECT_EQ(window_strip(220, 339), sound_off_item);
    // Music untouched.
    EXPECT_EQ(mci_log(), (std::vector<std::string>{OPEN_BACKGROUND, PLAY}));
}

// Clicks on every machine button and a menu item, then spins with wins, as a script.
void sound_test_script(bool sound_off_first) {
    uint64_t t = headless_now_us() + SECOND;
    headless_key_at(t, 'X');
    if (sound_off_first) headless_key_at(t += SECOND, 'S');
    headless_move_at(t += SECOND, 300, 200);
    // Coin buttons and the spin button (insert sound; the spin button also clicks).
    for (int32_t y : {240, 300, 370, 440}) headless_click_at(t += 10 * SECOND, 560, y, 0);
    for (int i = 0; i < 40; i++) headless_key_at(t += 10 * SECOND, '3');
    headless_key_at(t += 10 * SECOND, VK_ESCAPE);
}

TEST_F(SoundSession, SoundOffSilencesEveryEffectButNotTheMusic) {
    // With the sound on, the same script clicks, inserts and pays coins.
    begin_session(fixture_config(4660));
    sound_test_script(false);
    EXPECT_EQ(finish_session(), 0);
    ASSERT_GT(accounts.amount_won[0], 0) << "the script must win something";
    std::vector<std::string> played = sounds_played();
    auto heard = [&](const std::string& name) {
        return std::count(played.begin(), played.end(), name) > 0;
    };
    EXPECT_TRUE(heard("click1.wav"));
    EXPECT_TRUE(heard("insert.wav"));
    EXPECT_TRUE(heard("coins1.wav") || heard("coins2.wav") || heard("coins3.wav"));

    begin_session(fixture_config(4660));
    sound_test_script(true);
    EXPECT_EQ(finish_session(), 0);
    ASSERT_GT(accounts.amount_won[0], 0);
    // Only the shutdown's stop of any playing effect.
    EXPECT_EQ(sounds_played(), (std::vector<std::string>{""}));
    std::vector<std::string> log = mci_log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "stop 0"), 0);
    EXPECT_EQ(log.front(), OPEN_BACKGROUND);
    EXPECT_EQ(log[1], PLAY);
}

// The three-coin car jackpot, forced on the payline, with a key to end the show.
void run_jackpot() {
    headless_key_at(headless_now_us() + 3 * SECOND, 'X');
    machine.bet = 3;
    for (int32_t& symbol : machine.payline) symbol = SYM_JACKPOT;
    evaluate_win();
}

TEST_F(SoundSession, JackpotWithMusicOffReopensBackgroundWithoutPlaying) {
    begin_session(fixture_config(), "/M");
    key_down('X');
    run_jackpot();
    EXPECT_EQ(mci_log(),
              (std::vector<std::string>{OPEN_BACKGROUND, "stop 0", "close 0", OPEN_BACKGROUND}));
    key_down('M');
    EXPECT_EQ(mci_log().back(), PLAY);
}

TEST_F(SoundSession, JackpotWithMusicOnPlaysTheJackpotPieceThenTheBackground) {
    begin_session(fixture_config());
    key_down('X');
    run_jackpot();
    headless_key_at(headless_now_us() + SECOND, VK_ESCAPE);
    EXPECT_EQ(finish_session(), 0);
    // Each stop's notice starts the newly opened piece from its beginning.
    EXPECT_EQ(mci_log(),
              (std::vector<std::string>{OPEN_BACKGROUND, PLAY, "stop 0", "close 0",
                                        "open 8706 happyfm.mid", RESTART, "stop 0", "close 0",
                                        OPEN_BACKGROUND, RESTART, "stop 2", "close 2"}));
}

// Without the jackpot piece no piece plays during the show, so no stop's notice can start
// the background piece afterwards: it starts at once when it is reopened.
TEST_F(SoundSession, JackpotWithoutItsPieceStillBringsTheBackgroundBack) {
    std::remove("happyfm.mid");
    begin_session(fixture_config());
    key_down('X');
    run_jackpot();
    headless_key_at(headless_now_us() + SECOND, VK_ESCAPE);
    EXPECT_EQ(finish_session(), 0);
    EXPECT_EQ(mci_log(), (std::vector<std::string>{OPEN_BACKGROUND, PLAY, "stop 0", "close 0",
                                                   "open 8706 happyfm.mid", OPEN_BACKGROUND,
                                                   RESTART, "stop 2", "close 2"}));
}

TEST_F(SoundSession, MissingMusicPlaysSilentlyAndTogglesStillWork) {
    std::remove("chachafm.mid");
    begin_session(fixture_config());
    key_down('X');
    key_down('M');
    key_down('M');
    EXPECT_EQ(music_on(), 1);
    headless_key_at(headless_now_us() + SECOND, VK_ESCAPE);
    EXPECT_EQ(finish_session(), 0);
    std::vector<std::string> log = mci_log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], OPEN_BACKGROUND);
    // Nothing is ever commanded on the device that did not open.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(headless_message_boxes().empty());
}

class MissingSound : public GameTest {
protected:
    void SetUp() override {
        options_.omit = {"insert.wav"};
        GameTest::SetUp();
    }
};

TEST_F(MissingSound, ShowsTheSoundMessageAndCloses) {
    int32_t code = run_session(fixture_config(), [] {});
    EXPECT_EQ(code, 0);
    ASSERT_EQ(headless_message_boxes().size(), 1u);
    EXPECT_EQ(headless_message_boxes()[0].text, "Unable to allocate sound memory");
    EXPECT_EQ(headless_message_boxes()[0].caption, "ORVANIA");
    EXPECT_EQ(headless_message_boxes()[0].style, MB_OK | MB_ICONERROR);
    // Nothing loaded after the failure: no music opened; the seven effects before it freed.
    EXPECT_TRUE(headless_mci().empty());
    EXPECT_EQ(sound.click1_sound.data, nullptr);
    EXPECT_EQ(headless_memory_in_use(), 0);
}

}  // namespace
