// A fresh library on a fresh headless platform for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"
#include "platform/headless.h"

// Resets backend and library, opens a 640 x 480 window and runs the start-up calling order:
// px_set_dc, px_make_palette, px_realize_palette, px_init, px_set_depth(8).
struct GfxSession {
    PlatWindow window;
    PlatDC dc;
    PlatPalette palette;
};
GfxSession start_session(const HeadlessConfig& config = HeadlessConfig{});

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override { session = start_session(); }
    // Gives the buffers back, so a leak checker sees only the library's own leaks.
    void TearDown() override { px_gfx_reset(); }
    void restart(const HeadlessConfig& config) { session = start_session(config); }
    GfxSession session;
};

// Allocates and selects a buffer and gives it its colour table.
int32_t new_buffer(int32_t width, int32_t height);

// The pixels of the active 8-bit buffer, top row first, as px_get_pixel reads them.
std::vector<uint8_t> active_pixels();
