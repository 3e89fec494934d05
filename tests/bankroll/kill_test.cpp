// The game killed with SIGKILL at pseudo-random moments while it spins and saves after every
// spin: "slots.dat" must always be a whole, valid file of the last completed spin.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "play/machine.h"
#include "play/random.h"
#include "play/spin.h"
#include "present/bankroll.h"
#include "present/reels.h"
#include "present/ui.h"
#include "shell/input.h"
#include "tests/game/fixture.h"

namespace fs = std::filesystem;

namespace {

int32_t get32(const Bytes& b, size_t at) {
    return static_cast<int32_t>(
        static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
        static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// The file's checksum rule, restated from the format: pairwise differences of the six entries
// of each array, plus bankroll[0] and games[2] with their low halves keyed.
uint32_t expected_checksum(const Bytes& b) {
    uint32_t sum = 0;
    for (size_t i = 0; i < 6; i += 2)
        for (size_t array = 0; array < 4; array++)
            sum += static_cast<uint32_t>(get32(b, 24 * array + 4 * i)) -
                   static_cast<uint32_t>(get32(b, 24 * array + 4 * (i + 1)));
    sum += static_cast<uint32_t>(get32(b, 0)) ^ 0x5A3Cu;
    sum += static_cast<uint32_t>(get32(b, 24 + 8)) ^ 0x1E87u;
    return sum;
}

// Temporary files of the save in the current directory.
int temporaries_here() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind("slots.dat.new-", 0) == 0) count++;
    return count;
}

// A long session of three-coin spins, one every six seconds of virtual time.
[[noreturn]] void run_spinning_game() {
    HeadlessConfig config = fixture_config();
    config.time_limit_us = 100000ull * 1000000ull;
    begin_session(config);
    uint64_t t = headless_now_us() + 500000;
    headless_key_at(t, 'X');
    for (int i = 0; i < 20000; i++) headless_key_at(t += 6000000, '3');
    finish_session();
    _exit(0);
}

TEST(BankrollKill, KilledAtRandomMomentsNeverLeavesADamagedFile) {
    ScratchDir dir;
    write_data_set();

    // The kill moments come from a fixed little generator, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next_delay_ms = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return 20 + (seed >> 16) % 180;
    };

    const int rounds = 60;
    bool seen = false;
    int32_t last_games = 0;
    int leftover_temporaries = 0;
    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) run_spinning_game();
        std::this_thread::sleep_for(std::chrono::milliseconds(next_delay_ms()));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended before it was killed";

        if (temporaries_here() > 0) leftover_temporaries++;
        if (!fs::exists("slots.dat")) {
            // Only before the very first save.
            ASSERT_FALSE(seen) << "the file disappeared";
            continue;
        }
        seen = true;
        std::ifstream in("slots.dat", std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(b.size(), 100u);
        ASSERT_EQ(static_cast<uint32_t>(get32(b, 96)), expected_checksum(b));
        int32_t bankroll = get32(b, 0), games = get32(b, 24), action = get32(b, 48),
                won = get32(b, 72);
        // A file of one completed spin: every coin bet is in action, every win in amount_won.
        EXPECT_EQ(bankroll + action - won, 100);
        EXPECT_EQ(action, 3 * games);
        // A damaged file read at the next start would have put the games back to 0.
        EXPECT_GE(games, last_games);
        last_games = games;
    }
    // The kills must have landed among many saves for the test to mean anything.
    EXPECT_GT(last_games, rounds);
    std::printf("%d rounds, %d spins saved in all, %d kills left a temporary file beside it\n",
                rounds, last_games, leftover_temporaries);
    // The next save that completes removes what killed saves left.
    headless_reset(fixture_config());
    bankroll_reset();
    load_bankroll(0);
    save_bankroll();
    bankroll_reset();
    EXPECT_EQ(temporaries_here(), 0);
}

}  // namespace

namespace {

// What a three-coin spin pays when the generator is at this seed as it starts, the reels
// standing at the positions given; the machine is left as it was.
LinePay spin_outcome(const int32_t start[REEL_COUNT], uint32_t seed) {
    const MachineState saved = machine;
    for (int32_t r = 0; r < REEL_COUNT; r++) machine.reel_pos[r] = start[r];
    random_seed(seed);
    SpinRun run = spin_begin();
    int32_t moved[REEL_COUNT];
    while (!spin_done()) spin_frame(&run, moved);
    read_payline();
    LinePay pay = line_pays(machine.payline[0], machine.payline[1], machine.payline[2], 3);
    machine = saved;
    return pay;
}

// SIGKILL at the first coin of a 300-coin count-up (some 66 s of it still to come): the file
// already holds the spin with its win.
TEST(BankrollKill, KilledDuringTheCountUpKeepsTheWin) {
    ScratchDir dir;
    write_data_set();
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        begin_session(fixture_config());
        key_down('X');
        // Reels at rest stand on stops; some starting stops and draws end on three of the
        // 300-coin symbol.
        int32_t start[REEL_COUNT] = {0, 0, 0};
        uint32_t seed = 1;
        for (;; seed++) {
            for (int32_t r = 0; r < REEL_COUNT; r++)
                start[r] = static_cast<int32_t>((seed >> (5 * r)) % 20) * STOP_HEIGHT;
            if (spin_outcome(start, seed).coins == 300) break;
            if (seed > 1000000) _exit(3);
        }
        for (int32_t r = 0; r < REEL_COUNT; r++) machine.reel_pos[r] = start[r];
        random_seed(seed);
        // The count-up looks for input before its first coin: the game dies there.
        ui_set_input_check([]() -> int32_t {
            raise(SIGKILL);
            return 0;
        });
        play_request(REQUEST_THREE_COINS);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "no count-up was reached";
    std::ifstream in("slots.dat", std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 100u);
    ASSERT_EQ(static_cast<uint32_t>(get32(b, 96)), expected_checksum(b));
    EXPECT_EQ(get32(b, 0), 100 - 3 + 300);  // bankroll
    EXPECT_EQ(get32(b, 24), 1);             // games
    EXPECT_EQ(get32(b, 48), 3);             // action
    EXPECT_EQ(get32(b, 72), 300);           // amount won
}

}  // namespace
