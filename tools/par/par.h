// The machine's PAR sheet: the exact figures over the 20 x 20 x 20 stops, the spins as a
// Markov chain over the reel positions, and a simulation with the machine's own spin code.
// Everything is computed from play/ (strips, pay table, spin frames); nothing is copied.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "play/machine.h"
#include "play/spin.h"

// Distinct stops of a reel and the reel positions of the chain (three stop indexes).
constexpr int32_t STOPS = REEL_WRAP / STOP_HEIGHT;
constexpr int32_t POSITIONS = STOPS * STOPS * STOPS;
constexpr int32_t MAX_COINS = 3;

// A stop index 0..19 is the rest position STOP_HEIGHT * (index + 1), 40..800: the positions a
// reel stands at after a spin.
int32_t stop_pos(int32_t stop);
// A position number 0..7999 is (stop of reel 1) * 400 + (stop of reel 2) * 20 + stop of reel 3.
int32_t position_index(int32_t s1, int32_t s2, int32_t s3);
// The payline symbols of a position.
void position_payline(int32_t position, int32_t payline[REEL_COUNT]);

// ---------------------------------------------------------------------------------------------
// The exact sheet over independent uniform stops

// The rows of the pay table in the order it is walked (the first match wins); which row a
// payline falls into follows from its shape alone, the pay from line_pays.
enum PayRowId : int32_t {
    ROW_BLANKS = 0,
    ROW_LOW_1,
    ROW_LOW_2,
    ROW_LOW_3,
    ROW_ANY_LOW,
    ROW_HIGH,
    ROW_JACKPOT,
    ROW_ANY_HIGH,
    ROW_OTHER,
    ROW_COUNT
};
const char* pay_row_label(int32_t row);
// A symbol's name ("blank", "single bar", ... "jackpot"), and a pay-table row in those names.
const char* symbol_name(int32_t symbol);
const char* pay_row_symbols(int32_t row);
int32_t pay_row_of(int32_t p1, int32_t p2, int32_t p3);

struct PayRow {
    int32_t row;           // PayRowId
    int64_t combinations;  // of the 8,000
    int32_t pay;           // coins
    int32_t car;           // 1 when the row wins the car at this bet
    double probability;
    double contribution;  // to the RTP (per coin wagered), the car valued as the sheet says
};

struct BetSheet {
    int32_t coins;
    double car_value;          // coins the car is counted as
    double rtp;                // return per coin wagered, the car at car_value
    double rtp_coins_only;     // the car counted as 0
    double hit_frequency;      // chance that a spin pays coins or wins the car
    double sd;                 // standard deviation of the return per coin wagered
    double volatility_index;   // VOLATILITY_Z * sd
    int64_t car_combinations;  // 0 where the car cannot be won
    double jackpot_cycle;      // spins per car; 0 where it cannot be won
    std::vector<PayRow> rows;  // every row of the pay table, in its order
};

// z of a two-sided 90 % interval of the normal distribution.
constexpr double VOLATILITY_Z = 1.645;

// The sheet for a bet of 1 to 3 coins. Fails (false, with a message) if line_pays pays one
// row of the table differently for two paylines: the row labels would then be wrong.
bool exact_sheet(int32_t coins, double car_value, BetSheet* sheet, std::string* error);
// The value of a spin's outcome at a bet, the car at car_value.
double outcome_value(int32_t p1, int32_t p2, int32_t p3, int32_t coins, double car_value);

// ---------------------------------------------------------------------------------------------
// The spin algorithm as a Markov chain

// Each of the three draws of a spin is R mod SPIN_DRAW_RANGE, R from 0 to RANDOM_MAX
// (play/spin.h turns the draws into counts). How many of the RANDOM_MAX + 1 generator results
// give each residue 0..30.
std::vector<int64_t> draw_weights();

// How far the reels move in one spin: every reel stands still on a stop between spins and all
// moving reels share their position modulo 40, so the stops moved depend on the counts only.
struct SpinMove {
    int32_t stops[REEL_COUNT];  // stops moved, before wrapping (reel 1 about 7 to 10)
    int32_t frames;             // frames of the spin
};
// Plays one spin with the given draws (each 0 to SPIN_DRAW_RANGE - 1) through the game's
// spin_from_draws and spin_frame from a rest position.
SpinMove spin_move(const int32_t draws[REEL_COUNT]);

