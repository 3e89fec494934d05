// The exact sheet against a count of its own: the strips and the pay table written out here
// from the machine's rules, and every one of the 8,000 stop combinations tallied by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/par/par.h"

namespace {

// The twenty distinct stops of each reel, top to bottom.
const int32_t STRIPS[3][20] = {
    {0, 4, 0, 3, 1, 2, 0, 5, 0, 2, 0, 4, 0, 1, 0, 5, 0, 3, 1, 3},
    {0, 4, 0, 3, 1, 2, 0, 5, 0, 2, 0, 4, 0, 1, 0, 5, 0, 3, 1, 2},
    {0, 4, 0, 3, 1, 2, 0, 1, 0, 2, 0, 4, 0, 1, 0, 5, 0, 3, 1, 3},
};

// The car is a flag beside the coins, not a coin amount, so that a caller can value it as it likes
// and still count it as a win when that value is 0.
struct Pay {
    int32_t row;
    int32_t coins;
    bool car;
};

// The pay table, walked from the top.
Pay table_pay(int32_t a, int32_t b, int32_t c, int32_t bet) {
    auto all = [&](int32_t s) { return a == s && b == s && c == s; };
    auto low = [](int32_t s) { return s >= 1 && s <= 3; };
    auto high = [](int32_t s) { return s == 4 || s == 5; };
    // The order of the tests decides the row. 1 1 1 also passes the low() test further down, so
    // the exact triples must come first or they would be paid as ROW_ANY_LOW.
    if (all(0)) return {ROW_BLANKS, 2, false};
    if (all(1)) return {ROW_LOW_1, 20, false};
    if (all(2)) return {ROW_LOW_2, 40, false};
    if (all(3)) return {ROW_LOW_3, 60, false};
    if (low(a) && low(b) && low(c)) return {ROW_ANY_LOW, 10, false};
    // These three are indexed by bet - 1, so the bet must be 1 to 3. One coin gives 0: 4 4 4 still
    // counts in ROW_HIGH but pays nothing and is no hit.
    static const int32_t three_high[3] = {0, 150, 300};
    static const int32_t three_jackpot[3] = {0, 500, 0};
    static const int32_t mix_high[3] = {0, 100, 200};
    if (all(4)) return {ROW_HIGH, three_high[bet - 1], false};
    // With three coins the jackpot pays no coins at all, only the car.
    if (all(5)) return {ROW_JACKPOT, three_jackpot[bet - 1], bet == 3};
    if (high(a) && high(b) && high(c)) return {ROW_ANY_HIGH, mix_high[bet - 1], false};
    return {ROW_OTHER, 0, false};
}

struct Count {
    int64_t rows[ROW_COUNT] = {};
    int32_t row_pay[ROW_COUNT] = {};
    double sum = 0, sum_sq = 0;
    int64_t hits = 0, cars = 0;
};

// Takes each of the 20 * 20 * 20 = 8000 stop combinations once with equal weight, so dividing a
// total by 8000 gives an expectation per spin.
Count count_by_hand(int32_t bet, double car_value) {
    Count n;
    for (int32_t i = 0; i < 20; i++) {
        for (int32_t j = 0; j < 20; j++) {
            for (int32_t k = 0; k < 20; k++) {
                Pay p = table_pay(STRIPS[0][i], STRIPS[1][j], STRIPS[2][k], bet);
                double v = p.coins + (p.car ? car_value : 0);
                n.rows[p.row]++;
                // Overwriting is enough, since the pay depends only on the row and the bet. A row
                // that never comes up would keep 0.
                n.row_pay[p.row] = p.coins;
                n.sum += v;
                n.sum_sq += v * v;
                // The car is tested by its flag, because at three coins with car_value 0 the
                // jackpot is worth 0 and would otherwise be missed as a hit.
                n.hits += p.coins > 0 || p.car;
                n.cars += p.car;
            }
        }
    }
    return n;
}

}  // namespace

