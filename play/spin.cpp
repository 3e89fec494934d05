/*
 * Plays a spin frame by frame on the shared machine state. Three draws become a SpinRun, which
 * spin_frame advances until spin_done; read_payline then turns the resting positions into symbols.
 * spin_finish comes last, as the pay lookup still needs the bet.
 */
#include "play/spin.h"

#include "play/layout.h"
#include "play/random.h"

SpinRun spin_begin() {
    int32_t draws[REEL_COUNT];
    for (int32_t r = 0; r < REEL_COUNT; r++) draws[r] = random_next() % SPIN_DRAW_RANGE;
    return spin_from_draws(draws);
}

SpinRun spin_from_draws(const int32_t draws[REEL_COUNT]) {
    SpinRun run = {};
    int32_t frames = 0;
    for (int32_t r = 0; r < REEL_COUNT; r++) {
        // The sum carries over, so draws of 0, 10 and 30 give counts of 60, 130 and 220.
        frames += draws[r] + SPIN_MIN_FRAMES;
        run.count[r] = frames;
    }
    run.step = 4;
    run.left = REEL_AREA_LEFT[0];
    return run;
}

int32_t spin_frame(SpinRun* run, int32_t moved[REEL_COUNT]) {
    int32_t frame_left = run->left;
    for (int32_t r = 0; r < REEL_COUNT; r++) {
        moved[r] = 0;
        if (machine.reel_stopped[r]) continue;
        if (run->count[r] > 0) {
            run->count[r] -= 1;
        } else {
            machine.reel_stopping[r] = 1;
        }
        machine.reel_pos[r] -= run->step;
        // Positions stay within 1 to 800: 0 becomes 800, whose payline index 21 repeats entry 1.
        if (machine.reel_pos[r] <= 0) machine.reel_pos[r] += REEL_WRAP;
        moved[r] = 1;
        if (machine.reel_stopping[r] && machine.reel_pos[r] % STOP_HEIGHT == 0) {
            machine.reel_stopped[r] = 1;
            // Each stop slows the reels still moving at once; the later test wins.
            if (machine.reel_stopped[0]) {
                // Takes effect within this frame: reels later in the loop already move 2 rows.
                run->step = 2;
                run->left = REEL_AREA_LEFT[1];
            }
            if (machine.reel_stopped[1]) {
                run->step = 1;
                run->left = REEL_AREA_LEFT[2];
            }
        }
    }
    return frame_left;
}

int32_t spin_done() { return machine.reel_stopped[REEL_COUNT - 1] ? 1 : 0; }

void read_payline() {
    for (int32_t r = 0; r < REEL_COUNT; r++) {
        machine.payline[r] = payline_symbol(r, machine.reel_pos[r]);
    }
}

void spin_finish() {
    for (int32_t r = 0; r < REEL_COUNT; r++) {
        machine.reel_stopping[r] = 0;
        // Left set, this would make spin_frame skip the reel in the next spin.
        machine.reel_stopped[r] = 0;
    }
    machine.bet = 0;
}
