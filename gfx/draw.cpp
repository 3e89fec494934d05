// Drawing into the active buffer, rectangle copies between buffers and the paste to the window.
#include <cstring>
#include <utility>

#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"

namespace {

struct DrawState {
    uint8_t color_byte;  // the current colour for 8-bit drawing
    uint32_t pattern;    // fill pattern: the byte four times, a 16-bit value twice, or 24 bits
    int32_t x, y;        // the graphics position
};

DrawState draw = {};

// A rectangle's bounds after clipping, inclusive.
struct Span {
    int64_t lo, hi;
};

Span clip_span(int64_t lo, int64_t hi, int64_t min, int64_t max) {
    return Span{lo < min ? min : lo, hi > max ? max : hi};
}

// Writes n bytes where byte i gets byte (phase + i) mod 4 of the pattern.
void fill_bytes(uint8_t* dst, int64_t n, uint32_t pattern, int64_t phase) {
    uint8_t b[8];
    for (int32_t i = 0; i < 8; i++) b[i] = static_cast<uint8_t>(pattern >> (8 * ((phase + i) % 4)));
    if (b[0] == b[1] && b[0] == b[2] && b[0] == b[3]) {
        std::memset(dst, b[0], static_cast<size_t>(n));
        return;
    }
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(dst + i, b, 4);
    for (; i < n; i++) dst[i] = b[i % 4];
}

uint8_t* row_start(int64_t y) {
    return px_active.pixels + (px_active.max_row - y) * px_active.row_bytes;
}

// Visits the pixels of a mono bitmap whose bottom-left corner is at the graphics position and
// which lie inside the window left..right, top..bottom (already within the buffer).
void put_mono_window(const uint8_t* bitmap, int32_t bytes_per_row, int32_t rows, int64_t left,
                     int64_t right, int64_t top, int64_t bottom) {
    if (px_active.slot < 0 || !bitmap || bytes_per_row <= 0 || rows <= 0) return;
    int64_t x = draw.x;
    int64_t y = draw.y;
    // Bitmap row i lies on buffer row y - i: rows below the window go from the start, rows
    // above it from the end.
    int64_t first_row = y > bottom ? y - bottom : 0;
    int64_t last_row = y - (rows - 1) < top ? y - top : rows - 1;
    if (first_row > last_row) return;
    int64_t last_column = x + 8 * static_cast<int64_t>(bytes_per_row) - 1;
    if (x > right || last_column < left) return;

    int64_t first_byte = 0;
    uint8_t first_mask = 0xFF;
    if (x < left) {
        first_byte = (left - x) / 8;
        first_mask = static_cast<uint8_t>(0xFF >> ((left - x) % 8));
    }
    int64_t last_byte = bytes_per_row - 1;
    uint8_t last_mask = 0xFF;
    if (last_column > right) {
        last_byte = (right - x) / 8;
        last_mask = static_cast<uint8_t>(0xFF << (7 - (right - x) % 8));
    }
    uint8_t color = draw.color_byte;
    for (int64_t i = first_row; i <= last_row; i++) {
        const uint8_t* src = bitmap + i * bytes_per_row;
        uint8_t* dst = row_start(y - i);
        for (int64_t b = first_byte; b <= last_byte; b++) {
            uint8_t bits = src[b];
            if (b == first_byte) bits &= first_mask;
            if (b == last_byte) bits &= last_mask;
            for (int64_t k = 0; bits; k++, bits = static_cast<uint8_t>(bits << 1)) {
                if (bits & 0x80) dst[x + 8 * b + k] = color;
            }
        }
    }
}

// Cohen-Sutherland outcode of a point against the window.
int32_t outcode(int64_t x, int64_t y, int64_t left, int64_t right, int64_t top, int64_t bottom) {
    return (x < left ? 1 : 0) | (y < top ? 2 : 0) | (x > right ? 4 : 0) | (y > bottom ? 8 : 0);
}

// a + (b - a) * num / den, truncated toward zero; the product may need more than 64 bits.
int64_t interpolate(int64_t a, int64_t b, int64_t num, int64_t den) {
    return a + static_cast<int64_t>(static_cast<__int128>(b - a) * num / den);
}

void change_pixel(int32_t x, int32_t y, bool use_xor) {
    uint8_t* row = row_start(y);
    if (px_depth_setting() == 8) {
        row[x] = use_xor ? static_cast<uint8_t>(row[x] ^ draw.color_byte) : draw.color_byte;
        return;
    }
    uint8_t* p = row + 2 * x;
    uint32_t value = draw.pattern & 0xFFFF;
    if (use_xor) value ^= static_cast<uint32_t>(p[0] | p[1] << 8);
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

int32_t line_to(int32_t x, int32_t y, bool use_xor) {
    int64_t x0 = draw.x, y0 = draw.y, x1 = x, y1 = y;
    draw.x = x;
    draw.y = y;
    int32_t depth = px_depth_setting();
    if (px_active.slot < 0 || depth == 24) return PX_OK;

    int64_t left = px_active.clip_left < 0 ? 0 : px_active.clip_left;
    int64_t top = px_active.clip_top < 0 ? 0 : px_active.clip_top;
    int64_t right = px_active.clip_right;
    int64_t bottom =
        px_active.clip_bottom > px_active.max_row ? px_active.max_row : px_active.clip_bottom;
    // Pixels are as wide as the depth setting says; keep them inside the row.
    int64_t row_pixels = px_active.row_bytes / (depth / 8);
    if (right > row_pixels - 1) right = row_pixels - 1;

    // Each pass moves an outside end point onto the window edge its lowest outcode bit names;
    // the moved point stays between the two ends, so the loop ends after a few passes.
    for (;;) {
        int32_t c0 = outcode(x0, y0, left, right, top, bottom);
        int32_t c1 = outcode(x1, y1, left, right, top, bottom);
        if ((c0 | c1) == 0) break;
        if (c0 & c1) return PX_OK;
        if (c0 == 0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            c0 = c1;
        }
        if (c0 & 1) {
            y0 = interpolate(y0, y1, left - x0, x1 - x0);
            x0 = left;
        } else if (c0 & 2) {
            x0 = interpolate(x0, x1, top - y0, y1 - y0);
            y0 = top;
        } else if (c0 & 4) {
            y0 = interpolate(y0, y1, right - x0, x1 - x0);
            x0 = right;
        } else {
            x0 = interpolate(x0, x1, bottom - y0, y1 - y0);
            y0 = bottom;
        }
    }

    // Drawn from the upper end downward.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    int32_t cx = static_cast<int32_t>(x0), cy = static_cast<int32_t>(y0);
    int32_t dy = static_cast<int32_t>(y1 - y0);
    int32_t dx = static_cast<int32_t>(x1 - x0);
    int32_t step = dx >= 0 ? 1 : -1;
    int32_t adx = dx >= 0 ? dx : -dx;
    if (adx >= dy) {
        if (adx == 0) {
            change_pixel(cx, cy, use_xor);
            return PX_OK;
        }
        int32_t e = 2 * dy - adx;
        for (int32_t i = 0; i < adx; i++) {
            change_pixel(cx, cy, use_xor);
            if (e >= 0) {
                cy++;
                e += 2 * dy - 2 * adx;
            } else {
                e += 2 * dy;
            }
            cx += step;
        }
        change_pixel(static_cast<int32_t>(x1), static_cast<int32_t>(y1), use_xor);
    } else {
        change_pixel(cx, cy, use_xor);
        int32_t e = 2 * adx - dy;
        for (int32_t i = 0; i < dy; i++) {
            if (e < 0) {
                e += 2 * adx;
            } else {
                cx += step;
                e += 2 * adx - 2 * dy;
            }
            cy++;
            change_pixel(cx, cy, use_xor);
        }
    }
    return PX_OK;
}

}  // namespace

uint8_t px_color_byte() { return draw.color_byte; }
int32_t px_position_x() { return draw.x; }
int32_t px_position_y() { return draw.y; }

void px_draw_reset() { draw = DrawState{}; }

int32_t px_set_color(int32_t color) {
    uint32_t c = static_cast<uint32_t>(color);
    switch (px_depth_setting()) {
    case 16: draw.pattern = (c & 0xFFFF) | (c << 16); break;
    case 24: draw.pattern = c; break;
    default:
        draw.color_byte = static_cast<uint8_t>(c);
        draw.pattern = (c & 0xFF) * 0x01010101u;
        break;
    }
    return PX_OK;
}

int32_t px_move(int32_t x, int32_t y) {
    draw.x = x;
    draw.y = y;
    return PX_OK;
}

int32_t px_fill_rect(int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
    if (px_active.slot < 0) return PX_OK;
    int32_t depth = px_depth_setting();
    if (depth == 24) return PX_OK;
    int64_t scale = depth / 8;
    // Column bounds as byte bounds, clipped to the row; the pattern keeps its phase.
    int64_t start = scale * x1;
    Span bytes = clip_span(start, scale * x2 + scale - 1, 0, px_active.row_bytes - 1);
    Span rows = clip_span(y1, y2, 0, px_active.max_row);
    if (bytes.lo > bytes.hi || rows.lo > rows.hi) return PX_OK;
    int64_t n = bytes.hi - bytes.lo + 1;
    // Whole rows lie one after the other in memory: one fill covers them all (a row length is
    // a multiple of 4, so the pattern's phase carries on from row to row).
    if (n == px_active.row_bytes) {
        fill_bytes(row_start(rows.hi), n * (rows.hi - rows.lo + 1), draw.pattern, bytes.lo - start);
        return PX_OK;
    }
    for (int64_t y = rows.hi; y >= rows.lo; y--) {
        fill_bytes(row_start(y) + bytes.lo, n, draw.pattern, bytes.lo - start);
    }
    return PX_OK;
}

int32_t px_erase() {
    if (px_active.slot < 0) return PX_OK;
    fill_bytes(px_active.pixels, px_active.size, draw.pattern, 0);
    return PX_OK;
}

int32_t px_clear() {
    if (px_active.slot < 0) return PX_OK;
    std::memset(px_active.pixels, 0, static_cast<size_t>(px_active.size));
    return PX_OK;
}

int32_t px_get_pixel(int32_t x, int32_t y) {
    if (px_active.slot < 0) return -1;
    if (x < px_active.clip_left || x > px_active.clip_right) return -1;
    if (y < px_active.clip_top || y > px_active.clip_bottom) return -1;
    return row_start(y)[x];
}

int32_t px_get_row(int32_t y, uint8_t* out, int32_t count) {
    if (px_active.slot < 0 || !out || count <= 0 || y < 0 || y > px_active.max_row) return 0;
    int32_t n = count < px_active.row_bytes ? count : px_active.row_bytes;
    std::memcpy(out, row_start(y), static_cast<size_t>(n));
    return n;
}

int32_t px_get_mono(uint8_t* dst, int32_t bytes_per_row, int32_t rows) {
    if (px_active.slot < 0 || !dst || bytes_per_row <= 0 || rows <= 0) return PX_OK;
    // Pixels outside the buffer read as not matching: their bits are 0.
    for (int64_t i = 0; i < rows; i++) {
        int64_t y = static_cast<int64_t>(draw.y) - i;
        bool row_inside = y >= 0 && y <= px_active.max_row;
        const uint8_t* row = row_inside ? row_start(y) : nullptr;
        for (int64_t b = 0; b < bytes_per_row; b++) {
            uint8_t bits = 0;
            for (int32_t k = 0; k < 8 && row; k++) {
                int64_t x = draw.x + 8 * b + k;
                if (x >= 0 && x < px_active.width && row[x] == draw.color_byte) bits |= 0x80 >> k;
            }
            dst[i * bytes_per_row + b] = bits;
        }
    }
    return PX_OK;
}

int32_t px_put_mono(const uint8_t* src, int32_t bytes_per_row, int32_t rows) {
    put_mono_window(src, bytes_per_row, rows, 0, px_active.width - 1, 0, px_active.max_row);
    return PX_OK;
}

void px_put_mono_clipped(const uint8_t* bitmap, int32_t bytes_per_row, int32_t rows) {
    int64_t left = px_active.clip_left < 0 ? 0 : px_active.clip_left;
    int64_t right =
        px_active.clip_right >= px_active.width ? px_active.width - 1 : px_active.clip_right;
    int64_t top = px_active.clip_top < 0 ? 0 : px_active.clip_top;
    int64_t bottom =
        px_active.clip_bottom > px_active.max_row ? px_active.max_row : px_active.clip_bottom;
    put_mono_window(bitmap, bytes_per_row, rows, left, right, top, bottom);
}

void px_fill_rect_clipped(int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
    if (x1 > px_active.clip_right || x2 < px_active.clip_left) return;
    if (y1 > px_active.clip_bottom || y2 < px_active.clip_top) return;
    if (x1 > x2 || y1 > y2) return;
    if (x1 < px_active.clip_left) x1 = px_active.clip_left;
    if (y1 < px_active.clip_top) y1 = px_active.clip_top;
    if (x2 > px_active.clip_right) x2 = px_active.clip_right;
    if (y2 > px_active.clip_bottom) y2 = px_active.clip_bottom;
    px_fill_rect(x1, x2, y1, y2);
}

int32_t px_draw_line(int32_t x, int32_t y) { return line_to(x, y, false); }
int32_t px_xor_line(int32_t x, int32_t y) { return line_to(x, y, true); }

int32_t px_copy_rect(int32_t x1, int32_t x2, int32_t y1, int32_t y2, int32_t xd, int32_t yd,
                     int32_t src, int32_t dst) {
    PxSlotView s, d;
    if (!px_slot_view(src & 31, &s) || !px_slot_view(dst & 31, &d)) return PX_OK;
    if (x1 > x2 || y1 > y2) return PX_OK;
    // Column bounds become byte bounds by the destination's depth; rows are found with each
    // buffer's own row length.
    int64_t scale = d.depth > 16 ? 3 : d.depth > 8 ? 2 : 1;
    int64_t bx1 = scale * x1, bx2 = scale * x2 + scale - 1, bxd = scale * xd;
    int64_t src_row = static_cast<int64_t>(s.width) * (s.depth / 8);
    int64_t dst_row = static_cast<int64_t>(d.width) * (d.depth / 8);
    // Source byte b lands on destination byte bxd + (b - bx1); source row r on destination row
    // yd - (y2 - r). Keep what lies inside both buffers.
    Span bytes = clip_span(bx1, bx2, 0, src_row - 1);
    bytes = clip_span(bytes.lo, bytes.hi, bx1 - bxd, bx1 - bxd + dst_row - 1);
    Span rows = clip_span(y1, y2, 0, s.height - 1);
    int64_t shift = static_cast<int64_t>(yd) - y2;
    rows = clip_span(rows.lo, rows.hi, -shift, -shift + d.height - 1);
    if (bytes.lo > bytes.hi || rows.lo > rows.hi) return PX_OK;
    size_t n = static_cast<size_t>(bytes.hi - bytes.lo + 1);
    const uint8_t* first_from = s.pixels + (s.height - 1 - rows.hi) * src_row + bytes.lo;
    uint8_t* first_to =
        d.pixels + (d.height - 1 - (rows.hi + shift)) * dst_row + bxd + bytes.lo - bx1;
    // Whole rows of equal length lie one after the other in both buffers: one move does them
    // all. Within one buffer only where it comes out as the row-by-row copy does (the
    // destination not above the source in memory, where bottom-first rows would repeat).
    if (n == size_t(src_row) && src_row == dst_row &&
        (s.pixels != d.pixels || first_to <= first_from)) {
        std::memmove(first_to, first_from, n * size_t(rows.hi - rows.lo + 1));
        return PX_OK;
    }
    // Bottom row first, as overlapping copies within one buffer expect.
    for (int64_t r = rows.hi; r >= rows.lo; r--) {
        const uint8_t* from = s.pixels + (s.height - 1 - r) * src_row + bytes.lo;
        uint8_t* to = d.pixels + (d.height - 1 - (r + shift)) * dst_row + bxd + bytes.lo - bx1;
        std::memmove(to, from, n);
    }
    return PX_OK;
}

int32_t px_paste(int32_t x1, int32_t x2, int32_t y1, int32_t y2, int32_t xd, int32_t yd) {
    PxSlotView v;
    if (px_active.slot < 0 || !px_slot_view(px_active.slot, &v)) return PX_OK;
    int32_t color_use = v.table_size == 512 ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    plat_set_dib_bits_to_device(px_window_dc(), xd, yd - (y2 - y1), x2 - x1 + 1, y2 - y1 + 1, x1,
                                v.height - 1 - y2, 0, v.height, v.pixels, v.pixels - v.header_size,
                                color_use);
    return PX_OK;
}
