// Ten thousand spins in one session with a fixed seed: after every spin the books balance,
// the reels stand on symbol boundaries, the machine is ready for the next bet, and the
// game's memory has not grown.
#include <gtest/gtest.h>

#include "platform/headless.h"
#include "play/layout.h"
#include "play/machine.h"
#include "present/assets.h"
#include "present/reels.h"
#include "present/sound.h"
#include "present/ui.h"
#include "shell/input.h"
#include "shell/window.h"
#include "tests/robust/robust_session.h"

namespace {

constexpr int32_t SPINS = 10000;
// The jackpot show loops until a key; one is always due within this much virtual time.
constexpr uint64_t KEY_EVERY_US = 30000000;

// The bets of one spin, taking turns: three coins at once, two, Enter with none in, and
// three single coins (the third one spins).
void bet_and_spin(int32_t i) {
    switch (i % 4) {
    case 0: play_request(REQUEST_THREE_COINS); break;
    case 1: play_request(REQUEST_TWO_COINS); break;
    case 2: play_request(REQUEST_SPIN); break;
    default:
        play_request(REQUEST_ONE_COIN);
        play_request(REQUEST_ONE_COIN);
        play_request(REQUEST_ONE_COIN);
        break;
    }
}

int64_t books() {
    return int64_t(accounts.bankroll[0]) + machine.bet + accounts.action[0] -
           accounts.amount_won[0];
}

}  // namespace

TEST(LongSession, TenThousandSpinsKeepTheBooksAndTheMemory) {
    MemoryDir dir;
    write_data_set();
    HeadlessConfig config = fixture_config(4660);
    config.time_limit_us = uint64_t(1) << 50;
    begin_session(config);
    key_down('X');
    ASSERT_EQ(play_mode(), MODE_PLAYING);

    const int64_t balance = books();
    int64_t memory = -1;
    uint64_t key_due = 0;
    int32_t wins = 0;
    for (int32_t i = 0; i < SPINS; i++) {
        if (headless_now_us() >= key_due) {
            key_due = headless_now_us() + KEY_EVERY_US;
            headless_key_at(key_due, 'X');
        }
        int32_t won_before = accounts.amount_won[0];
        bet_and_spin(i);
        if (accounts.amount_won[0] != won_before) wins++;
        SCOPED_TRACE(i);
        ASSERT_EQ(books(), balance);
        ASSERT_EQ(accounts.games[0], i + 1);
        ASSERT_EQ(machine.bet, 0);
        for (int32_t r = 0; r < REEL_COUNT; r++) {
            ASSERT_EQ(machine.reel_pos[r] % STOP_HEIGHT, 0);
            ASSERT_GE(machine.reel_pos[r], 40);
            ASSERT_LE(machine.reel_pos[r], 800);
            ASSERT_EQ(machine.reel_stopping[r], 0);
            ASSERT_EQ(machine.reel_stopped[r], 0);
        }
        // Whatever the first spin sets up stays; nothing after it may add to it.
        if (i == 0) memory = headless_memory_in_use();
        ASSERT_EQ(headless_memory_in_use(), memory);
        // The backend's own records would otherwise grow with every paste of every spin.
        ASSERT_TRUE(headless_message_boxes().empty());
        headless_clear_recorders();
    }
    EXPECT_TRUE(headless_message_boxes().empty());
    // A fixed seed over this many spins pays out some of them.
    EXPECT_GT(wins, SPINS / 20);

    headless_key_at(headless_now_us() + 1000, VK_ESCAPE);
    EXPECT_EQ(finish_session(), 0);
    Bytes saved = read_file("slots.dat");
    ASSERT_EQ(saved.size(), 100u);
    EXPECT_EQ(stored_account(saved, 1, 0), SPINS);
    EXPECT_EQ(stored_account(saved, 0, 0) + stored_account(saved, 2, 0) -
                  stored_account(saved, 3, 0),
              balance);
}
