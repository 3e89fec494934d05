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

// The logical palette (256 entries) and palette_quads (256 blue-green-red-0 quads), as
// px_make_palette and px_set_palette_entries left them.
const PlatPaletteEntry* px_logical_palette();
const uint8_t* px_palette_quads();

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

// Archive search shared by px_lib_find and px_show_pcx: 0 with the member's record in
// px_current_member and the file at its first byte, PX_ERR_IO or PX_ERR_NOT_FOUND.
struct DirectoryRecord {
    uint8_t name[12];
    uint32_t offset;
    uint32_t size;
    uint8_t kind;
};
extern DirectoryRecord px_current_member;
int32_t px_lib_locate(const char* name, int32_t library);

// Picture and animation internals.
int32_t px_fit_palette(int32_t start, int32_t count, uint8_t* palette);

// Pixel loops shared by the picture and animation code (SSE2 on x86-64, a portable path
// elsewhere or with PX_PORTABLE defined, the same results on both).
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(PX_PORTABLE)
#include <emmintrin.h>
#define PX_SSE2 1
#else
#define PX_SSE2 0
#endif
// counts[v] = the number of bytes of pixels[0..size) that hold v (not saturated).
void px_count_indexes(const uint8_t* pixels, int64_t size, uint32_t counts[256]);
// dst[k] = map[src[k]] for k < n; dst may be src.
void px_remap_bytes(uint8_t* dst, const uint8_t* src, int64_t n, const uint8_t map[256]);
// A palette of 256 triples split into its components.
struct PxComponents {
    int32_t r[256], g[256], b[256];
    int16_t rg[512];  // (r, g) of each colour, side by side
    int16_t b0[512];  // (b, 0) of each colour
};
void px_palette_components(const uint8_t* palette, PxComponents* c);
// out[j] = squared distance from colour i to colour j, or'ed with dead[j] (0, or 0x7FFFFFFF
// for a colour out of use), for j from i + 1 to 255; 0x7FFFFFFF for j up to i.
void px_distance_row(const PxComponents& c, int32_t i, const int32_t dead[256], int32_t out[256]);
// Colour i's smallest distance to a later colour in use (0x7FFFFFFF when there is none), the
// first and the last later colour at it (-1 when none), and how many lie at it.
struct PxRowMinimum {
    int32_t distance, first, last, ties;
};
PxRowMinimum px_row_minimum(const PxComponents& c, int32_t i, const int32_t dead[256]);

// The gfx modules' parts of px_gfx_reset: drawing state, mouse state, fonts and text settings.
void px_draw_reset();
void px_cursor_reset();
void px_font_reset();

// Image part internals beyond the above (archive.cpp, pcx.cpp, flic.cpp).
// Each module's share of px_image_reset.
void px_pcx_reset();
void px_flic_reset();
// Fits the animation palette into entries 10-245 (with PX_FLIC_NO_FIT in flags: takes its
// entries 10-245 as they are), rebuilding the colour map every 8-bit pixel passes through.
// Writes the 236 resulting triples to survivors (708 bytes).
void px_flic_fit_palette(int32_t flags, uint8_t* survivors);
// The map that 8-bit animation pixels pass through (256 entries).
const uint8_t* px_flic_color_map();
