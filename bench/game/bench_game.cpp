// One spin frame and one marquee step, on the headless backend with the fixture's data.
#include <benchmark/benchmark.h>

#include <memory>

#include "gfx/pixmotor.h"
#include "platform/headless.h"
#include "play/layout.h"
#include "play/machine.h"
#include "present/assets.h"
#include "present/attract.h"
#include "present/sound.h"
#include "present/ui.h"
#include "shell/input.h"
#include "shell/window.h"
#include "tests/game/fixture.h"

namespace {

// A session with the machine on screen, made once for all benchmarks.
void ensure_playing() {
    static std::unique_ptr<ScratchDir> dir;
    if (dir) return;
    dir = std::make_unique<ScratchDir>();
    write_data_set();
    begin_session(fixture_config());
    key_down('X');
}

// The work of one frame of a spin with all reels moving: three reel windows copied into
// screen_buffer and the reel area pasted to the window.
void BM_SpinFrame(benchmark::State& state) {
    ensure_playing();
    int32_t pos = 400;
    for (auto _ : state) {
        pos = pos <= 4 ? 800 : pos - 4;
        for (int32_t r = 0; r < REEL_COUNT; r++) {
            px_copy_rect(0, 55, pos, pos + 121, REEL_LEFT[r], 456, assets.reel_buffer[r],
                         assets.screen_buffer);
        }
        px_paste(105, 400, 335, 456, 105, 456);
        // The headless backend records every paste; the record is emptied so that it does
        // not grow with the iteration count.
        headless_clear_recorders();
    }
}
BENCHMARK(BM_SpinFrame);

// One marquee step as the idle loop makes it, message start and blanking included.
void BM_MarqueeStep(benchmark::State& state) {
    ensure_playing();
    for (auto _ : state) {
        marquee_step();
        attract.marquee_pos += 1;
        if (attract.marquee_pos >= attract.marquee_end) clear_message_area();
        headless_clear_recorders();
    }
}
BENCHMARK(BM_MarqueeStep);

}  // namespace

BENCHMARK_MAIN();
