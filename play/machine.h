// The slot machine's data and rules: symbols, reel strips, reel geometry, the payline, the pay
// table, the per-spin state and the accounts.
#pragma once

#include <cstdint>

enum SymbolId : int32_t {
    SYM_BLANK = 0,
    SYM_LOW_1 = 1,
    SYM_LOW_2 = 2,
    SYM_LOW_3 = 3,
    SYM_HIGH = 4,
    SYM_JACKPOT = 5,
};

struct SymbolRect {
    int32_t x1, x2, y1, y2;  // inclusive, in the machine picture
};
// Indexed by symbol 1 to 5; entry 0 (the blank) is unused.
extern const SymbolRect symbol_rect[6];

constexpr int32_t REEL_COUNT = 3;
constexpr int32_t STRIP_LENGTH = 25;
// Indexed [reel 0..2][strip index 0..24]; reel r of the rules is index r - 1.
extern const int32_t reel_strip[REEL_COUNT][STRIP_LENGTH];
// A stop is 40 rows of a reel's strip; 20 stops (800 rows) make the reel go round once.
constexpr int32_t STOP_HEIGHT = 40;
constexpr int32_t REEL_WRAP = 800;

struct MachineState {
    int32_t reel_pos[REEL_COUNT];       // buffer row at the top of each reel window
    int32_t payline[REEL_COUNT];        // the symbols on the payline after the last spin
    int32_t bet;                        // coins in for the coming spin, 0 to 3
    int32_t reel_stopping[REEL_COUNT];  // the reel's count is used up
    int32_t reel_stopped[REEL_COUNT];   // the reel has stopped
};
extern MachineState machine;

constexpr int32_t ACCOUNT_COUNT = 6;
struct AccountTable {
    int32_t bankroll[ACCOUNT_COUNT];    // credits in coins; may go negative
    int32_t games[ACCOUNT_COUNT];       // spins played
    int32_t action[ACCOUNT_COUNT];      // coins wagered in total
    int32_t amount_won[ACCOUNT_COUNT];  // coins won in total
};
extern AccountTable accounts;
constexpr int32_t account_index = 0;

// Every entry at its default: bankroll 100, the rest 0.
void set_default_accounts();
// Adds to an account entry, stopping at the limits of a signed 32-bit value instead of
// wrapping, so that a file with extreme values cannot overflow on the next spin.
void account_add(int32_t* entry, int64_t amount);

// The symbol on the payline of a reel (0..2) standing at position pos.
int32_t payline_symbol(int32_t reel, int32_t pos);

struct LinePay {
    int32_t coins;  // the win, 0 to 500
    int32_t car;    // 1 when the car is won (three jackpot symbols at three coins)
};
// The pay table lookup for payline symbols p1, p2, p3 and a bet of 1 to 3.
LinePay line_pays(int32_t p1, int32_t p2, int32_t p3, int32_t bet);
// The pay table's answer for the current payline and bet; its coins (0 for the car) are added
// to amount_won.
LinePay award_payline();

// What the player asked the machine for: the keys and buttons that lead to each are the
// shell's (shell/commands.cpp).
enum BetRequest : int32_t {
    REQUEST_NONE = 0,     // no coin and no spin: the bet is unchanged
    REQUEST_ONE_COIN,     // one more coin; the third spins
    REQUEST_TWO_COINS,    // two coins and a spin (coins already in go back first)
    REQUEST_THREE_COINS,  // three coins and a spin (coins already in go back first)
    REQUEST_SPIN,         // a spin, with one coin in when none is
};

// What a request did to the bet.
enum BetAction : int32_t {
    BET_NONE = 0,    // nothing asked: the bet is unchanged
    BET_PLACED = 1,  // coins went in; no spin yet
    BET_SPIN = 2,    // a spin is due (the bet is 1 to 3, its coins already taken)
};
// Takes coins for a request. The bankroll is not tested; it may go below zero.
BetAction place_bet(BetRequest request);
