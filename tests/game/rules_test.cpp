// The machine's rules: pay table, payline reading, reel strips, the random generator.
#include <gtest/gtest.h>

#include "play/machine.h"
#include "play/random.h"
#include "tools/assetgen/pay_table.h"

TEST(LinePays, PayTable) {
    struct Case {
        int32_t p1, p2, p3, bet, coins, car;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0, 1, 2, 0}, {0, 0, 0, 2, 2, 0}, {0, 0, 0, 3, 2, 0},
        {1, 1, 1, 1, 20, 0}, {1, 1, 1, 2, 20, 0}, {1, 1, 1, 3, 20, 0},
        {2, 2, 2, 2, 40, 0}, {3, 3, 3, 3, 60, 0},
        {1, 2, 3, 1, 10, 0}, {3, 1, 1, 3, 10, 0}, {2, 2, 3, 2, 10, 0},
        {4, 4, 4, 1, 0, 0}, {4, 4, 4, 2, 150, 0}, {4, 4, 4, 3, 300, 0},
        {5, 5, 5, 1, 0, 0}, {5, 5, 5, 2, 500, 0}, {5, 5, 5, 3, 0, 1},
        {4, 5, 4, 3, 200, 0}, {5, 5, 4, 2, 100, 0}, {4, 5, 5, 1, 0, 0},
        {1, 0, 1, 3, 0, 0}, {4, 1, 4, 3, 0, 0}, {0, 0, 5, 3, 0, 0}, {3, 4, 3, 2, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        LinePay pay = line_pays(c.p1, c.p2, c.p3, c.bet);
        EXPECT_EQ(pay.coins, c.coins) << c.p1 << c.p2 << c.p3 << " bet " << c.bet;
        EXPECT_EQ(pay.car, c.car) << c.p1 << c.p2 << c.p3 << " bet " << c.bet;
    }
}

// The help screen and the glass print, for each row of the pay table, what the rules pay for
// the row's shown payline. Every payline must pay what the row it belongs to says, so that
// the picture tells the truth about every outcome, and the last row must pay nothing (the
// glass leaves it out).
TEST(LinePays, EveryPaylinePaysWhatItsPayTableRowShows) {
    for (int32_t r = 0; r < PAY_TABLE_ROWS; r++) {
        const int32_t* shown = pay_table_rows[r].shown;
        EXPECT_EQ(pay_table_row(shown[0], shown[1], shown[2]), r) << "row " << r;
    }
    for (int32_t p1 = 0; p1 <= SYM_JACKPOT; p1++) {
        for (int32_t p2 = 0; p2 <= SYM_JACKPOT; p2++) {
            for (int32_t p3 = 0; p3 <= SYM_JACKPOT; p3++) {
                int32_t r = pay_table_row(p1, p2, p3);
                const int32_t* shown = pay_table_rows[r].shown;
                for (int32_t bet = 1; bet <= 3; bet++) {
                    LinePay pay = line_pays(p1, p2, p3, bet);
                    LinePay row_pay = line_pays(shown[0], shown[1], shown[2], bet);
                    EXPECT_EQ(pay.coins, row_pay.coins) << p1 << p2 << p3 << " bet " << bet;
                    EXPECT_EQ(pay.car, row_pay.car) << p1 << p2 << p3 << " bet " << bet;
                    if (r == PAY_TABLE_ROWS - 1) {
                        EXPECT_TRUE(pay.coins == 0 && !pay.car);
                    }
                }
            }
        }
    }
}

TEST(Payline, PositionsAndWrap) {
    struct Case {
        int32_t reel, pos, symbol;
    };
    // clang-format off
    const Case cases[] = {
        {0, 40, reel_strip[0][2]},  // 40 puts entry 2 on the payline
        {0, 760, SYM_BLANK},        // entry 20, the copy of entry 0
        {1, 800, SYM_HIGH},         // entry 21, the copy of entry 1
        {0, 240, SYM_JACKPOT},      // entry 7: 5 on reels 1 and 2 ...
        {1, 240, SYM_JACKPOT},
        {2, 240, SYM_LOW_1},        // ... 1 on reel 3
        {1, 720, SYM_LOW_2},        // entry 19: 2 on reel 2, 3 elsewhere
        {0, 720, SYM_LOW_3},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(payline_symbol(c.reel, c.pos), c.symbol) << c.reel << " at " << c.pos;
    }
}

TEST(ReelStrips, StopsAndWrapCopies) {
    // Over the 20 distinct stops: blanks and symbols 1 to 5 per reel.
    const int32_t expected[3][6] = {{8, 3, 2, 3, 2, 2}, {8, 3, 3, 2, 2, 2}, {8, 4, 2, 3, 2, 1}};
    for (int32_t r = 0; r < REEL_COUNT; r++) {
        int32_t counts[6] = {};
        for (int32_t i = 0; i < 20; i++) counts[reel_strip[r][i]] += 1;
        for (int32_t s = 0; s < 6; s++) EXPECT_EQ(counts[s], expected[r][s]) << r << " " << s;
        for (int32_t i = 20; i < STRIP_LENGTH; i++)
            EXPECT_EQ(reel_strip[r][i], reel_strip[r][i - 20]);
        // High symbols always stand between blanks, so their tall images never overlap.
        for (int32_t i = 1; i < 20; i++) {
            if (reel_strip[r][i] >= SYM_HIGH) {
                EXPECT_EQ(reel_strip[r][i - 1], SYM_BLANK);
                EXPECT_EQ(reel_strip[r][i + 1], SYM_BLANK);
            }
        }
    }
}

TEST(Random, ClassicSequence) {
    // The portable generator's well-known first results for seed 1.
    random_seed(1);
    const int32_t first[5] = {16838, 5758, 10113, 17515, 31051};
    for (int32_t v : first) EXPECT_EQ(random_next(), v);
    random_seed(1);
    EXPECT_EQ(random_next(), 16838);
}