struct Displacement {
    int32_t d[REEL_COUNT];  // stops moved modulo 20: stop s goes to (s - d) mod 20
    int64_t weight;         // out of (RANDOM_MAX + 1)^3
    double p;
};
struct SpinLaw {
    std::vector<Displacement> moves;  // the distinct displacements with their chances
    int32_t min_stops[REEL_COUNT], max_stops[REEL_COUNT];
    int32_t min_frames, max_frames;
    int64_t total_weight;  // (RANDOM_MAX + 1)^3
};
// All 31^3 count triples played through spin_move, weighted by draw_weights.
SpinLaw spin_law();

struct Transition {
    int32_t to;
    double p;
};
// The row of the transition matrix for one position.
std::vector<Transition> transition_row(const SpinLaw& law, int32_t from);

struct MarkovBet {
    int32_t coins;
    double rtp;  // long run, the stationary distribution
    double hit_frequency;
    double win_after_win;              // P(hit | the spin before hit)
    double win_after_loss;             // P(hit | the spin before did not)
    double lag1_correlation;           // of the spin values
    double session_sd[2];              // sd of a session's net result over SESSION_SPINS spins
    double session_sd_independent[2];  // the same for independent uniform stops
    double fresh_rtp[2];  // mean RTP over the first SESSION_SPINS spins of a fresh game
};
constexpr int32_t SESSION_SPINS[2] = {100, 1000};

struct MarkovSheet {
    // The uniform distribution is stationary (every column sums to 1); it is the only one and
    // every start converges to it when the largest |eigenvalue| other than 1 is below 1.
    double column_sum_error;      // max |column sum - 1|
    double second_eigenvalue;     // largest |eigenvalue| over the non-trivial characters
    int32_t slowest[REEL_COUNT];  // its character j: the combination j . stops that mixes slowest
    bool uniform_unique;
    double tv_after[4];  // total variation distance to uniform after TV_SPINS spins
                         // from all reels on one stop
    MarkovBet bets[MAX_COINS];
};
constexpr int32_t TV_SPINS[4] = {1, 10, 100, 1000};
// The game sets each reel on one of the first REEL_SETUP_STOPS of its 20 stops at random when
// play begins, so a fresh game starts away from uniform.
constexpr int32_t SETUP_STOPS = REEL_SETUP_STOPS;

// The chain's figures for the three bets, the car at car_value.
MarkovSheet markov_sheet(const SpinLaw& law, double car_value);
// The spin values at a bet for every position (the car at car_value).
std::vector<double> position_values(int32_t coins, double car_value);
// Cov(value now, value k spins later) for k = 0..max_lag, by powers of the explicit matrix.
std::vector<double> lag_covariances(const SpinLaw& law, const std::vector<double>& values,
                                    int32_t max_lag);
// Var of the sum over n spins from lag covariances: n g0 + 2 sum (n - k) g_k.
double session_variance(const std::vector<double>& lag_cov, int32_t n);

// ---------------------------------------------------------------------------------------------
// Simulation with the real spin code

struct Estimate {
    double value;
    double half_width;  // of a 95 % confidence interval
};
struct SimBet {
    int32_t coins;
    Estimate rtp, hit_frequency, win_after_win, win_after_loss;
    Estimate session_sd[2];
    std::vector<double> session_net;  // net result of every SESSION_SPINS[1]-spin session
};
struct Simulation {
    int64_t spins;
    uint32_t seed;
    SimBet bets[MAX_COINS];
};
// Plays spins (after BURN_IN spins from all reels at 800) with random_seed(seed), the spin code
// of play/ and line_pays. The intervals come from batch means over sessions of 1,000 spins
// (so the serial correlation is in them); the conditional hit chances from binomial counts.
constexpr int32_t BURN_IN = 100;
Simulation simulate(int64_t spins, uint32_t seed, double car_value);

// ---------------------------------------------------------------------------------------------
// The exact distribution of a session's total win for independent uniform stops

// pmf[w] = chance that n spins at the bet win w coins in all (the car at car_value, which must
// be a whole number here). Empty if the support would exceed max_size.
std::vector<double> session_win_pmf(int32_t coins, int64_t car_value, int32_t n, size_t max_size);
