#include "play/machine.h"

#include <cstdint>

MachineState machine = {};
AccountTable accounts = {};

// Where each symbol's image lies in the machine picture (inclusive bounds).
const SymbolRect symbol_rect[6] = {
    {0, 0, 0, 0},          // blank: nothing is drawn
    {330, 385, 388, 403},  // low 1, 56 x 16
    {217, 272, 407, 440},  // low 2, 56 x 34
    {105, 160, 408, 445},  // low 3, 56 x 38
    {221, 266, 342, 401},  // high, 46 x 60
    {110, 154, 342, 401},  // jackpot, 45 x 60
};

// Twenty distinct stops per reel; entries 20 to 24 repeat 0 to 4 so the picture wraps
// without a seam. Reel 2 differs at index 19 (2 for 3), reel 3 at index 7 (1 for 5).
const int32_t reel_strip[REEL_COUNT][STRIP_LENGTH] = {
    {0, 4, 0, 3, 1, 2, 0, 5, 0, 2, 0, 4, 0, 1, 0, 5, 0, 3, 1, 3, 0, 4, 0, 3, 1},
    {0, 4, 0, 3, 1, 2, 0, 5, 0, 2, 0, 4, 0, 1, 0, 5, 0, 3, 1, 2, 0, 4, 0, 3, 1},
    {0, 4, 0, 3, 1, 2, 0, 1, 0, 2, 0, 4, 0, 1, 0, 5, 0, 3, 1, 3, 0, 4, 0, 3, 1},
};

void set_default_accounts() {
    for (int32_t i = 0; i < ACCOUNT_COUNT; i++) {
        accounts.bankroll[i] = 100;
        accounts.games[i] = 0;
        accounts.action[i] = 0;
        accounts.amount_won[i] = 0;
    }
}

void account_add(int32_t* entry, int64_t amount) {
    int64_t sum = static_cast<int64_t>(*entry) + amount;
    if (sum > INT32_MAX) sum = INT32_MAX;
    if (sum < INT32_MIN) sum = INT32_MIN;
    *entry = static_cast<int32_t>(sum);
}

int32_t payline_symbol(int32_t reel, int32_t pos) {
    // The payline is the middle of the 122-row window: 60 rows below the top.
    int32_t index = (pos + 60) / STOP_HEIGHT;
    if (reel < 0 || reel >= REEL_COUNT || index < 0 || index >= STRIP_LENGTH) return SYM_BLANK;
    return reel_strip[reel][index];
}

namespace {

bool all_equal(int32_t p1, int32_t p2, int32_t p3, int32_t s) {
    return p1 == s && p2 == s && p3 == s;
}

bool all_within(int32_t p1, int32_t p2, int32_t p3, int32_t low, int32_t high) {
    return p1 >= low && p1 <= high && p2 >= low && p2 <= high && p3 >= low && p3 <= high;
}

}  // namespace

LinePay line_pays(int32_t p1, int32_t p2, int32_t p3, int32_t bet) {
    LinePay pay = {0, 0};
    if (bet < 1 || bet > 3) return pay;
    // The pay table's rows, first match wins; columns are bets of 1, 2 and 3 coins.
    static const int32_t any_low[3] = {10, 10, 10};
    static const int32_t three_high[3] = {0, 150, 300};
    static const int32_t three_jackpot[3] = {0, 500, 0};
    static const int32_t any_high[3] = {0, 100, 200};
    int32_t column = bet - 1;
    if (all_equal(p1, p2, p3, SYM_BLANK)) {
        pay.coins = 2;
    } else if (all_equal(p1, p2, p3, SYM_LOW_1)) {
        pay.coins = 20;
    } else if (all_equal(p1, p2, p3, SYM_LOW_2)) {
        pay.coins = 40;
    } else if (all_equal(p1, p2, p3, SYM_LOW_3)) {
        pay.coins = 60;
    } else if (all_within(p1, p2, p3, SYM_LOW_1, SYM_LOW_3)) {
        pay.coins = any_low[column];
    } else if (all_equal(p1, p2, p3, SYM_HIGH)) {
        pay.coins = three_high[column];
    } else if (all_equal(p1, p2, p3, SYM_JACKPOT)) {
        pay.coins = three_jackpot[column];
        pay.car = bet == 3;
    } else if (all_within(p1, p2, p3, SYM_HIGH, SYM_JACKPOT)) {
        pay.coins = any_high[column];
    }
    return pay;
}

LinePay award_payline() {
    LinePay pay =
        line_pays(machine.payline[0], machine.payline[1], machine.payline[2], machine.bet);
    account_add(&accounts.amount_won[account_index], pay.coins);
    return pay;
}

BetAction place_bet(BetRequest request) {
    int32_t* bankroll = &accounts.bankroll[account_index];
    switch (request) {
    case REQUEST_ONE_COIN:
        machine.bet += 1;
        account_add(bankroll, -1);
        return machine.bet >= 3 ? BET_SPIN : BET_PLACED;
    case REQUEST_TWO_COINS:
    case REQUEST_THREE_COINS: {
        int32_t coins = request == REQUEST_TWO_COINS ? 2 : 3;
        account_add(bankroll, machine.bet - coins);
        machine.bet = coins;
        return BET_SPIN;
    }
    case REQUEST_SPIN:
        if (machine.bet == 0) {
            machine.bet = 1;
            account_add(bankroll, -1);
        }
        return BET_SPIN;
    case REQUEST_NONE: break;
    }
    return BET_NONE;
}
