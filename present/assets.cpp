#include "present/assets.h"

#include <cstring>

#include "gfx/pixmotor.h"
#include "platform/platform.h"
#include "present/ui.h"

AssetState assets = {};

namespace {

const char* const FONT_FAILURE = "Bad or missing font file in vantor.gxi. Can not continue.";

// Reads one font member into a block of its exact size and registers it. Returns the font
// number, or 0 after showing the start-up failure (missing, empty, unreadable, too large for
// memory or damaged). The block is kept in *image either way, for the shutdown to free.
int32_t load_font(const char* member, int32_t library, uint8_t** image) {
    int32_t size = px_lib_find(member, library);
    if (size <= 0) {
        startup_failure(FONT_FAILURE);
        return 0;
    }
    *image = static_cast<uint8_t*>(plat_mem_alloc(static_cast<size_t>(size)));
    if (!*image) {
        startup_failure(FONT_FAILURE);
        return 0;
    }
    if (px_lib_read(*image, size, library) != 0) {
        startup_failure(FONT_FAILURE);
        return 0;
    }
    int32_t number = px_font_load(*image, size);
    if (number == 0) startup_failure(FONT_FAILURE);
    return number;
}

int32_t alloc_buffer(int32_t width, int32_t height) {
    int32_t handle = px_buffer_alloc(width, height);
    assets.buffers_made += 1;
    return handle;
}

}  // namespace

void startup_failure(const char* text, const char* caption) {
    // Only the first failure is shown: the remaining start-up steps do not run.
    if (assets.startup_failed) return;
    assets.startup_failed = 1;
    PlatWindow window = ui_window();
    plat_message_box(window, text, caption, MB_OK | MB_ICONERROR);
    plat_post_message(window, WM_CLOSE, 0, 0);
}

void open_libraries() {
    assets.slots_library = px_lib_open("slots.gxi");
    if (assets.slots_library == 0) {
        startup_failure("Can not find the file slots.gxi.");
        return;
    }
    assets.game_library = px_lib_open("vantor.gxi");
    if (assets.game_library == 0) startup_failure("Can not find the file vantor.gxi.");
}

void create_buffers() {
    px_init();
    px_set_depth(8);
    // Allocation order fixes the handles: screen, machine, save, marquee, reels 1 to 3.
    assets.screen_buffer = alloc_buffer(640, 480);
    assets.machine_buffer = alloc_buffer(640, 480);
    assets.save_buffer = alloc_buffer(640, 480);
    assets.marquee_buffer = alloc_buffer(2300, 50);
    const int32_t large[4] = {assets.screen_buffer, assets.machine_buffer, assets.save_buffer,
                              assets.marquee_buffer};
    // Each buffer carries the logical palette's colour table.
    for (int32_t handle : large) {
        if (px_buffer_select(handle) == 0) px_buffer_colors();
    }
    for (int32_t r = 0; r < 3; r++) assets.reel_buffer[r] = alloc_buffer(56, 1024);
    for (int32_t r = 0; r < 3; r++) {
        if (px_buffer_select(assets.reel_buffer[r]) == 0) px_buffer_colors();
    }
    px_buffer_select(assets.screen_buffer);
}

void load_fonts() {
    assets.marfont_number = load_font("marfont.gxf", assets.slots_library, &assets.marfont_image);
    if (assets.startup_failed) return;
    assets.dotfont_number = load_font("dotfont.gxf", assets.game_library, &assets.dotfont_image);
    if (assets.startup_failed) return;
    px_font_select(assets.marfont_number);
}

void show_title() {
    px_buffer_select(assets.screen_buffer);
    px_show_pcx("vantit.pcx", PX_PCX_NO_FIT, assets.game_library);
    show_screen(assets.screen_buffer);
}

void show_screen(int32_t buffer) {
    px_buffer_select(buffer);
    px_paste(SCREEN.x1, SCREEN.x2, SCREEN.y1, SCREEN.y2, SCREEN.x1, SCREEN.y2);
    // The whole window now shows the buffer: no overlay is left on it.
    ui_clear_overlay();
}

void print_centered(const char* text, int32_t x, int32_t y) {
    px_set_spacing(0);
    px_set_text_mode(0, 0);
    px_move(x, y);
    px_print(text, static_cast<int32_t>(std::strlen(text)));
}

void print_left(const char* text, int32_t x, int32_t y) {
    px_set_text_mode(-1, -1);
    px_move(x, y);
    px_print(text, static_cast<int32_t>(std::strlen(text)));
}

void invert_rect(int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
    for (int32_t x = x1; x <= x2; x++) {
        px_move(x, y1);
        px_xor_line(x, y2);
    }
}

void invert_area(const Rect& a) { invert_rect(a.x1, a.x2, a.y1, a.y2); }

void fill_area(const Rect& a) { px_fill_rect(a.x1, a.x2, a.y1, a.y2); }

void paste_area(const Rect& a) { px_paste(a.x1, a.x2, a.y1, a.y2, a.x1, a.y2); }

void copy_area(const Rect& a, int32_t from, int32_t to) {
    px_copy_rect(a.x1, a.x2, a.y1, a.y2, a.x1, a.y2, from, to);
}

void free_fonts() {
    if (assets.marfont_image) plat_mem_free(assets.marfont_image);
    if (assets.dotfont_image) plat_mem_free(assets.dotfont_image);
    assets.marfont_image = nullptr;
    assets.dotfont_image = nullptr;
}

void assets_reset() {
    free_fonts();
    if (assets.slots_library > 0) plat_file_close(static_cast<PlatFile>(assets.slots_library));
    if (assets.game_library > 0) plat_file_close(static_cast<PlatFile>(assets.game_library));
    assets = {};
}
