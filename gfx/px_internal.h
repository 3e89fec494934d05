// Pixmotor internals shared by gfx/ and image/. Not part of the public interface.
#pragma once

#include <cstdint>

#include "gfx/pixmotor.h"

// The one buffer that receives all drawing, the paste and the decoders' output: a copy of its
// slot taken when it was selected.
struct ActiveBuffer {
    int32_t slot;       // -1: no buffer is active
    int32_t depth;      // bits per pixel
    int32_t width;      // pixels, a multiple of 4
    int32_t height;     // rows
    int32_t max_row;    // height - 1, turns a row y into memory row max_row - y
    int32_t row_bytes;  // width * depth / 8
    int32_t size;       // row_bytes * height
    uint8_t* pixels;    // memory row 0 is the bottom row
    int32_t clip_left, clip_right, clip_top, clip_bottom;  // inclusive
};
extern ActiveBuffer px_active;

// The work areas of the image part: the transfer buffer through which file data pass (the
// library's own 4096 bytes, or a caller's block installed by px_flic_buffer), and the
// 10240-byte line buffer in which one decoded scan line is staged (also used for cursor
// planes).
constexpr int32_t PX_OWN_TRANSFER_SIZE = 4096;
constexpr int32_t PX_LINE_BUFFER_SIZE = 10240;
extern uint8_t* px_transfer_buffer;
extern int32_t px_transfer_size;
extern uint8_t px_own_transfer[PX_OWN_TRANSFER_SIZE];
extern uint8_t px_line_buffer[PX_LINE_BUFFER_SIZE];

// The current colour as a byte (8-bit drawing).
uint8_t px_color_byte();
// The depth setting of buffers allocated from now on (8, 16 or 24).
int32_t px_depth_setting();

// The window's device context given to px_set_dc.
PlatDC px_window_dc();

// One allocated buffer as its slot describes it, whether active or not.
struct PxSlotView {
    uint8_t* pixels;      // first pixel; memory row 0 is the bottom row
    int32_t depth;        // bits per pixel
    int32_t width;        // pixels, a multiple of 4
    int32_t height;       // rows
    int32_t header_size;  // info header + colour table in front of the pixels: 552, 1064, 108
    int32_t table_size;   // colour table: 512 (palette indexes), 1024 (RGB quads) or 0
};
// Fills view for an allocated buffer and returns true; false for a bad handle or a free slot.
bool px_slot_view(int32_t handle, PxSlotView* view);

// Text output's clipped primitives (clipped to the active buffer's clipping window).
void px_put_mono_clipped(const uint8_t* bitmap, int32_t bytes_per_row, int32_t rows);
void px_fill_rect_clipped(int32_t x1, int32_t x2, int32_t y1, int32_t y2);

// The graphics position.
int32_t px_position_x();
int32_t px_position_y();

// The gfx modules' parts of px_gfx_reset: drawing state, mouse state, fonts and text settings.
void px_draw_reset();
void px_cursor_reset();
void px_font_reset();

// ---- Test hooks: read-only views for the tests, the fuzzers and the benchmarks; the library
// itself does not call them.

// The logical palette (256 entries) and palette_quads (256 blue-green-red-0 quads), as
// px_make_palette and px_set_palette_entries left them.
const PlatPaletteEntry* px_logical_palette();
const uint8_t* px_palette_quads();
