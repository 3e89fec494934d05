// The game's archives, buffers and fonts, and the small drawing helpers the whole game uses.
#pragma once

#include <cstdint>

#include "play/layout.h"

struct AssetState {
    int32_t slots_library;   // "slots.gxi"
    int32_t game_library;    // "vantor.gxi"
    uint8_t* marfont_image;  // the bytes of "marfont.gxf", kept while the font is used
    uint8_t* dotfont_image;  // the bytes of "dotfont.gxf"
    int32_t marfont_number;  // menu, overlays, meters
    int32_t dotfont_number;  // marquee
    int32_t screen_buffer;   // 640 x 480: every frame is composed here
    int32_t machine_buffer;  // 640 x 480: the clean machine picture
    int32_t save_buffer;     // 640 x 480: what lies under an overlay; the jackpot's canvas
    int32_t marquee_buffer;  // 2300 x 50: the marquee strip
    int32_t reel_buffer[3];  // 56 x 1024 each: the reel strips
    int32_t buffers_made;    // how many of the seven buffers exist (shutdown frees only those)
    int32_t startup_failed;  // a start-up load failed and was shown: the rest of start-up is skipped
};
extern AssetState assets;

void open_libraries();
void create_buffers();
void load_fonts();
void show_title();
// Makes the buffer active and pastes all of it to the window; it stays active.
void show_screen(int32_t buffer);
void print_centered(const char* text, int32_t x, int32_t y);
void print_left(const char* text, int32_t x, int32_t y);
void invert_rect(int32_t x1, int32_t x2, int32_t y1, int32_t y2);
// The same for a rectangle of the layout.
void invert_area(const Rect& area);
// Fills a rectangle of the active buffer in the current colour.
void fill_area(const Rect& area);
// Pastes a rectangle of the active buffer to the same place in the window.
void paste_area(const Rect& area);
// Copies a rectangle from one buffer to the same place in another.
void copy_area(const Rect& area, int32_t from, int32_t to);
// Shows a start-up failure (caption "POKER" unless given) and requests the window's close;
// only the first failure is shown.
void startup_failure(const char* text, const char* caption = "POKER");
// Frees the font images (shutdown, after the buffers).
void free_fonts();
// Closes the archives and forgets every asset, as a fresh program has them (for tests that run
// several sessions in one process; a program keeps its archives open to the end).
void assets_reset();
