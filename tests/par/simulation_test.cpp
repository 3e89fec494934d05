// The simulation with the real spin code against the chain's exact figures, and the
// drawing-free spins against the whole game on the headless backend.
#include <gtest/gtest.h>

#include <vector>

#include "play/random.h"
#include "play/spin.h"
#include "tests/game/game_test.h"
#include "tools/par/par.h"

TEST(ParSimulation, MillionSpinsLieInsideTheirIntervals) {
    MarkovSheet m = markov_sheet(spin_law(), 0);
    Simulation sim = simulate(1000000, 1, 0);
    ASSERT_EQ(sim.spins, 1000000);
    for (int32_t c = 0; c < MAX_COINS; c++) {
        SCOPED_TRACE(c + 1);
        const SimBet& s = sim.bets[c];
        const MarkovBet& e = m.bets[c];
        struct Figure {
            const char* name;
            double exact;
            Estimate estimate;
        } figures[] = {
            {"rtp", e.rtp, s.rtp},
            {"hit frequency", e.hit_frequency, s.hit_frequency},
            {"hit after hit", e.win_after_win, s.win_after_win},
            {"hit after miss", e.win_after_loss, s.win_after_loss},
            {"sd of 100 spins", e.session_sd[0], s.session_sd[0]},
            {"sd of 1000 spins", e.session_sd[1], s.session_sd[1]},
        };
        for (const Figure& f : figures) {
            EXPECT_GT(f.estimate.half_width, 0) << f.name;
            EXPECT_NEAR(f.estimate.value, f.exact, f.estimate.half_width) << f.name;
        }
        EXPECT_EQ(s.session_net.size(), 1000u);
    }
}

class ParGameTest : public GameTest {};

// A game session with sound off (the coin sounds draw random numbers too) plays two-coin spins
// (no car show to wait for); the same seed and start through spin_begin / spin_frame alone
// must put the reels on the same stops after every spin.
TEST_F(ParGameTest, DrawingFreeSpinsStopWhereTheGameStops) {
    HeadlessConfig config = fixture_config();
    // Each spin takes seconds of the virtual clock (frames at 60 a second, the count-up).
    config.time_limit_us = 1000000000000ull;
    begin_session(config, "/S");
    key_down('X');
    ASSERT_EQ(play_mode(), MODE_PLAYING);
    const int32_t spins = 2000;
    const uint32_t seed = 20261222;
    int32_t start[REEL_COUNT];
    for (int32_t r = 0; r < REEL_COUNT; r++) start[r] = machine.reel_pos[r];
    random_seed(seed);
    std::vector<int32_t> game;
    for (int32_t i = 0; i < spins; i++) {
        key_down('2');
        for (int32_t r = 0; r < REEL_COUNT; r++) game.push_back(machine.reel_pos[r]);
    }
    ASSERT_EQ(accounts.games[0], spins);

    for (int32_t r = 0; r < REEL_COUNT; r++) machine.reel_pos[r] = start[r];
    random_seed(seed);
    std::vector<int32_t> loop;
    for (int32_t i = 0; i < spins; i++) {
        SpinRun run = spin_begin();
        int32_t moved[REEL_COUNT];
        while (!spin_done()) spin_frame(&run, moved);
        spin_finish();
        for (int32_t r = 0; r < REEL_COUNT; r++) loop.push_back(machine.reel_pos[r]);
    }
    EXPECT_EQ(game, loop);
}
