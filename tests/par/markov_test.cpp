// The spin algorithm as a Markov chain: the move law against a stepper of its own, the
// matrix's rows and columns, the stationary distribution, and the chain's figures against
// sums over the explicit matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "tools/par/par.h"

namespace {

const SpinLaw& law() {
    static const SpinLaw cached = spin_law();
    return cached;
}

const MarkovSheet& chain() {
    static const MarkovSheet cached = markov_sheet(law(), 0);
    return cached;
}

// The reels' frames written out from the rules: rows moved by each reel for given counts.
void step_by_hand(const int32_t counts[3], int32_t rows_moved[3]) {
    int32_t pos[3] = {800, 800, 800}, count[3] = {counts[0], counts[1], counts[2]};
    bool stopping[3] = {}, stopped[3] = {};
    int32_t step = 4;
    for (int32_t r = 0; r < 3; r++) rows_moved[r] = 0;
    for (int32_t frame = 0; !stopped[2] && frame < 10000; frame++) {
        for (int32_t r = 0; r < 3; r++) {
            if (stopped[r]) continue;
            if (count[r] > 0)
                count[r]--;
            else
                stopping[r] = true;
            pos[r] -= step;
            rows_moved[r] += step;
            if (pos[r] <= 0) pos[r] += 800;
            if (stopping[r] && pos[r] % 40 == 0) {
                stopped[r] = true;
                if (stopped[0]) step = 2;
                if (stopped[1]) step = 1;
            }
        }
    }
}

}  // namespace

TEST(ParMarkov, DrawWeightsCoverTheGeneratorOnce) {
    std::vector<int64_t> w = draw_weights();
    ASSERT_EQ(w.size(), 31u);
    // 32768 = 31 * 1057 + 1: residue 0 comes once more often.
    EXPECT_EQ(w[0], 1058);
    for (int32_t i = 1; i < 31; i++) EXPECT_EQ(w[i], 1057) << i;
}

TEST(ParMarkov, SpinMovesMatchAStepperWrittenFromTheRules) {
    std::mt19937 gen(5);
    std::uniform_int_distribution<int32_t> draw(0, 30);
    for (int32_t i = 0; i < 300; i++) {
        int32_t draws[3] = {draw(gen), draw(gen), draw(gen)};
        if (i == 0) draws[0] = draws[1] = draws[2] = 0;
        if (i == 1) draws[0] = draws[1] = draws[2] = 30;
        // Reel 1 runs its draw + 60 frames, each later reel 60 + its draw frames more.
        int32_t counts[3];
        counts[0] = draws[0] + 60;
        counts[1] = counts[0] + draws[1] + 60;
        counts[2] = counts[1] + draws[2] + 60;
        int32_t rows[3];
        step_by_hand(counts, rows);
        SpinMove m = spin_move(draws);
        for (int32_t r = 0; r < 3; r++) EXPECT_EQ(m.stops[r] * 40, rows[r]) << i << " reel " << r;
    }
    const SpinLaw& l = law();
    EXPECT_EQ(l.total_weight, int64_t(1) << 45);
    int32_t lo[3] = {7, 10, 12}, hi[3] = {10, 14, 17};
    for (int32_t r = 0; r < 3; r++) {
        EXPECT_EQ(l.min_stops[r], lo[r]);
        EXPECT_EQ(l.max_stops[r], hi[r]);
    }
    EXPECT_EQ(l.min_frames, 192);
    EXPECT_EQ(l.max_frames, 302);
}

TEST(ParMarkov, RowsAndColumnsSumToOneAndUniformIsStationary) {
    std::vector<double> column(POSITIONS, 0.0), moved(POSITIONS, 0.0);
    for (int32_t s = 0; s < POSITIONS; s++) {
        double sum = 0;
        for (const Transition& t : transition_row(law(), s)) {
            ASSERT_GE(t.to, 0);
            ASSERT_LT(t.to, POSITIONS);
            EXPECT_GT(t.p, 0);
            sum += t.p;
            column[t.to] += t.p;
            moved[t.to] += t.p / POSITIONS;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << s;
    }
    for (int32_t s = 0; s < POSITIONS; s++) {
        EXPECT_NEAR(column[s], 1.0, 1e-12) << s;
        EXPECT_NEAR(moved[s], 1.0 / POSITIONS, 1e-15) << s;
    }
    EXPECT_TRUE(chain().uniform_unique);
    EXPECT_LT(chain().second_eigenvalue, 1.0);
    // From one position the chain spreads out: far from uniform at first, close after 1000.
    EXPECT_GT(chain().tv_after[0], 0.9);
    EXPECT_LT(chain().tv_after[3], 0.05);
}

TEST(ParMarkov, FiguresAgreeWithSumsOverTheExplicitMatrix) {
    for (int32_t bet = 1; bet <= 3; bet++) {
        SCOPED_TRACE(bet);
        const MarkovBet& b = chain().bets[bet - 1];
        BetSheet s;
        std::string error;
        ASSERT_TRUE(exact_sheet(bet, 0, &s, &error));
        // Uniform stationary distribution: the long run is the exact sheet.
        EXPECT_NEAR(b.rtp, s.rtp, 1e-12);
        EXPECT_NEAR(b.hit_frequency, s.hit_frequency, 1e-12);

        // Hit after hit, counted over every pair of positions one spin apart (the car at 1
        // coin, so that it counts as a hit).
        std::vector<double> values = position_values(bet, 0);
        std::vector<double> hit = position_values(bet, 1);
        double hit_hit = 0, hits = 0, miss_hit = 0;
        for (int32_t from = 0; from < POSITIONS; from++) {
            bool hit_now = hit[from] > 0;
            hits += hit_now;
            for (const Transition& t : transition_row(law(), from)) {
                if (hit[t.to] <= 0) continue;
                (hit_now ? hit_hit : miss_hit) += t.p;
            }
        }
        EXPECT_NEAR(b.win_after_win, hit_hit / hits, 1e-12);
        EXPECT_NEAR(b.win_after_loss, miss_hit / (POSITIONS - hits), 1e-12);

        // Session spread: the transform against lag covariances from powers of the matrix.
        std::vector<double> cov = lag_covariances(law(), values, bet == 3 ? 999 : 99);
        EXPECT_NEAR(b.session_sd[0], std::sqrt(session_variance(cov, 100)), 1e-6 * b.session_sd[0]);
        EXPECT_NEAR(b.session_sd_independent[0], std::sqrt(100 * cov[0]), 1e-9 * b.session_sd[0]);
        if (bet == 3) {
            EXPECT_NEAR(b.session_sd[1], std::sqrt(session_variance(cov, 1000)),
                        1e-6 * b.session_sd[1]);
        }
    }
    // The serial correlation shows: a hit makes the next hit likelier.
    EXPECT_GT(chain().bets[0].win_after_win, chain().bets[0].win_after_loss + 0.05);
}
