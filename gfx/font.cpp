// Bitmap fonts (".gxf" images registered from memory) and text output.
#include <cstdint>
#include <cstring>

#include "gfx/font_layout.h"
#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"

namespace {

constexpr int32_t FONT_COUNT = 32;
constexpr int32_t GLYPH_COUNT = FONT_GLYPH_COUNT;
constexpr int32_t CELLS_OFFSET = FONT_HEADER_SIZE;
constexpr int32_t TEXT_MAX = 256;        // the text work area
constexpr int32_t UNDERLINE_OFFSET = 2;  // rows below the baseline
constexpr uint8_t ESCAPE = 127;
constexpr uint8_t UNDERLINE_TOGGLE = 95;  // '_' after the escape

struct FontEntry {
    uint8_t* widths;    // the image's widths (font_layout.h); heights and then cells follow
    int32_t cell_size;  // bytes per glyph cell; 0: the entry is free
    int32_t baseline;   // blank rows below the ink of capital A
};

struct FontState {
    FontEntry fonts[FONT_COUNT];  // font number n is entry n - 1
    int32_t current;              // the current font's number; 0: none yet
    FontEntry font;               // a copy of the current font's entry
    int32_t spacing;              // pixels added after every printed character
    int8_t horizontal = -1;       // < 0: first column at x; 0: centred on x; 1: last column at x
    int8_t vertical = -1;         // < 0: baseline on y; 0: centred on y; 1: tallest top at y
    uint8_t work[TEXT_MAX];       // px_print draws from this copy of the text
};

FontState text = {};

bool printable(uint8_t c) { return c >= 32 && c <= 126; }

int32_t glyph_width(int32_t j) { return text.font.widths[j]; }
int32_t glyph_height(int32_t j) { return text.font.widths[GLYPH_COUNT + j]; }
const uint8_t* glyph_cell(int32_t j) {
    return text.font.widths + (CELLS_OFFSET - FONT_WIDTHS_AT) +
           static_cast<int64_t>(j) * text.font.cell_size;
}

// Width + spacing summed over the printable bytes; escapes and their argument count nothing.
int64_t width_of(const uint8_t* s, int32_t n) {
    int64_t total = 0;
    for (int32_t i = 0; i < n; i++) {
        if (s[i] == ESCAPE) {
            i++;
            continue;
        }
        if (printable(s[i])) total += glyph_width(s[i] - 32) + text.spacing;
    }
    return total;
}

int64_t floor_half(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

void px_font_reset() { text = FontState{}; }

int32_t px_font_load(uint8_t* image, int32_t size) {
    int32_t entry = 0;
    while (entry < FONT_COUNT && text.fonts[entry].cell_size) entry++;
    if (entry == FONT_COUNT) return 0;
    if (!image || size < CELLS_OFFSET) return 0;
    int32_t cell = image[0] * image[1];
    if (cell == 0) return 0;
    if (size < CELLS_OFFSET + static_cast<int64_t>(GLYPH_COUNT) * cell) return 0;
    const uint8_t* widths = image + FONT_WIDTHS_AT;
    const uint8_t* heights = image + FONT_HEIGHTS_AT;
    for (int32_t j = 0; j < GLYPH_COUNT; j++) {
        if (((widths[j] + 7) / 8) * heights[j] > cell) return 0;
    }

    // Turn every glyph upside down so that its first row is its bottom row.
    for (int32_t j = 0; j < GLYPH_COUNT; j++) {
        int32_t r = (widths[j] + 7) / 8;
        int32_t h = heights[j];
        uint8_t* g = image + CELLS_OFFSET + j * cell;
        for (int32_t top = 0, bottom = h - 1; top < bottom; top++, bottom--) {
            for (int32_t b = 0; b < r; b++) {
                uint8_t t = g[top * r + b];
                g[top * r + b] = g[bottom * r + b];
                g[bottom * r + b] = t;
            }
        }
    }

    // Blank rows below capital A's ink: the first inked byte of its (now bottom-up) cell.
    const uint8_t* a = image + CELLS_OFFSET + 33 * cell;
    int32_t k = 0;
    while (k < cell && a[k] == 0) k++;
    if (k == cell) k = cell - 1;
    int32_t a_row_bytes = (widths[33] + 7) / 8;
    // A capital A of width 0 has no rows to count: the baseline is its bottom row.
    int32_t baseline = a_row_bytes ? k / a_row_bytes : 0;

    text.fonts[entry] = FontEntry{image + FONT_WIDTHS_AT, cell, baseline};
    text.current = entry + 1;
    text.font = text.fonts[entry];
    return text.current;
}

int32_t px_font_select(int32_t number) {
    if (number <= 0 || number > FONT_COUNT || !text.fonts[number - 1].cell_size) return PX_OK;
    text.current = number;
    text.font = text.fonts[number - 1];
    return PX_OK;
}

int32_t px_set_spacing(int32_t pixels) {
    text.spacing = pixels;
    return PX_OK;
}

int32_t px_set_text_mode(int32_t horizontal, int32_t vertical) {
    text.horizontal = static_cast<int8_t>(horizontal & 0xFF);
    text.vertical = static_cast<int8_t>(vertical & 0xFF);
    return PX_OK;
}

int32_t px_text_width(const char* s, int32_t n) {
    if (n <= 0 || !s || !text.current) return 0;
    // Measured over the whole text, even where px_print would draw only its first 256 bytes;
    // a sum beyond the 32-bit range is held at its end.
    int64_t total = width_of(reinterpret_cast<const uint8_t*>(s), n);
    if (total > INT32_MAX) total = INT32_MAX;
    if (total < INT32_MIN) total = INT32_MIN;
    return static_cast<int32_t>(total);
}

int32_t px_print(const char* s, int32_t n) {
    if (n <= 0 || !s || !text.current) return PX_OK;
    if (n > TEXT_MAX) n = TEXT_MAX;
    std::memcpy(text.work, s, static_cast<size_t>(n));
    int32_t clip_left = px_active.clip_left, clip_right = px_active.clip_right;
    int32_t clip_top = px_active.clip_top, clip_bottom = px_active.clip_bottom;
    px_active.clip_left = 0;
    px_active.clip_right = px_active.width - 1;
    px_active.clip_top = 0;
    px_active.clip_bottom = px_active.height - 1;

    int32_t baseline = text.font.baseline;
    int32_t start_y = px_position_y();
    int64_t x = px_position_x();
    // From here on y is the bottom row of the glyphs.
    int64_t y = static_cast<int64_t>(start_y) + baseline;
    int64_t total = width_of(text.work, n);
    int32_t maxh = 0;
    bool any = false;
    for (int32_t i = 0; i < n; i++) {
        if (text.work[i] == ESCAPE) {
            i++;
        } else if (printable(text.work[i])) {
            any = true;
            int32_t h = glyph_height(text.work[i] - 32);
            if (h > maxh) maxh = h;
        }
    }
    // A text with nothing printable is not justified: x stays where it was.
    if (text.horizontal >= 0 && any) x -= ((text.horizontal + 1) * (total - 1)) / 2;
    if (text.vertical >= 0) y += floor_half((text.vertical + 1) * int64_t{maxh - 1 - baseline});

    int64_t underline_row = y - baseline + UNDERLINE_OFFSET;
    bool underline = false;
    int64_t underline_start = 0;
    for (int32_t i = 0; i < n; i++) {
        uint8_t c = text.work[i];
        if (c == ESCAPE) {
            if (i + 1 >= n) break;
            uint8_t b = text.work[++i];
            if (b != UNDERLINE_TOGGLE) {
                px_set_color(b);
            } else if (!underline) {
                underline_start = x;
                underline = true;
            } else {
                px_fill_rect_clipped(static_cast<int32_t>(underline_start),
                                     static_cast<int32_t>(x - text.spacing - 1),
                                     static_cast<int32_t>(underline_row),
                                     static_cast<int32_t>(underline_row));
                underline = false;
            }
            continue;
        }
        if (!printable(c)) continue;
        int32_t j = c - 32;
        px_move(static_cast<int32_t>(x), static_cast<int32_t>(y));
        px_put_mono_clipped(glyph_cell(j), (glyph_width(j) + 7) / 8, glyph_height(j));
        x += glyph_width(j) + text.spacing;
    }

    px_active.clip_left = clip_left;
    px_active.clip_right = clip_right;
    px_active.clip_top = clip_top;
    px_active.clip_bottom = clip_bottom;
    px_move(static_cast<int32_t>(x), start_y);
    return PX_OK;
}