TEST(ParSheet, MatchesAHandCountForEveryBetAndCarValue) {
    for (double car_value : {0.0, 25000.0}) {
        for (int32_t bet = 1; bet <= 3; bet++) {
            SCOPED_TRACE("bet " + std::to_string(bet) + ", car " + std::to_string(car_value));
            Count n = count_by_hand(bet, car_value);
            BetSheet s;
            std::string error;
            ASSERT_TRUE(exact_sheet(bet, car_value, &s, &error)) << error;
            double mean = n.sum / 8000 / bet;
            EXPECT_NEAR(s.rtp, mean, 1e-12);
            EXPECT_NEAR(s.hit_frequency, n.hits / 8000.0, 1e-12);
            // The mean is already per coin bet, so the mean square is divided by bet squared to
            // bring both terms to the same unit before subtracting.
            double sd = std::sqrt(n.sum_sq / 8000 / (bet * bet) - mean * mean);
            EXPECT_NEAR(s.sd, sd, 1e-9);
            EXPECT_NEAR(s.volatility_index, 1.645 * sd, 1e-9);
            EXPECT_EQ(s.car_combinations, n.cars);
            // Without a car the cycle is 0 rather than a division by zero. At three coins the
            // reels hold 2, 2 and 1 jackpot symbols, so 4 combinations give a cycle of 2000.
            EXPECT_NEAR(s.jackpot_cycle, n.cars ? 8000.0 / n.cars : 0.0, 1e-9);
            ASSERT_EQ(s.rows.size(), size_t(ROW_COUNT));
            double shares = 0;
            for (int32_t r = 0; r < ROW_COUNT; r++) {
                EXPECT_EQ(s.rows[r].combinations, n.rows[r]) << pay_row_label(r);
                EXPECT_EQ(s.rows[r].pay, n.row_pay[r]) << pay_row_label(r);
                EXPECT_NEAR(s.rows[r].probability, n.rows[r] / 8000.0, 1e-15);
                shares += s.rows[r].contribution;
            }
            EXPECT_NEAR(shares, s.rtp, 1e-12);
            // Counted again with the car at 0, because this figure must stay the same whichever
            // car_value the sheet was asked for.
            Count coins_only = count_by_hand(bet, 0);
            EXPECT_NEAR(s.rtp_coins_only, coins_only.sum / 8000 / bet, 1e-12);
        }
    }
}

// With one coin the blanks pay 1024, the low triples 720, 480 and 1080 and the mixed lows 5100,
// together 8404 coins over 8000 spins, which is 1.0505.
TEST(ParSheet, HeadlineFigures) {
    // The figures the README and the manual page quote.
    struct Case {
        int32_t bet;
        double rtp, hit_frequency;
        int64_t cars;
    } cases[] = {
        {1, 1.0505, 0.136, 0},
        {2, 0.95025, 0.142, 0},
        {3, 0.7501666666666666, 0.142, 4},
    };
    for (const Case& c : cases) {
        BetSheet s;
        std::string error;
        ASSERT_TRUE(exact_sheet(c.bet, 0, &s, &error)) << error;
        EXPECT_NEAR(s.rtp, c.rtp, 1e-12) << c.bet;
        EXPECT_NEAR(s.hit_frequency, c.hit_frequency, 1e-12) << c.bet;
        EXPECT_EQ(s.car_combinations, c.cars) << c.bet;
    }
}

TEST(ParSheet, RowsFollowTheFirstMatchingLineOfTheTable) {
    struct Case {
        int32_t p[3];
        int32_t row;
        // clang-format off
    } cases[] = {
        {{0, 0, 0}, ROW_BLANKS}, {{1, 1, 1}, ROW_LOW_1},   {{3, 3, 3}, ROW_LOW_3},
        {{1, 2, 3}, ROW_ANY_LOW}, {{4, 4, 4}, ROW_HIGH},   {{5, 5, 5}, ROW_JACKPOT},
        {{5, 4, 5}, ROW_ANY_HIGH}, {{1, 0, 1}, ROW_OTHER}, {{4, 1, 4}, ROW_OTHER},
    };
    // clang-format on
    for (const Case& c : cases) {
        // 1 0 1 and 4 1 4 land in ROW_OTHER because one blank, or one low symbol among high ones,
        // breaks the line.
        EXPECT_EQ(pay_row_of(c.p[0], c.p[1], c.p[2]), c.row) << c.p[0] << c.p[1] << c.p[2];
    }
}
