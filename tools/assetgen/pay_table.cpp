/*
 * Gives each pay table row a bit mask of allowed symbols and finds a payline's row by testing the
 * masks from the top down.
 */
#include "tools/assetgen/pay_table.h"

#include "play/machine.h"

namespace {

constexpr uint32_t only(int32_t symbol) { return 1u << symbol; }

constexpr uint32_t BARS = only(SYM_LOW_1) | only(SYM_LOW_2) | only(SYM_LOW_3);
constexpr uint32_t SEVEN_AND_DIAMOND = only(SYM_HIGH) | only(SYM_JACKPOT);
constexpr uint32_t ANY = BARS | SEVEN_AND_DIAMOND | only(SYM_BLANK);

}  // namespace

// Exact rows must stand above the mixed rows that also admit them: three SYM_HIGH fit rows 5, 7
// and 8, and row 5 must win.
const PayTableRow pay_table_rows[PAY_TABLE_ROWS] = {
    {{SYM_BLANK, SYM_BLANK, SYM_BLANK}, nullptr, only(SYM_BLANK)},
    {{SYM_LOW_1, SYM_LOW_1, SYM_LOW_1}, nullptr, only(SYM_LOW_1)},
    {{SYM_LOW_2, SYM_LOW_2, SYM_LOW_2}, nullptr, only(SYM_LOW_2)},
    {{SYM_LOW_3, SYM_LOW_3, SYM_LOW_3}, nullptr, only(SYM_LOW_3)},
    {{SYM_LOW_1, SYM_LOW_2, SYM_LOW_3}, "ANY MIX OF BARS", BARS},
    {{SYM_HIGH, SYM_HIGH, SYM_HIGH}, nullptr, only(SYM_HIGH)},
    {{SYM_JACKPOT, SYM_JACKPOT, SYM_JACKPOT}, nullptr, only(SYM_JACKPOT)},
    {{SYM_HIGH, SYM_JACKPOT, SYM_HIGH}, "ANY MIX OF 7 AND \xe2\x99\xa6", SEVEN_AND_DIAMOND},
    {{SYM_BLANK, SYM_LOW_1, SYM_HIGH}, "ANY OTHER", ANY},
};

// Two SYM_LOW_1 and a SYM_LOW_2 fail rows 0-3 and stop at row 4, whose mask holds both.
int32_t pay_table_row(int32_t p1, int32_t p2, int32_t p3) {
    for (int32_t r = 0; r < PAY_TABLE_ROWS; r++) {
        uint32_t admits = pay_table_rows[r].admits;
        if ((admits >> p1 & 1) && (admits >> p2 & 1) && (admits >> p3 & 1)) return r;
    }
    return PAY_TABLE_ROWS - 1;
}
