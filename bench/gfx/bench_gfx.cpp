// Fills, copies, pastes and text against a memcpy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"
#include "platform/headless.h"

namespace {

int32_t bench_window_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    return plat_def_window_proc(window, message, wparam, lparam);
}

// The game's start-up order with two 640 x 480 buffers and one reel buffer.
struct Session {
    int32_t screen, machine, reel;
};

Session start() {
    px_gfx_reset();
    headless_reset(HeadlessConfig{});
    plat_register_class("PXBENCH", CS_OWNDC, bench_window_proc);
    PlatWindow window = plat_create_window("PXBENCH", "bench", WS_POPUP, 0, 0, 640, 480);
    px_set_dc(plat_get_dc(window));
    px_realize_palette(px_make_palette());
    px_init();
    px_set_depth(8);
    Session s{};
    s.screen = px_buffer_alloc(640, 480);
    s.machine = px_buffer_alloc(640, 480);
    s.reel = px_buffer_alloc(56, 1024);
    for (int32_t b : {s.machine, s.reel, s.screen}) {
        px_buffer_select(b);
        px_buffer_colors();
    }
    return s;
}

// A font of digits 16 pixels wide and 24 rows high with a mixed ink pattern.
std::vector<uint8_t> digit_font() {
    const int32_t r = 2, h = 24, cell = r * h;
    std::vector<uint8_t> image(194 + 96 * cell, 0);
    image[0] = static_cast<uint8_t>(r);
    image[1] = static_cast<uint8_t>(h);
    for (int32_t c = '0'; c <= '9'; c++) {
        int32_t j = c - 32;
        image[2 + j] = 16;
        image[98 + j] = static_cast<uint8_t>(h);
        for (int32_t i = 0; i < cell; i++)
            image[194 + j * cell + i] = static_cast<uint8_t>(0x5A ^ (i * 37 + c));
    }
    return image;
}

// The baseline's source and destination: two blocks of n bytes, filled, cut from one allocation
// so that they lie half a page apart modulo 4096. Two separate large allocations come back at
// the same offset within their pages, and a copy between such blocks stalls on 4K aliasing
// (loads that seem to depend on the stores just before them), which makes the C library's copy
// several times slower than it is between the game's buffers.
struct Blocks {
    explicit Blocks(size_t n) : block(static_cast<uint8_t*>(std::malloc(2 * n + 8192))) {
        from = block;
        uintptr_t end = reinterpret_cast<uintptr_t>(from + n);
        uintptr_t at =
            (end + 4095) / 4096 * 4096 + (reinterpret_cast<uintptr_t>(from) + 2048) % 4096;
        to = reinterpret_cast<uint8_t*>(at);
        std::memset(from, 1, n);
        std::memset(to, 2, n);
    }
    ~Blocks() { std::free(block); }
    uint8_t* block;
    uint8_t* from;
    uint8_t* to;
};

// The sizes come from the benchmark's arguments so that the compiler cannot turn the copy into
// an inline string move of a known length: the baseline is the C library's memcpy.
void BM_Memcpy(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(0));
    Blocks b(n);
    for (auto _ : state) {
        std::memcpy(b.to, b.from, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// The same bytes moved row by row, as the buffers hold them: a single large memcpy may take
// the cache-bypassing path of the C library, which rows of 640 bytes never do.
void BM_MemcpyRows(benchmark::State& state) {
    size_t row = static_cast<size_t>(state.range(0)), rows = static_cast<size_t>(state.range(1));
    Blocks b(row * rows);
    for (auto _ : state) {
        for (size_t i = 0; i < rows; i++) std::memcpy(b.to + i * row, b.from + i * row, row);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * row * rows));
}

// The fill's baselines: one memset of the bytes, and one a row.
void BM_Memset(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(0));
    Blocks b(n);
    int32_t value = 0;
    for (auto _ : state) {
        std::memset(b.to, ++value, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_MemsetRows(benchmark::State& state) {
    size_t row = static_cast<size_t>(state.range(0)), rows = static_cast<size_t>(state.range(1));
    Blocks b(row * rows);
    int32_t value = 0;
    for (auto _ : state) {
        ++value;
        for (size_t i = 0; i < rows; i++) std::memset(b.to + i * row, value, row);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * row * rows));
}

void BM_FillRect640x480(benchmark::State& state) {
    start();
    int32_t color = 0;
    for (auto _ : state) {
        px_set_color(++color);
        px_fill_rect(0, 639, 0, 479);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480);
}

void BM_CopyRect640x480(benchmark::State& state) {
    Session s = start();
    for (auto _ : state) {
        px_copy_rect(0, 639, 0, 479, 0, 479, s.machine, s.screen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480);
}

void BM_CopyRectReelFrame(benchmark::State& state) {
    // One reel's visible window into the screen, as a spin frame does.
    Session s = start();
    for (auto _ : state) {
        px_copy_rect(0, 55, 200, 321, 100, 400, s.reel, s.screen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 56 * 122);
}

void BM_PasteScreen(benchmark::State& state) {
    start();
    for (auto _ : state) {
        px_paste(0, 639, 0, 479, 0, 479);
        headless_clear_recorders();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480);
}

void BM_PasteReelRegion(benchmark::State& state) {
    start();
    for (auto _ : state) {
        px_paste(172, 467, 150, 271, 172, 271);
        headless_clear_recorders();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 296 * 122);
}

void BM_PrintMeter(benchmark::State& state) {
    start();
    std::vector<uint8_t> font = digit_font();
    px_font_load(font.data(), static_cast<int32_t>(font.size()));
    px_set_text_mode(1, -1);
    px_set_color(255);
    for (auto _ : state) {
        px_move(600, 440);
        px_print("1234567", 7);
        benchmark::ClobberMemory();
    }
    // The text's area: 7 glyphs of 16 x 24 pixels.
    state.SetBytesProcessed(state.iterations() * 7 * 16 * 24);
}

}  // namespace

// Each operation beside a memcpy of the same number of bytes.
BENCHMARK(BM_FillRect640x480);
BENCHMARK(BM_Memset)->Arg(640 * 480);
BENCHMARK(BM_MemsetRows)->Args({640, 480});
BENCHMARK(BM_CopyRect640x480);
BENCHMARK(BM_PasteScreen);
BENCHMARK(BM_Memcpy)->Arg(640 * 480);
BENCHMARK(BM_MemcpyRows)->Args({640, 480});
BENCHMARK(BM_CopyRectReelFrame);
BENCHMARK(BM_Memcpy)->Arg(56 * 122);
BENCHMARK(BM_MemcpyRows)->Args({56, 122});
BENCHMARK(BM_PasteReelRegion);
BENCHMARK(BM_Memcpy)->Arg(296 * 122);
BENCHMARK(BM_MemcpyRows)->Args({296, 122});
BENCHMARK(BM_PrintMeter);
BENCHMARK(BM_Memcpy)->Arg(7 * 16 * 24);

BENCHMARK_MAIN();
