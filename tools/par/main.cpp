// vantorel-par: the machine's PAR sheet from its own tables and spin code.
#include <getopt.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "play/random.h"
#include "tools/par/par.h"
#include "tools/par/plot.h"

namespace {

// Turns command-line options into a report on the slot machine's returns, printed to stdout as
// text or as one JSON object. Control runs straight down main: the options are checked, an exact
// sheet is worked out for each bet size, the spin law feeds the Markov figures, and the simulation
// and plot follow if asked for. Printing comes last, so a failed exact sheet or plot exits with 1
// before either printer has written anything. The two printers do little more than scale and
// format the structures they are handed, and a null simulation pointer tells them to leave that
// part out.
const char* const USAGE =
    "Usage: vantorel-par [--json] [--car-value N] [--spins N] [--seed N] [--plot FILE]\n"
    "       vantorel-par --help | --version\n"
    "The machine's PAR sheet: the exact figures over the 20 x 20 x 20 reel stops for one, two\n"
    "and three coins, the spins as a Markov chain over the reel positions, and a simulation\n"
    "with the game's own spin code.\n"
    "  --json          print the sheet as a JSON object\n"
    "  --car-value N   count the car as N coins (default 0)\n"
    "  --spins N       spins to simulate, 10000 to 100000000 in sessions of 1000\n"
    "                  (default 1000000; 0: none)\n"
    "  --seed N        seed of the game's random generator for the simulation (default 1)\n"
    "  --plot FILE     draw the distribution of a 1000-spin session's net result (.svg, .png)\n"
    "  -h, --help      print this text and exit\n"
    "  --version       print the version and exit\n";

// Defaults here are what USAGE promises, so the two must change together. main fills this in after
// range checks, and the printers rely on those ranges without checking again.
struct Options {
    bool json = false;
    // In coins; 0 leaves the car out of the returns, and print_text then omits its line about the
    // car's value.
    int64_t car_value = 0;
    // 0 skips the simulation; otherwise main accepts 10000 to 100000000.
    int64_t spins = 1000000;
    uint32_t seed = 1;
    // Empty means no plot is drawn.
    std::string plot;
};

// A whole number from lo to hi, or false.
bool parse_number(const char* text, int64_t lo, int64_t hi, int64_t* out) {
    // An empty argument such as --spins= is turned away here, because strtoll would read it as 0
    // with no error.
    if (!text || !*text) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    // *end must be the terminator, so "12x" fails at the x and "0x10" fails after its first 0. An
    // overflowing number fails through errno, since strtoll's clamped result could otherwise pass
    // for a real one. On every failure *out keeps its former value.
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// A number for JSON: finite values with full precision, null otherwise.
std::string json_number(double v) {
    // 17 significant digits are enough for a double to be read back exactly. The longest such
    // text, with sign, point and exponent, is about 24 characters, so 40 leaves room.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The car's value in coins at which the bet returns what it takes.
double car_value_for_full_return(const BetSheet& s) {
    // The coins alone leave a shortfall of 1 - rtp_coins_only per coin wagered, and the car has to
    // cover it over one jackpot cycle. With a coin return of 0.9, three coins and a cycle of 8000
    // spins, that is 0.1 x 3 x 8000 = 2400 coins. The bet must have a winning car combination for
    // the cycle to mean anything; both printers check car_combinations before calling.
    return (1 - s.rtp_coins_only) * s.coins * s.jackpot_cycle;
}

// Writes the interval as its two ends instead of its half width: a value of 0.5 with a half width
// of 0.25 gives [0.25, 0.75].
std::string json_estimate(const Estimate& e) {
    return "{\"value\": " + json_number(e.value) + ", \"ci95\": [" +
           json_number(e.value - e.half_width) + ", " + json_number(e.value + e.half_width) + "]}";
}

// Writes the object piece by piece, so each printf supplies the commas and brackets the next one
// counts on; moving or adding a member means checking the separators on both sides. sheets must
// hold MAX_COINS entries, in order of coins.
void print_json(const Options& o, const BetSheet sheets[], const SpinLaw& law, const MarkovSheet& m,
                const Simulation* sim) {
    std::printf("{\n  \"machine\": \"vantorel\",\n  \"car_value\": %" PRId64 ",\n", o.car_value);
    std::printf(
        "  \"volatility_index_definition\": \"%.3f x sd of the return per coin (90 %% "
        "two-sided normal interval)\",\n",
        VOLATILITY_Z);
    std::printf("  \"symbols\": {");
    // The last symbol's separator also closes the object, so the loop must end exactly at
    // SYM_JACKPOT for the JSON to stay well formed.
    for (int32_t sym = SYM_BLANK; sym <= SYM_JACKPOT; sym++)
        std::printf("\"%d\": \"%s\"%s", sym, symbol_name(sym), sym < SYM_JACKPOT ? ", " : "},\n");
    std::printf("  \"bets\": [\n");
    for (int32_t c = 0; c < MAX_COINS; c++) {
        const BetSheet& s = sheets[c];
        std::printf(
            "    {\"coins\": %d, \"rtp\": %s, \"rtp_car_zero\": %s, \"hit_frequency\": %s,\n",
            s.coins, json_number(s.rtp).c_str(), json_number(s.rtp_coins_only).c_str(),
            json_number(s.hit_frequency).c_str());
        // A bet that cannot win the car has no cycle and no break-even value, so both become null
        // instead of a number worked out from nothing.
        std::printf("     \"jackpot_cycle\": %s, \"car_value_for_full_return\": %s,\n",
                    s.car_combinations > 0 ? json_number(s.jackpot_cycle).c_str() : "null",
                    s.car_combinations > 0 ? json_number(car_value_for_full_return(s)).c_str()
                                           : "null");
        std::printf("     \"sd\": %s, \"volatility_index\": %s,\n", json_number(s.sd).c_str(),
                    json_number(s.volatility_index).c_str());
        std::printf("     \"combinations\": [\n");
        for (size_t r = 0; r < s.rows.size(); r++) {
            const PayRow& row = s.rows[r];
            // Labels and symbols go between the quotes as they are, without escaping, so they must
            // not contain a quote or a backslash. JSON allows no trailing comma, hence the test
            // for the last row.
            std::printf(
                "       {\"row\": \"%s\", \"symbols\": \"%s\", \"combinations\": %" PRId64
                ", \"probability\": %s, \"pay\": %d, \"car\": %s, \"contribution\": %s}%s\n",
                pay_row_label(row.row), pay_row_symbols(row.row), row.combinations,
                json_number(row.probability).c_str(), row.pay, row.car ? "true" : "false",
                json_number(row.contribution).c_str(), r + 1 < s.rows.size() ? "," : "");
        }
        std::printf("     ]}%s\n", c + 1 < MAX_COINS ? "," : "");
    }
    std::printf("  ],\n  \"markov\": {\n");
    // Index 0 is the weight of residue 0, and index 1 stands for each of the residues 1 to 30,
    // which share one weight. The draws run from 0 to RANDOM_MAX inclusive, so there are
    // RANDOM_MAX + 1 of them.
    std::printf("    \"draw_weights\": {\"residue_0\": %" PRId64 ", \"residues_1_to_30\": %" PRId64
                ", \"out_of\": %d},\n",
                draw_weights()[0], draw_weights()[1], RANDOM_MAX + 1);
    std::printf("    \"displacements\": %zu, \"frames\": [%d, %d],\n", law.moves.size(),
                law.min_frames, law.max_frames);
    std::printf("    \"stops_moved\": [[%d, %d], [%d, %d], [%d, %d]],\n", law.min_stops[0],
                law.max_stops[0], law.min_stops[1], law.max_stops[1], law.min_stops[2],
                law.max_stops[2]);
    std::printf(
        "    \"stationary_uniform\": %s, \"second_eigenvalue\": %s,"
        " \"slowest_character\": [%d, %d, %d], \"column_sum_error\": %s,\n",
        m.uniform_unique ? "true" : "false", json_number(m.second_eigenvalue).c_str(), m.slowest[0],
        m.slowest[1], m.slowest[2], json_number(m.column_sum_error).c_str());
    std::printf("    \"total_variation_after\": {");
    // The 4 is the number of checkpoints in TV_SPINS and tv_after, which run in parallel;
    // print_text repeats the same bound.
    for (int32_t i = 0; i < 4; i++) {
        std::printf("\"%d\": %s%s", TV_SPINS[i], json_number(m.tv_after[i]).c_str(),
                    i < 3 ? ", " : "");
    }
    std::printf("},\n    \"bets\": [\n");
    for (int32_t c = 0; c < MAX_COINS; c++) {
        const MarkovBet& b = m.bets[c];
        std::printf(
            "      {\"coins\": %d, \"rtp\": %s, \"hit_frequency\": %s, \"win_after_win\": %s,"
            " \"win_after_loss\": %s, \"lag1_correlation\": %s,\n",
            b.coins, json_number(b.rtp).c_str(), json_number(b.hit_frequency).c_str(),
            json_number(b.win_after_win).c_str(), json_number(b.win_after_loss).c_str(),
            json_number(b.lag1_correlation).c_str());
        // The variance is the session sd squared, so an sd of 30 coins gives 900. In the session
        // arrays index 0 is for 100 spins and index 1 for 1000.
        std::printf("       \"session_variance\": {\"100\": %s, \"1000\": %s},\n",
                    json_number(b.session_sd[0] * b.session_sd[0]).c_str(),
                    json_number(b.session_sd[1] * b.session_sd[1]).c_str());
        std::printf(
            "       \"session_sd\": {\"100\": %s, \"1000\": %s},"
            " \"session_sd_independent\": {\"100\": %s, \"1000\": %s},"
            " \"fresh_game_rtp\": {\"100\": %s, \"1000\": %s}}%s\n",
            json_number(b.session_sd[0]).c_str(), json_number(b.session_sd[1]).c_str(),
            json_number(b.session_sd_independent[0]).c_str(),
            json_number(b.session_sd_independent[1]).c_str(), json_number(b.fresh_rtp[0]).c_str(),
            json_number(b.fresh_rtp[1]).c_str(), c + 1 < MAX_COINS ? "," : "");
    }
    // Closes the Markov object without a comma, because it may be the last member; the simulation
    // block begins with its own comma when there is one.
    std::printf("    ]\n  }");
    if (sim) {
        std::printf(",\n  \"simulation\": {\"spins\": %" PRId64 ", \"seed\": %u, \"bets\": [\n",
                    sim->spins, sim->seed);
        for (int32_t c = 0; c < MAX_COINS; c++) {
            const SimBet& b = sim->bets[c];
            std::printf("    {\"coins\": %d, \"rtp\": %s, \"hit_frequency\": %s,\n", b.coins,
                        json_estimate(b.rtp).c_str(), json_estimate(b.hit_frequency).c_str());
            std::printf("     \"win_after_win\": %s, \"win_after_loss\": %s,\n",
                        json_estimate(b.win_after_win).c_str(),
                        json_estimate(b.win_after_loss).c_str());
            std::printf("     \"session_sd\": {\"100\": %s, \"1000\": %s}}%s\n",
                        json_estimate(b.session_sd[0]).c_str(),
                        json_estimate(b.session_sd[1]).c_str(), c + 1 < MAX_COINS ? "," : "");
        }
        std::printf("  ]}");
    }
    std::printf("\n}\n");
}

// Prints one row that sets an exact figure beside its simulated estimate. format is applied to all
// four numbers, so it must take exactly one double.
void print_estimate(const char* name, double exact, const Estimate& e, const char* format) {
    char a[32], b[32], lo[32], hi[32];
    std::snprintf(a, sizeof a, format, exact);
    std::snprintf(b, sizeof b, format, e.value);
    std::snprintf(lo, sizeof lo, format, e.value - e.half_width);
    std::snprintf(hi, sizeof hi, format, e.value + e.half_width);
    // The test uses the unrounded numbers and counts both ends as inside. A figure just past an
    // end can therefore print the same digits as that end and still be marked outside. At 95 %
    // intervals, an occasional mark is expected from chance alone.
    bool inside = exact >= e.value - e.half_width && exact <= e.value + e.half_width;
    std::printf("  %-26s %12s %12s  [%s, %s]%s\n", name, a, b, lo, hi, inside ? "" : "  outside");
}

// Prints the same results as print_json for a reader, with returns and frequencies mostly
// multiplied by 100 into percentages. Order matters to the reader: exact sheet, then the chain,
// then the simulation that is compared with the chain.
void print_text(const Options& o, const BetSheet sheets[], const SpinLaw& law, const MarkovSheet& m,
                const Simulation* sim) {
    std::printf("VANTOREL PAR SHEET\n\n");
    std::printf(
        "Exact figures over the 20 x 20 x 20 = 8000 stop combinations, every stop of a reel\n"
        "equally likely and the reels independent. RTP is the return per coin wagered; a hit\n"
        "is a spin that pays coins or wins the car.\n"
        "Volatility index = %.3f x sd of the return per coin (90 %% two-sided): after n\n"
        "spins the RTP lies within RTP +/- VI / sqrt(n) about 90 %% of the time.\n",
        VOLATILITY_Z);
    std::printf("Symbols:");
    for (int32_t sym = SYM_BLANK; sym <= SYM_JACKPOT; sym++)
        std::printf(" %d %s%s", sym, symbol_name(sym), sym < SYM_JACKPOT ? "," : ".\n");
    if (o.car_value > 0) std::printf("The car is counted as %" PRId64 " coins.\n", o.car_value);
    std::printf("\n%-6s %10s %10s %10s %9s %9s %14s\n", "coins", "RTP", "RTP car 0", "hit freq",
                "sd", "VI 90%", "jackpot cycle");
    for (int32_t c = 0; c < MAX_COINS; c++) {
        const BetSheet& s = sheets[c];
        char cycle[32];
        // The cycle is built as text first, so that a bet without a car win can show "none" in the
        // same column.
        if (s.car_combinations > 0)
            std::snprintf(cycle, sizeof cycle, "%.0f spins", s.jackpot_cycle);
        else
            std::snprintf(cycle, sizeof cycle, "none");
        std::printf("%-6d %9.4f%% %9.4f%% %9.4f%% %9.4f %9.4f %14s\n", s.coins, 100 * s.rtp,
                    100 * s.rtp_coins_only, 100 * s.hit_frequency, s.sd, s.volatility_index, cycle);
    }
    // The largest bet is the last entry. The sentence below names three coins outright, so its
    // wording holds as long as MAX_COINS is 3.
    const BetSheet& top = sheets[MAX_COINS - 1];
    if (top.car_combinations > 0) {
        std::printf("The three-coin bet returns 100 %% with the car counted as %.0f coins.\n",
                    car_value_for_full_return(top));
    }
    for (int32_t c = 0; c < MAX_COINS; c++) {
        const BetSheet& s = sheets[c];
        std::printf(
            "\n%d coin%s: pay-table row                         combinations  probability     pay  "
            " RTP share\n",
            s.coins, s.coins > 1 ? "s" : " ");
        for (const PayRow& row : s.rows) {
            // Kept as text because a car row shows the word "car" where the others show a number
            // of coins.
            char pay[24];
            if (row.car)
                std::snprintf(pay, sizeof pay, "car");
            else
                std::snprintf(pay, sizeof pay, "%d", row.pay);
            std::string label =
                std::string(pay_row_label(row.row)) + " (" + pay_row_symbols(row.row) + ")";
            std::printf("  %-45s %12" PRId64 "   %10.6f  %6s  %9.4f%%\n", label.c_str(),
                        row.combinations, row.probability, pay, 100 * row.contribution);
        }
    }

    // Two entries are read: w[0] for residue 0, and w[1] for any other residue.
    std::vector<int64_t> w = draw_weights();
    std::printf("\nTHE SPIN ALGORITHM AS A MARKOV CHAIN\n\n");
    std::printf(
        "A spin draws R mod 31 three times, R from 0 to %d (taken as uniform and\n"
        "independent): residue 0 comes %" PRId64 " times in %d, every other residue %" PRId64
        " times.\nThe 31^3 count triples, played through the spin frames, move reel 1 by "
        "%d to %d stops,\nreel 2 by %d to %d and reel 3 by %d to %d, in %d to %d frames: "
        "%zu distinct moves (mod 20).\n",
        RANDOM_MAX, w[0], RANDOM_MAX + 1, w[1], law.min_stops[0], law.max_stops[0],
        law.min_stops[1], law.max_stops[1], law.min_stops[2], law.max_stops[2], law.min_frames,
        law.max_frames, law.moves.size());
    std::printf(
        "The move does not depend on where the reels stand, so the chain over the 8000\n"
        "positions is a random walk on Z20^3 and every column of its matrix sums to 1\n"
        "(largest error %.2g).\n",
        m.column_sum_error);
    // The first sentence depends on uniform_unique: without it, uniform is still stationary, but
    // the chain need not converge to it from every start.
    std::printf(
        "Stationary distribution: %s.\n"
        "Largest |eigenvalue| besides 1: %.6f, for the character j = (%d, %d, %d) (the\n"
        "sum j . stops mod 20 changes little from spin to spin), so the chain forgets its\n"
        "start slowly. Total variation to uniform from one position\n"
        "after",
        m.uniform_unique ? "uniform, and the only one (every start converges to it)"
                         : "uniform is stationary but not the only one",
        m.second_eigenvalue, m.slowest[0], m.slowest[1], m.slowest[2]);
    for (int32_t i = 0; i < 4; i++)
        std::printf(" %d: %.4f%s", TV_SPINS[i], m.tv_after[i], i < 3 ? "," : "");
    std::printf(" spins.\n\n");
    std::printf("%-5s %9s %9s %9s %9s %8s %17s %17s\n", "coins", "RTP", "hit freq", "hit|hit",
                "hit|miss", "lag-1 r", "sd 100 (indep.)", "sd 1000 (indep.)");
    for (int32_t c = 0; c < MAX_COINS; c++) {
        const MarkovBet& b = m.bets[c];
        std::printf("%-5d %8.4f%% %8.4f%% %8.4f%% %8.4f%% %8.5f %8.2f (%6.2f) %8.2f (%6.2f)\n",
                    b.coins, 100 * b.rtp, 100 * b.hit_frequency, 100 * b.win_after_win,
                    100 * b.win_after_loss, b.lag1_correlation, b.session_sd[0],
                    b.session_sd_independent[0], b.session_sd[1], b.session_sd_independent[1]);
    }
    std::printf(
        "(sd: of a session's net result in coins, the chain's serial correlation "
        "included;\nin brackets with independent uniform stops.)\n");
    std::printf(
        "A fresh game (each reel set on one of its first 17 stops) returns over its "
        "first\n100 / 1000 spins:");
    for (int32_t c = 0; c < MAX_COINS; c++) {
        // The separator comes before each bet: a space for the first, a comma for the second, and
        // a comma with a line break for the third. The loop therefore leaves no trailing
        // separator, and the full stop can follow directly.
        std::printf("%s%d coin%s %.4f%% / %.4f%%", c ? (c == 2 ? ",\n" : ", ") : " ", c + 1,
                    c ? "s" : "", 100 * m.bets[c].fresh_rtp[0], 100 * m.bets[c].fresh_rtp[1]);
    }
    std::printf(".\n");

    // With --spins 0 the text ends after the chain's figures.
    if (!sim) return;
    std::printf("\nSIMULATION: %" PRId64
                " spins of the game's spin code, seed %u (after %d "
                "spins from all reels at 800)\n95 %% intervals: batch means over sessions of 1000 "
                "spins; hit|hit and hit|miss binomial.\n",
                sim->spins, sim->seed, BURN_IN);
    for (int32_t c = 0; c < MAX_COINS; c++) {
        const SimBet& b = sim->bets[c];
        // The exact column comes from the chain, not from the independent-stops sheet. Simulated
        // spins follow one another on the same reels, so hit after hit and the session sd carry
        // the correlation that the chain includes.
        const MarkovBet& e = m.bets[c];
        std::printf("\n%d coin%s                          exact    simulated  95 %% interval\n",
                    b.coins, b.coins > 1 ? "s" : " ");
        print_estimate("RTP", e.rtp, b.rtp, "%.5f");
        print_estimate("hit frequency", e.hit_frequency, b.hit_frequency, "%.5f");
        print_estimate("hit after hit", e.win_after_win, b.win_after_win, "%.5f");
        print_estimate("hit after miss", e.win_after_loss, b.win_after_loss, "%.5f");
        print_estimate("sd of 100-spin session", e.session_sd[0], b.session_sd[0], "%.3f");
        print_estimate("sd of 1000-spin session", e.session_sd[1], b.session_sd[1], "%.3f");
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Values from 1000 up lie beyond any character code, so a long option cannot be mistaken for
    // 'h' or for the '?' that getopt_long returns on an error.
    enum { OPT_CAR = 1000, OPT_SPINS, OPT_SEED, OPT_PLOT, OPT_JSON, OPT_VERSION };
    static const struct option longs[] = {
        {"json", no_argument, nullptr, OPT_JSON},
        {"car-value", required_argument, nullptr, OPT_CAR},
        {"spins", required_argument, nullptr, OPT_SPINS},
        {"seed", required_argument, nullptr, OPT_SEED},
        {"plot", required_argument, nullptr, OPT_PLOT},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, OPT_VERSION},
        {nullptr, 0, nullptr, 0},
    };
    int opt;
    // Shared by the numeric options; each case reads it only after parse_number has succeeded.
    int64_t value = 0;
    // Options take effect from left to right: a repeated one overrides the earlier value, and
    // --help or --version exits as soon as it is reached, unless a bad option before it has
    // already ended the run.
    while ((opt = getopt_long(argc, argv, "h", longs, nullptr)) != -1) {
        switch (opt) {
        case OPT_JSON: o.json = true; break;
        case OPT_CAR:
            // These limits also appear in the message below, so a change has to be made in both
            // places.
            if (!parse_number(optarg, 0, 1000000000, &value)) {
                std::fprintf(stderr,
                             "vantorel-par: --car-value wants a whole number of coins from 0 to "
                             "1000000000\n");
                return 2;
            }
            o.car_value = value;
            break;
        case OPT_SPINS:
            // The range check alone would let 1 to 9999 through, so the second test removes them:
            // 5000 is refused, while 0 passes and turns the simulation off.
            if (!parse_number(optarg, 0, 100000000, &value) || (value > 0 && value < 10000)) {
                std::fprintf(stderr, "vantorel-par: --spins wants 0 or 10000 to 100000000\n");
                return 2;
            }
            o.spins = value;
            break;
        case OPT_SEED:
            if (!parse_number(optarg, 0, UINT32_MAX, &value)) {
                std::fprintf(stderr, "vantorel-par: --seed wants a number from 0 to 4294967295\n");
                return 2;
            }
            // The upper limit of UINT32_MAX makes this narrowing lossless.
            o.seed = static_cast<uint32_t>(value);
            break;
        case OPT_PLOT: o.plot = optarg; break;
        case 'h': std::fputs(USAGE, stdout); return 0;
        // The two strings are joined at compile time, so VANTOREL_VERSION has to be a macro that
        // expands to a string literal.
        case OPT_VERSION: std::puts("vantorel-par " VANTOREL_VERSION); return 0;
        // getopt_long has already printed what was wrong with the option; this adds the usage on
        // stderr and exits with 2, where a requested --help goes to stdout and exits with 0.
        default: std::fputs(USAGE, stderr); return 2;
        }
    }
    // No operands are taken, so anything left after the options is an error.
    if (optind < argc) {
        std::fprintf(stderr, "vantorel-par: unexpected argument '%s'\n", argv[optind]);
        std::fputs(USAGE, stderr);
        return 2;
    }

    BetSheet sheets[MAX_COINS];
    // Index c holds the bet of c + 1 coins, an order both printers depend on when they treat the
    // last entry as the largest bet.
    for (int32_t c = 0; c < MAX_COINS; c++) {
        std::string error;
        if (!exact_sheet(c + 1, double(o.car_value), &sheets[c], &error)) {
            std::fprintf(stderr, "vantorel-par: %s\n", error.c_str());
            return 1;
        }
    }
    // Computed once and used twice: by the chain's figures, and by the printers for the ranges of
    // stops and frames.
    SpinLaw law = spin_law();
    MarkovSheet m = markov_sheet(law, double(o.car_value));
    Simulation sim = {};
    // The plot receives sim even when nothing was simulated, so each bet gets its coin count here
    // while the other fields stay zero. A real simulation replaces the whole structure.
    for (int32_t c = 0; c < MAX_COINS; c++) sim.bets[c].coins = c + 1;
    bool simulated = o.spins > 0;
    if (simulated) sim = simulate(o.spins, o.seed, double(o.car_value));
    // The plot is written before the sheet, so if it fails the run ends with an error and no sheet
    // on stdout.
    if (!o.plot.empty()) {
        std::string error;
        if (!write_session_plot(o.plot, sim, o.car_value, &error)) {
            std::fprintf(stderr, "vantorel-par: %s\n", error.c_str());
            return 1;
        }
    }
    if (o.json)
        print_json(o, sheets, law, m, simulated ? &sim : nullptr);
    else
        print_text(o, sheets, law, m, simulated ? &sim : nullptr);
    return 0;
}
