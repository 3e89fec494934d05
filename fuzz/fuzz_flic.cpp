// FLI/FLC playback of the input, from the file and from a memory copy of exactly its size,
// into 8-, 16- and 24-bit buffers with every flag combination, at origins inside, across and
// beyond the buffer's edges; with rewinds and skips between the plays. On a processor with the
// player's AVX-512 path, everything is played again with it turned off, and every play must
// leave the same pixels and counts on both paths.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_session.h"
#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"
#include "image/flic_wide.h"

namespace {

constexpr int32_t ALL_FLAGS = 32;
// Origins for PX_FLIC_AT_POSITION: the corner, across the right and bottom edges, left of and
// above the buffer, wholly outside it.
const int32_t origins[4][2] = {{0, 0}, {150, 100}, {-30, -20}, {5000, 5000}};
// A damaged animation may ask for an hour a frame; only one short play per input waits.
constexpr int32_t WAITING_FRAMES = 2;

void fail(const char* what, int32_t value) {
    std::fprintf(stderr, "%s: %d\n", what, value);
    std::abort();
}

std::vector<uint8_t> static_entries() {
    const PlatPaletteEntry* palette = px_logical_palette();
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < 256; i++) {
        if (i >= 10 && i <= 245) continue;
        out.insert(out.end(), {palette[i].red, palette[i].green, palette[i].blue});
    }
    return out;
}

// What the plays of one pass left behind: each count and every pixel after it, folded.
struct Trace {
    uint64_t h = 14695981039346656037ull;
    void add(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
};

void play(FlicContext* context, int32_t flags, int32_t frames, Trace* trace) {
    std::vector<uint8_t> before = static_entries();
    px_move(origins[flags % 4][0], origins[flags % 4][1]);
    int32_t played = px_flic_play(context, frames, flags);
    if (played < 0 || (frames > 0 && played > frames)) fail("px_flic_play", played);
    if (static_entries() != before) fail("a static palette entry changed, flags", flags);
    trace->add(reinterpret_cast<const uint8_t*>(&played), sizeof played);
    trace->add(px_active.pixels, size_t(px_active.size));
}

// One pass of plays over the input; false when it cannot be opened. Only the first pass may
// wait on the clock.
bool pass(const uint8_t* data, size_t size, bool may_wait, Trace* trace) {
    fuzz_reset_library();
    std::string path = fuzz_write("a.flc", data, size);
    FlicContext context = {};
    int32_t rc = px_flic_open(path.c_str(), &context);
    if (rc != PX_OK) {
        if (rc != PX_ERR_CANNOT_OPEN && rc != PX_ERR_BAD_FLIC) fail("px_flic_open", rc);
        fuzz_check_released();
        return false;
    }
    uint8_t* copy = fuzz_copy(data, size);
    // File playback through a transfer buffer of a few bytes, so refills fall everywhere.
    std::vector<uint8_t> tiny(5);

    for (int32_t depth : {8, 16, 24}) {
        px_set_depth(depth);
        int32_t handle = px_buffer_alloc(200, 120);
        if (handle < 0) std::abort();
        px_buffer_select(handle);
        px_buffer_colors();
        for (int32_t flags = 0; flags < ALL_FLAGS; flags++) {
            bool memory = (flags & PX_FLIC_FROM_MEMORY) != 0;
            if (memory) {
                px_flic_buffer(copy, int32_t(size));
            } else if (flags & 8) {
                px_flic_buffer(tiny.data(), int32_t(tiny.size()));
            } else {
                px_flic_buffer(nullptr, 0);
            }
            // The play counts from the start of the data; a skip of one and a rewind follow.
            context.from_memory = memory ? 1 : 0;
            px_flic_skip(&context, -1);
            bool waits = depth == 8 && flags == PX_FLIC_FROM_MEMORY;
            // The waiting play draws what it draws without waiting, too.
            play(&context, waits && may_wait ? flags : flags | PX_FLIC_NO_DELAY,
                 waits ? WAITING_FRAMES : -1, trace);
            px_flic_skip(&context, -1);
            int32_t passed = px_flic_skip(&context, 3);
            if (passed < 0 || passed > 3) fail("px_flic_skip", passed);
            play(&context, flags | PX_FLIC_NO_DELAY, 1, trace);
            play(&context, flags | PX_FLIC_NO_DELAY, 2, trace);
        }
        px_flic_buffer(nullptr, 0);
        px_buffer_unselect();
        px_buffer_free(handle);
    }
    px_set_depth(8);
    px_flic_close(&context);
    std::free(copy);
    fuzz_check_released();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    bool has_wide = px_flic_wide_path(true);
    Trace wide;
    if (!pass(data, size, true, &wide) || !has_wide) return 0;
    px_flic_wide_path(false);
    Trace other;
    pass(data, size, false, &other);
    px_flic_wide_path(true);
    if (other.h != wide.h) fail("the AVX-512 path drew other frames than the SSE2 path", 0);
    return 0;
}
