// The coin sounds of the payout count-up, driven directly.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/headless.h"
#include "play/layout.h"
#include "play/random.h"
#include "present/sound.h"
#include "present/ui.h"
#include "shell/window.h"
#include "tests/game/fixture.h"

namespace {

const char* const coin_names[5] = {"coins1.wav", "coins2.wav", "coins3.wav", "coins4.wav",
                                   "coins5.wav"};

// Which coin sound (1 to 5) an image is; 0 for none of them.
int coin_id(const std::vector<uint8_t>& image) {
    for (int i = 0; i < 5; i++)
        if (image == fixture_bytes(coin_names[i])) return i + 1;
    return 0;
}

class CoinSound : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset(HeadlessConfig());
        sound_reset();
        SoundImage* slots[5] = {&sound.coins1_sound, &sound.coins2_sound, &sound.coins3_sound,
                                &sound.coins4_sound, &sound.coins5_sound};
        // The fixture's five WAV images, which the backend accepts as sounds.
        for (int i = 0; i < 5; i++) {
            const Bytes& wav = fixture_bytes(coin_names[i]);
            *slots[i] = SoundImage{const_cast<uint8_t*>(wav.data()), wav.size()};
        }
        random_seed(20240601);
    }
    // The images belong to the fixture, not to the platform: they must not stay behind for a
    // later test's shutdown to free.
    void TearDown() override { sound = SoundState{}; }
};

TEST_F(CoinSound, OneInSixSilentAndTheFiveInRandomOrder) {
    const int draws = 6000;
    for (int i = 0; i < draws; i++) play_coin_sound();

    std::map<int, int> count;
    std::vector<int> order;
    for (const HeadlessSound& s : headless_sounds()) {
        int id = coin_id(s.image);
        ASSERT_NE(id, 0);
        EXPECT_EQ(s.flags, 0x2005u);
        count[id]++;
        order.push_back(id);
    }
    int played = static_cast<int>(order.size());
    // 1000 expected per outcome; the generator is seeded, and the bounds are far outside its
    // spread.
    EXPECT_NEAR(draws - played, 1000, 150);
    for (int id = 1; id <= 5; id++) EXPECT_NEAR(count[id], 1000, 150) << "coins" << id;

    // Random order: every sound is followed by every sound at some point.
    std::map<int, std::map<int, int>> follows;
    for (size_t i = 1; i < order.size(); i++) follows[order[i - 1]][order[i]]++;
    for (int id = 1; id <= 5; id++) EXPECT_EQ(follows[id].size(), 5u) << "after coins" << id;

    // Each draw modulo 6 picks by the table: 0 coins1, 1 none, 2 to 5 coins2 to coins5.
    const int by_draw[6] = {1, 0, 2, 3, 4, 5};
    random_seed(20240601);
    std::vector<int> expected;
    for (int i = 0; i < draws; i++) {
        int id = by_draw[random_next() % 6];
        if (id) expected.push_back(id);
    }
    EXPECT_EQ(order, expected);
}

TEST_F(CoinSound, SoundOffPlaysNothingAndDrawsNothing) {
    set_sound_switches(1, 0);
    for (int i = 0; i < 100; i++) play_coin_sound();
    EXPECT_TRUE(headless_sounds().empty());
    // The generator was not advanced, so the reels' draws do not depend on the setting.
    int32_t next = random_next();
    random_seed(20240601);
    EXPECT_EQ(next, random_next());
}

TEST_F(CoinSound, UnloadedImagePlaysNothing) {
    // A null image would stop the playing sound instead of playing one.
    play_sound(SoundImage{nullptr, 0});
    EXPECT_TRUE(headless_sounds().empty());
}

}  // namespace
