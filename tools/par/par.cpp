/*
 * Works out a slot machine's return, hit chances and spread by exact sums over the reel stops, by
 * a Markov chain and by simulated spins. A reel position is one number in base STOPS, and
 * position_payline turns it into symbols for the functions that score positions. For the chain,
 * spin_law plays the draw triples through spin_move, and its displacement list then feeds
 * transition_row, lag_covariances and markov_sheet. Both spin_move and simulate move the shared
 * global machine, so they must run one after the other, while the exact and chain arithmetic works
 * on local vectors.
 */
#include "tools/par/par.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "play/random.h"
#include "play/spin.h"

namespace {

typedef std::complex<double> Complex;

constexpr double PI = 3.14159265358979323846;

// A car with no coins still counts as a hit, the same test exact_sheet applies, so hit frequencies
// from the different methods can be compared.
bool hit_at(int32_t p1, int32_t p2, int32_t p3, int32_t coins) {
    LinePay pay = line_pays(p1, p2, p3, coins);
    return pay.coins > 0 || pay.car;
}

// Puts the reels at rest on 800 with no stop flags, as between two spins.
void reels_at_rest() {
    for (int32_t r = 0; r < REEL_COUNT; r++) machine.reel_pos[r] = REEL_WRAP;
    spin_finish();
}

// One spin of the real code from the reels' current positions.
void play_spin() {
    // The reels are not reset first, so successive calls carry their positions over and keep the
    // dependence between spins that simulate measures.
    SpinRun run = spin_begin();
    int32_t moved[REEL_COUNT];
    while (!spin_done()) spin_frame(&run, moved);
    // Must follow the frame loop, when the reels have reached their final rows; simulate takes its
    // symbols from machine.payline after this.
    read_payline();
    spin_finish();
}

// The 3-D discrete Fourier transform over Z20^3 of a function of the positions, with the
// kernel exp(sign 2 pi i (j . s) / 20), one axis at a time.
std::vector<Complex> fourier(const std::vector<Complex>& in, int32_t sign) {
    Complex roots[STOPS];
    for (int32_t k = 0; k < STOPS; k++) roots[k] = std::polar(1.0, sign * 2 * PI * k / STOPS);
    std::vector<Complex> a = in, b(POSITIONS);
    // Place values of the three stops in a position number, in the order position_index packs
    // them: 400, 20 and 1.
    const int32_t strides[3] = {STOPS * STOPS, STOPS, 1};
    for (int32_t axis = 0; axis < 3; axis++) {
        int32_t stride = strides[axis];
        for (int32_t i = 0; i < POSITIONS; i++) {
            // Splits i into its digit on this axis and the index with that digit zeroed. With
            // stride 20, i = 4327 has digit 16 and base 4007, and the sum then runs over 4007,
            // 4027 and so on up to 4387.
            int32_t digit = i / stride % STOPS;
            int32_t base = i - digit * stride;
            Complex sum = 0;
            for (int32_t s = 0; s < STOPS; s++)
                sum += a[base + s * stride] * roots[digit * s % STOPS];
            b[i] = sum;
        }
        // The output of one axis is the input of the next. Each entry of b is overwritten in a
        // pass, so the old contents need no clearing.
        a.swap(b);
    }
    // No division by the number of positions is made here; markov_sheet divides by its square
    // after taking squared magnitudes.
    return a;
}

// In-place radix-2 FFT; n is a power of two.
void fft(std::vector<Complex>* data, bool inverse) {
    std::vector<Complex>& a = *data;
    size_t n = a.size();
    // Puts the entries in bit-reversed order. j counts up with its carry running from the top bit
    // down, so for n = 8 it goes 4, 2, 6 while i goes 1, 2, 3. The test i < j swaps each pair once
    // instead of swapping it back.
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Joins pairs of finished transforms of length len / 2 into one of length len. Both inputs are
    // copied to u and v first because the results overwrite them.
    for (size_t len = 2; len <= n; len <<= 1) {
        double angle = 2 * PI / static_cast<double>(len) * (inverse ? 1 : -1);
        Complex step = std::polar(1.0, angle);
        for (size_t i = 0; i < n; i += len) {
            Complex w = 1;
            for (size_t k = 0; k < len / 2; k++) {
                Complex u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    // Only the inverse is scaled, so a forward and then an inverse transform give back the input.
    if (inverse) {
        for (Complex& c : a) c /= static_cast<double>(n);
    }
}

// Mean, and a 95 % half width, of a list of batch values.
Estimate batch_estimate(const std::vector<double>& values) {
    Estimate e = {0, 0};
    if (values.empty()) return e;
    double sum = 0;
    for (double v : values) sum += v;
    double mean = sum / values.size();
    double ss = 0;
    for (double v : values) ss += (v - mean) * (v - mean);
    e.value = mean;
    // The first division gives the sample variance and the second the variance of the mean: values
    // 1 and 3 have ss = 2 and a half width of 1.96. A single batch keeps half width 0, which means
    // no spread could be measured, not that the value is exact.
    if (values.size() > 1)
        e.half_width = 1.96 * std::sqrt(ss / (values.size() - 1) / values.size());
    return e;
}

// The sample standard deviation of a list, with a 95 % half width from the variance's own
// standard error (fourth moment), carried to the sd by the delta method.
Estimate sd_estimate(const std::vector<double>& values) {
    Estimate e = {0, 0};
    size_t m = values.size();
    if (m < 2) return e;
    double mean = 0;
    for (double v : values) mean += v;
    mean /= m;
    double m2 = 0, m4 = 0;
    for (double v : values) {
        double d = (v - mean) * (v - mean);
        m2 += d;
        m4 += d * d;
    }
    double var = m2 / (m - 1);
    m4 /= m;
    // The variance of a sample variance is about (fourth moment - squared second moment) / m.
    // Rounding can take that difference just below zero, hence the max before the root.
    double var_se = std::sqrt(std::max(0.0, m4 - (m2 / m) * (m2 / m)) / m);
    e.value = std::sqrt(var);
    // A small change in the variance changes its root by that amount over twice the root. An sd of
    // 0 would divide by zero, so its width is set to 0.
    e.half_width = e.value > 0 ? 1.96 * var_se / (2 * e.value) : 0;
    return e;
}

// Uses the normal approximation: 20 hits in 100 trials give 0.2 with a half width of 0.0784. With
// no hits, or nothing but hits, the width comes out as 0.
Estimate binomial_estimate(int64_t hits, int64_t trials) {
    Estimate e = {0, 0};
    if (trials <= 0) return e;
    double p = static_cast<double>(hits) / trials;
    e.value = p;
    e.half_width = 1.96 * std::sqrt(p * (1 - p) / trials);
    return e;
}

}  // namespace

int32_t stop_pos(int32_t stop) { return STOP_HEIGHT * (stop + 1); }

// The stops must already lie in 0 to STOPS - 1, as nothing is wrapped here; transition_row reduces
// them before calling.
int32_t position_index(int32_t s1, int32_t s2, int32_t s3) {
    return (s1 * STOPS + s2) * STOPS + s3;
}

void position_payline(int32_t position, int32_t payline[REEL_COUNT]) {
    // Undoes position_index: 863 splits into stops 2, 3 and 3.
    int32_t stops[REEL_COUNT] = {position / (STOPS * STOPS), position / STOPS % STOPS,
                                 position % STOPS};
    for (int32_t r = 0; r < REEL_COUNT; r++) payline[r] = payline_symbol(r, stop_pos(stops[r]));
}

const char* pay_row_label(int32_t row) {
    // Indexed by PayRowId, so the order here and in pay_row_symbols must follow that enum.
    static const char* const labels[ROW_COUNT] =
        {"0 0 0", "1 1 1", "2 2 2",           "3 3 3",        "any mix of 1, 2, 3",
         "4 4 4", "5 5 5", "any mix of 4, 5", "anything else"};
    return row >= 0 && row < ROW_COUNT ? labels[row] : "?";
}

const char* symbol_name(int32_t symbol) {
    // The symbol code is the index, so the names must stay in code order.
    static const char* const names[] = {"blank",      "single bar", "double bar",
                                        "triple bar", "seven",      "jackpot"};
    return symbol >= SYM_BLANK && symbol <= SYM_JACKPOT ? names[symbol] : "?";
}

const char* pay_row_symbols(int32_t row) {
    static const char* const names[ROW_COUNT] =
        {"three blanks", "three single bars", "three double bars", "three triple bars",
         "mixed bars",   "three sevens",      "three jackpots",    "mixed sevens and jackpots",
         "no win"};
    return row >= 0 && row < ROW_COUNT ? names[row] : "?";
}

int32_t pay_row_of(int32_t p1, int32_t p2, int32_t p3) {
    bool same = p1 == p2 && p2 == p3;
    // Adding p1 to ROW_BLANKS works only while the first four row ids run in step with the symbol
    // codes.
    if (same && p1 >= SYM_BLANK && p1 <= SYM_LOW_3) return ROW_BLANKS + p1;
    auto within = [&](int32_t low, int32_t high) {
        return p1 >= low && p1 <= high && p2 >= low && p2 <= high && p3 >= low && p3 <= high;
    };
    // Three equal low symbols have already returned above, so only true mixes get here: 1, 1, 3 is
    // a mix, while 1, 1, 4 falls through to ROW_OTHER.
    if (within(SYM_LOW_1, SYM_LOW_3)) return ROW_ANY_LOW;
    if (same && p1 == SYM_HIGH) return ROW_HIGH;
    if (same && p1 == SYM_JACKPOT) return ROW_JACKPOT;
    // Must come after the two tests for equal symbols, or three sevens would be taken as a mix.
    if (within(SYM_HIGH, SYM_JACKPOT)) return ROW_ANY_HIGH;
    return ROW_OTHER;
}

double outcome_value(int32_t p1, int32_t p2, int32_t p3, int32_t coins, double car_value) {
    LinePay pay = line_pays(p1, p2, p3, coins);
    return pay.coins + (pay.car ? car_value : 0.0);
}

bool exact_sheet(int32_t coins, double car_value, BetSheet* sheet, std::string* error) {
    // Filled locally and copied out only at the end, so a failed call leaves *sheet as it was.
    BetSheet s = {};
    s.coins = coins;
    s.car_value = car_value;
    s.rows.resize(ROW_COUNT);
    std::vector<bool> seen(ROW_COUNT, false);
    for (int32_t r = 0; r < ROW_COUNT; r++) s.rows[r].row = r;
    double sum = 0, sum_sq = 0, coins_sum = 0;
    int64_t hits = 0;
    for (int32_t pos = 0; pos < POSITIONS; pos++) {
        int32_t p[REEL_COUNT];
        position_payline(pos, p);
        LinePay pay = line_pays(p[0], p[1], p[2], coins);
        PayRow& row = s.rows[pay_row_of(p[0], p[1], p[2])];
        // The first payline found in a row fixes its pay and car flag, and each later one must
        // agree, since the row's contribution is computed from that single pay.
        if (!seen[row.row]) {
            seen[row.row] = true;
            row.pay = pay.coins;
            row.car = pay.car;
        } else if (row.pay != pay.coins || row.car != pay.car) {
            *error = std::string("the pay table pays the row \"") + pay_row_label(row.row) +
                     "\" in more than one way";
            return false;
        }
        row.combinations++;
        double value = pay.coins + (pay.car ? car_value : 0.0);
        sum += value;
        sum_sq += value * value;
        coins_sum += pay.coins;
        if (pay.coins > 0 || pay.car) hits++;
        if (pay.car) s.car_combinations++;
    }
    double n = POSITIONS;
    for (PayRow& row : s.rows) {
        row.probability = row.combinations / n;
        double value = row.pay + (row.car ? car_value : 0.0);
        // Dividing by coins makes this a share per coin wagered, so the contributions of the rows
        // add up to rtp.
        row.contribution = row.combinations * value / n / coins;
    }
    double mean = sum / n / coins;
    s.rtp = mean;
    s.rtp_coins_only = coins_sum / n / coins;
    s.hit_frequency = hits / n;
    // The mean is already per coin, so the mean square is divided by coins squared to match. The
    // max keeps a rounding error from reaching the root as a negative number.
    s.sd = std::sqrt(std::max(0.0, sum_sq / n / (double(coins) * coins) - mean * mean));
    s.volatility_index = VOLATILITY_Z * s.sd;
    s.jackpot_cycle = s.car_combinations > 0 ? n / s.car_combinations : 0;
    *sheet = s;
    return true;
}

std::vector<int64_t> draw_weights() {
    std::vector<int64_t> w(SPIN_DRAW_RANGE, 0);
    // Low residues can come up more often than high ones. If R ran from 0 to 9 with a range of 4,
    // residues 0 and 1 would each come up three times and 2 and 3 twice.
    for (int32_t v = 0; v <= RANDOM_MAX; v++) w[v % SPIN_DRAW_RANGE]++;
    return w;
}

SpinMove spin_move(const int32_t draws[REEL_COUNT]) {
    // Starting each call from the same rest keeps one triple's result independent of the triple
    // played before it.
    reels_at_rest();
    SpinRun run = spin_from_draws(draws);
    SpinMove move = {{0, 0, 0}, 0};
    int32_t rows[REEL_COUNT] = {0, 0, 0};
    while (!spin_done()) {
        int32_t before[REEL_COUNT], moved[REEL_COUNT];
        // Saved before spin_frame changes the positions, as the distance is taken from the
        // difference.
        for (int32_t r = 0; r < REEL_COUNT; r++) before[r] = machine.reel_pos[r];
        spin_frame(&run, moved);
        for (int32_t r = 0; r < REEL_COUNT; r++) {
            // Positions fall as a reel turns and wrap at REEL_WRAP. Going from 20 to 780 gives
            // -760, which the double modulo turns into 40 rows. This holds while a reel moves less
            // than a full turn in one frame.
            if (moved[r])
                rows[r] += ((before[r] - machine.reel_pos[r]) % REEL_WRAP + REEL_WRAP) % REEL_WRAP;
        }
        move.frames++;
    }
    for (int32_t r = 0; r < REEL_COUNT; r++) move.stops[r] = rows[r] / STOP_HEIGHT;
    spin_finish();
    return move;
}

SpinLaw spin_law() {
    SpinLaw law = {};
    std::vector<int64_t> w = draw_weights();
    // Triples that end in the same displacement are merged under one key, which keeps the
    // transition rows short.
    std::map<int32_t, int64_t> by_move;
    for (int32_t r = 0; r < REEL_COUNT; r++) {
        // Starts at the largest value so that the first triple replaces it.
        law.min_stops[r] = INT32_MAX;
        law.max_stops[r] = 0;
    }
    law.min_frames = INT32_MAX;
    for (int32_t a = 0; a < SPIN_DRAW_RANGE; a++) {
        for (int32_t b = 0; b < SPIN_DRAW_RANGE; b++) {
            for (int32_t c = 0; c < SPIN_DRAW_RANGE; c++) {
                const int32_t draws[REEL_COUNT] = {a, b, c};
                SpinMove m = spin_move(draws);
                int32_t key = 0;
                for (int32_t r = 0; r < REEL_COUNT; r++) {
                    law.min_stops[r] = std::min(law.min_stops[r], m.stops[r]);
                    law.max_stops[r] = std::max(law.max_stops[r], m.stops[r]);
                    // Packs the three moves like a position number. Moving 23 stops and moving 3
                    // end on the same stop, so the key takes the remainder, while the minimum and
                    // maximum above keep the full count.
                    key = key * STOPS + m.stops[r] % STOPS;
                }
                law.min_frames = std::min(law.min_frames, m.frames);
                law.max_frames = std::max(law.max_frames, m.frames);
                // The draws are treated as independent, so the weight of a triple is the product
                // of its three residue counts.
                by_move[key] += w[a] * w[b] * w[c];
            }
        }
    }
    law.total_weight = 0;
    // The total has to be complete before the next loop can turn weights into chances.
    for (const auto& kv : by_move) law.total_weight += kv.second;
    for (const auto& kv : by_move) {
        Displacement d;
        d.d[0] = kv.first / (STOPS * STOPS);
        d.d[1] = kv.first / STOPS % STOPS;
        d.d[2] = kv.first % STOPS;
        d.weight = kv.second;
        d.p = static_cast<double>(kv.second) / static_cast<double>(law.total_weight);
        law.moves.push_back(d);
    }
    return law;
}

std::vector<Transition> transition_row(const SpinLaw& law, int32_t from) {
    int32_t s[REEL_COUNT] = {from / (STOPS * STOPS), from / STOPS % STOPS, from % STOPS};
    std::vector<Transition> row;
    row.reserve(law.moves.size());
    for (const Displacement& d : law.moves) {
        int32_t t[REEL_COUNT];
        // Moving lowers the stop index. From stop 3 a move of 8 gives -5, which wraps to 15; the
        // added STOPS is needed because % keeps the negative sign.
        for (int32_t r = 0; r < REEL_COUNT; r++) t[r] = ((s[r] - d.d[r]) % STOPS + STOPS) % STOPS;
        row.push_back({position_index(t[0], t[1], t[2]), d.p});
    }
    return row;
}

std::vector<double> position_values(int32_t coins, double car_value) {
    std::vector<double> v(POSITIONS);
    for (int32_t pos = 0; pos < POSITIONS; pos++) {
        int32_t p[REEL_COUNT];
        position_payline(pos, p);
        v[pos] = outcome_value(p[0], p[1], p[2], coins, car_value);
    }
    return v;
}

std::vector<double> lag_covariances(const SpinLaw& law, const std::vector<double>& values,
                                    int32_t max_lag) {
    std::vector<std::vector<Transition>> rows(POSITIONS);
    // Built once and kept, because each lag goes through all the rows again.
    for (int32_t s = 0; s < POSITIONS; s++) rows[s] = transition_row(law, s);
    double mean = 0;
    for (double v : values) mean += v;
    mean /= POSITIONS;
    // expect[s] = E[value k spins after standing at s], by one matrix product per lag.
    std::vector<double> expect = values, next(POSITIONS);
    std::vector<double> cov;
    for (int32_t k = 0; k <= max_lag; k++) {
        double sum = 0;
        for (int32_t s = 0; s < POSITIONS; s++) sum += values[s] * expect[s];
        // Taken before the matrix product below, so k = 0 gives the plain variance. Positions are
        // weighted equally because the uniform distribution is the stationary one.
        cov.push_back(sum / POSITIONS - mean * mean);
        for (int32_t s = 0; s < POSITIONS; s++) {
            double e = 0;
            for (const Transition& t : rows[s]) e += t.p * expect[t.to];
            next[s] = e;
        }
        expect.swap(next);
    }
    return cov;
}

// Lags past the end of lag_cov count as zero, and lag_cov needs at least its lag 0 entry. For n =
// 3 and covariances 2, 1 and 0.5 the result is 6 + 4 + 1 = 11.
double session_variance(const std::vector<double>& lag_cov, int32_t n) {
    double var = n * lag_cov[0];
    for (int32_t k = 1; k < n && k < static_cast<int32_t>(lag_cov.size()); k++) {
        var += 2.0 * (n - k) * lag_cov[k];
    }
    return var;
}

MarkovSheet markov_sheet(const SpinLaw& law, double car_value) {
    MarkovSheet m = {};
    std::vector<std::vector<Transition>> rows(POSITIONS);
    for (int32_t s = 0; s < POSITIONS; s++) rows[s] = transition_row(law, s);

    // Column sums: each position is reached from exactly one position per displacement.
    std::vector<double> column(POSITIONS, 0.0);
    for (int32_t s = 0; s < POSITIONS; s++) {
        for (const Transition& t : rows[s]) column[t.to] += t.p;
    }
    for (double c : column) m.column_sum_error = std::max(m.column_sum_error, std::fabs(c - 1));

    // The chain moves by a displacement that does not depend on where the reels stand: a
    // random walk on Z20^3, whose eigenvalues are psi(j) = E[exp(-2 pi i j . D / 20)].
    std::vector<Complex> psi(POSITIONS, 0.0);
    for (int32_t j = 0; j < POSITIONS; j++) {
        int32_t jj[REEL_COUNT] = {j / (STOPS * STOPS), j / STOPS % STOPS, j % STOPS};
        Complex sum = 0;
        for (const Displacement& d : law.moves) {
            int32_t dot = 0;
            for (int32_t r = 0; r < REEL_COUNT; r++) dot += jj[r] * d.d[r];
            // The kernel repeats every STOPS, so reducing the dot product leaves the value
            // unchanged and keeps the angle small.
            sum += d.p * std::polar(1.0, -2 * PI * (dot % STOPS) / STOPS);
        }
        psi[j] = sum;
        // Character 0 is constant and has eigenvalue 1 in any such walk, so it is left out of the
        // search for the slowest one.
        if (j != 0 && std::abs(sum) > m.second_eigenvalue) {
            m.second_eigenvalue = std::abs(sum);
            for (int32_t r = 0; r < REEL_COUNT; r++) m.slowest[r] = jj[r];
        }
    }
    // The small margin keeps an eigenvalue of 1 that rounding has lowered slightly from passing as
    // less than 1.
    m.uniform_unique = m.second_eigenvalue < 1 - 1e-12;

    // From all reels at 800 (stop 19), how close the distribution comes to uniform.
    auto step = [&](const std::vector<double>& from, std::vector<double>* to) {
        // The loop below adds into *to, so it must start at zero, and from and to must be
        // different vectors.
        std::fill(to->begin(), to->end(), 0.0);
        for (int32_t s = 0; s < POSITIONS; s++) {
            if (from[s] == 0) continue;
            for (const Transition& t : rows[s]) (*to)[t.to] += from[s] * t.p;
        }
    };
    std::vector<double> dist(POSITIONS, 0.0), next(POSITIONS);
    dist[position_index(STOPS - 1, STOPS - 1, STOPS - 1)] = 1;
    // Ends only when all four entries have been met, so TV_SPINS must be strictly increasing and
    // start at 1 or more; an entry that k has already passed would never match.
    for (int32_t k = 1, i = 0; i < 4; k++) {
        step(dist, &next);
        dist.swap(next);
        if (k != TV_SPINS[i]) continue;
        double tv = 0;
        for (double p : dist) tv += std::fabs(p - 1.0 / POSITIONS);
        // Half the summed differences is the total variation distance. With all the chance on one
        // position it would be 0.999875, close to its upper limit of 1.
        m.tv_after[i++] = tv / 2;
    }

    // A fresh game: each reel at 40 k rows, k = R mod 17 (row 0 shows what row 800 shows).
    std::vector<double> reel_start(STOPS, 0.0);
    for (int32_t v = 0; v <= RANDOM_MAX; v++) {
        int32_t k = v % SETUP_STOPS;
        // k = 3 means row 120, which is stop index 2. k = 0 is stored as the last index because
        // rest positions run from 40 to 800 and not from 0.
        reel_start[k == 0 ? STOPS - 1 : k - 1] += 1.0 / (RANDOM_MAX + 1);
    }
    std::vector<double> fresh(POSITIONS);
    for (int32_t s = 0; s < POSITIONS; s++) {
        fresh[s] =
            reel_start[s / (STOPS * STOPS)] * reel_start[s / STOPS % STOPS] * reel_start[s % STOPS];
    }
    std::vector<std::vector<double>> bet_values(MAX_COINS);
    for (int32_t c = 0; c < MAX_COINS; c++) bet_values[c] = position_values(c + 1, car_value);
    double fresh_sum[MAX_COINS] = {0, 0, 0};
    for (int32_t t = 1; t <= SESSION_SPINS[1]; t++) {
        // The step comes before the scoring because a spin pays on where the reels land; the
        // starting position itself earns nothing.
        step(fresh, &next);
        fresh.swap(next);
        // One distribution serves the three bets, as the reel moves do not depend on the coins
        // played.
        for (int32_t c = 0; c < MAX_COINS; c++) {
            double e = 0;
            for (int32_t s = 0; s < POSITIONS; s++) e += fresh[s] * bet_values[c][s];
            fresh_sum[c] += e / (c + 1);
        }
        for (int32_t i = 0; i < 2; i++) {
            if (t != SESSION_SPINS[i]) continue;
            for (int32_t c = 0; c < MAX_COINS; c++) m.bets[c].fresh_rtp[i] = fresh_sum[c] / t;
        }
    }

    for (int32_t coins = 1; coins <= MAX_COINS; coins++) {
        MarkovBet& b = m.bets[coins - 1];
        b.coins = coins;
        const std::vector<double>& values = bet_values[coins - 1];
        std::vector<double> hit(POSITIONS);
        for (int32_t s = 0; s < POSITIONS; s++) {
            int32_t p[REEL_COUNT];
            position_payline(s, p);
            hit[s] = hit_at(p[0], p[1], p[2], coins) ? 1 : 0;
        }
        // Stationary (uniform) averages; the pair chances over one spin of the chain.
        double mean = 0, hits = 0, both = 0, value_pair = 0, value_sq = 0;
        for (int32_t s = 0; s < POSITIONS; s++) {
            mean += values[s];
            value_sq += values[s] * values[s];
            hits += hit[s];
            double next_hit = 0, next_value = 0;
            for (const Transition& t : rows[s]) {
                next_hit += t.p * hit[t.to];
                next_value += t.p * values[t.to];
            }
            // Adds up the chance of a hit now followed by a hit on the next spin; it is divided by
            // the number of positions below.
            both += hit[s] * next_hit;
            value_pair += values[s] * next_value;
        }
        mean /= POSITIONS;
        hits /= POSITIONS;
        both /= POSITIONS;
        double var = value_sq / POSITIONS - mean * mean;
        b.rtp = mean / coins;
        b.hit_frequency = hits;
        b.win_after_win = hits > 0 ? both / hits : 0;
        // In the long run the next spin also hits with chance hits, so a loss followed by a hit
        // has chance hits - both. With hits 0.2 and both 0.05 this gives 0.15 / 0.8 = 0.1875,
        // against 0.25 after a win.
        b.win_after_loss = hits < 1 ? (hits - both) / (1 - hits) : 0;
        b.lag1_correlation = var > 0 ? (value_pair / POSITIONS - mean * mean) / var : 0;

        // Cov at lag k = sum over j != 0 of |F(j)|^2 psi(j)^k / N^2, F the transform of the
        // values; a session of n spins sums n g0 + 2 sum (n - k) g_k of them.
        std::vector<Complex> f(values.begin(), values.end());
        std::vector<Complex> F = fourier(f, -1);
        for (int32_t i = 0; i < 2; i++) {
            int32_t n = SESSION_SPINS[i];
            double total = 0;
            // Starts at 1 because the j = 0 term is the squared mean, which a covariance leaves
            // out.
            for (int32_t j = 1; j < POSITIONS; j++) {
                double power = std::norm(F[j]);
                // Terms this small add next to nothing, and skipping them avoids the inner loop
                // over the session's spins.
                if (power < 1e-18) continue;
                Complex z = 1, lagged = 0;
                for (int32_t k = 1; k < n; k++) {
                    z *= psi[j];
                    lagged += static_cast<double>(n - k) * z;
                }
                // The values are real, so j and its negative give conjugate terms and the
                // imaginary parts cancel in the full sum; the real part is enough.
                total += power * (n + 2 * lagged.real());
            }
            double session_var = total / (double(POSITIONS) * POSITIONS);
            b.session_sd[i] = std::sqrt(std::max(0.0, session_var));
            // Independent spins have no covariance at any lag above 0, which leaves only n times
            // the variance of one spin.
            b.session_sd_independent[i] = std::sqrt(n * var);
        }
    }
    return m;
}

Simulation simulate(int64_t spins, uint32_t seed, double car_value) {
    Simulation sim = {};
    constexpr int32_t SESSION = SESSION_SPINS[1];
    constexpr int32_t SHORT_SESSION = SESSION_SPINS[0];
    // Only whole long sessions are played: a request for 2500 spins plays 2000, and one below 1000
    // plays none and leaves the estimates at 0.
    int64_t sessions = spins / SESSION;
    sim.spins = sessions * SESSION;
    sim.seed = seed;
    // Seeding comes before the burn-in, so the burn-in spins draw from the seeded sequence too.
    random_seed(seed);
    reels_at_rest();
    for (int32_t i = 0; i < BURN_IN; i++) play_spin();

    // One set per bet. won and hit_count restart with each long session and short_won with each
    // short one, while the counts of pairs run across session borders.
    struct Tally {
        std::vector<double> rtp, hits, net, short_net;
        double won = 0, short_won = 0;
        int64_t hit_count = 0, after_hit = 0, hit_after_hit = 0, after_loss = 0, hit_after_loss = 0;
        bool last_hit = false;
    } tally[MAX_COINS];
    for (int64_t i = 0; i < sim.spins; i++) {
        play_spin();
        const int32_t* p = machine.payline;
        // The same spins are scored at each bet, so the results for the three bets are not
        // independent of each other.
        for (int32_t c = 0; c < MAX_COINS; c++) {
            Tally& t = tally[c];
            double value = outcome_value(p[0], p[1], p[2], c + 1, car_value);
            bool hit = hit_at(p[0], p[1], p[2], c + 1);
            // The first counted spin has no recorded spin before it, so it enters neither
            // conditional count.
            if (i > 0) {
                if (t.last_hit) {
                    t.after_hit++;
                    t.hit_after_hit += hit;
                } else {
                    t.after_loss++;
                    t.hit_after_loss += hit;
                }
            }
            t.last_hit = hit;
            t.won += value;
            t.short_won += value;
            t.hit_count += hit;
            if ((i + 1) % SHORT_SESSION == 0) {
                // Net result is the winnings less the stake, which is c + 1 coins on each spin.
                t.short_net.push_back(t.short_won - SHORT_SESSION * (c + 1.0));
                t.short_won = 0;
            }
            if ((i + 1) % SESSION == 0) {
                t.rtp.push_back(t.won / (SESSION * (c + 1.0)));
                t.hits.push_back(static_cast<double>(t.hit_count) / SESSION);
                t.net.push_back(t.won - SESSION * (c + 1.0));
                t.won = 0;
                t.hit_count = 0;
            }
        }
    }
    for (int32_t c = 0; c < MAX_COINS; c++) {
        Tally& t = tally[c];
        SimBet& b = sim.bets[c];
        b.coins = c + 1;
        b.rtp = batch_estimate(t.rtp);
        b.hit_frequency = batch_estimate(t.hits);
        b.win_after_win = binomial_estimate(t.hit_after_hit, t.after_hit);
        b.win_after_loss = binomial_estimate(t.hit_after_loss, t.after_loss);
        b.session_sd[0] = sd_estimate(t.short_net);
        b.session_sd[1] = sd_estimate(t.net);
        b.session_net = t.net;
    }
    return sim;
}

std::vector<double> session_win_pmf(int32_t coins, int64_t car_value, int32_t n, size_t max_size) {
    std::vector<double> one;
    for (int32_t pos = 0; pos < POSITIONS; pos++) {
        int32_t p[REEL_COUNT];
        position_payline(pos, p);
        int64_t v = static_cast<int64_t>(outcome_value(p[0], p[1], p[2], coins, double(car_value)));
        // Checked before the resize below, so a large car value cannot make the vector grow past
        // max_size.
        if (v < 0 || static_cast<size_t>(v) >= max_size) return {};
        if (static_cast<size_t>(v) >= one.size()) one.resize(v + 1, 0.0);
        one[v] += 1.0 / POSITIONS;
    }
    // The highest total is n times the highest single win, plus one entry for a total of 0: a top
    // win of 10 over 3 spins needs 31 entries.
    size_t top = (one.size() - 1) * static_cast<size_t>(n) + 1;
    if (top > max_size) return {};
    // Grows to a power of two, as fft needs, and to at least top, since in a shorter array large
    // totals would wrap round onto small ones.
    size_t size = 1;
    while (size < top) size <<= 1;
    std::vector<Complex> a(size, 0.0);
    for (size_t i = 0; i < one.size(); i++) a[i] = one[i];
    fft(&a, false);
    // Multiplying transforms adds independent wins, so the nth power stands for the sum of n spins
    // without n separate convolutions.
    for (Complex& c : a) c = std::pow(c, n);
    fft(&a, true);
    std::vector<double> pmf(top);
    // Rounding in the transforms can leave tiny negative values where the chance is zero, so they
    // are raised to 0.
    for (size_t i = 0; i < top; i++) pmf[i] = std::max(0.0, a[i].real());
    return pmf;
}
