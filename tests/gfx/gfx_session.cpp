/*
 * Builds the state the graphics tests start from and reads back what they drew. A session readies
 * platform, window and palette, and buffers are then allocated and selected in it.
 */
#include "tests/gfx/gfx_session.h"

namespace {

int32_t test_window_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    return plat_def_window_proc(window, message, wparam, lparam);
}

}  // namespace

GfxSession start_session(const HeadlessConfig& config) {
    // The library goes first, so its buffers return to the platform before that is reset.
    px_gfx_reset();
    headless_reset(config);
    GfxSession s{};
    plat_register_class("PXTEST", CS_OWNDC | CS_HREDRAW | CS_VREDRAW, test_window_proc);
    s.window = plat_create_window("PXTEST", "gfx test", WS_POPUP, 0, 0, 640, 480);
    s.dc = plat_get_dc(s.window);
    px_set_dc(s.dc);
    s.palette = px_make_palette();
    px_realize_palette(s.palette);
    px_init();
    px_set_depth(8);
    return s;
}

int32_t new_buffer(int32_t width, int32_t height) {
    int32_t handle = px_buffer_alloc(width, height);
    // EXPECT is used because a function returning a value cannot contain ASSERT.
    EXPECT_GE(handle, 0);
    EXPECT_EQ(px_buffer_select(handle), 0);
    px_buffer_colors();
    return handle;
}

std::vector<uint8_t> active_pixels() {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < px_active.height; y++) {
        for (int32_t x = 0; x < px_active.width; x++) {
            out.push_back(static_cast<uint8_t>(px_get_pixel(x, y)));
        }
    }
    return out;
}
