// A palettised display in memory: each window is a grid of indexes into one system palette.
#include "platform/display.h"

#include <cstring>

// The paste's row copy uses AVX2 where the processor has it (see copy_rows).
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define DISPLAY_AVX2 1
#else
#define DISPLAY_AVX2 0
#endif

#include "platform/backend.h"
#include "platform/byte_order.h"
#include "platform/static_colors.h"
#include "platform/window_manager.h"

namespace {

constexpr int32_t MAX_PALETTES = 64;
constexpr PlatDC SCREEN_DC = 1;
constexpr uint32_t WINDOW_DCBASE = 0x10000;  // a window's context: this | its handle's low bits
constexpr uint32_t HANDLE_LOW_MASK = 0x3FF;  // generation and slot bits of a window handle
constexpr int32_t MAX_BITMAP_SIDE = 32768;

struct PaletteObject {
    PlatPalette handle;  // 0: the slot is free
    int32_t count;       // entries, 1 to 256
    PlatPaletteEntry entries[256];
};

struct Display {
    int32_t ready;                 // set up (by a reset, or on first use)
    int32_t bits;                  // BITSPIXEL reported for every context
    PlatPaletteEntry system[256];  // what each index shows as
    uint32_t generation;           // bumped when system changes
    PaletteObject palettes[MAX_PALETTES];
    PlatPalette next_palette;                     // the handle the next palette object gets
    PlatPalette selected[1 + WM_MAX_WINDOWS];     // per context: the screen's, then each window's
    PlatWindow selected_for[1 + WM_MAX_WINDOWS];  // the window each window context's choice is for
    PlatPalette realised;                         // the palette whose entries the display shows
    // Nearest display entry for 16-bit colour keys (5-6-5), valid where the stamp equals the
    // generation: true-colour output maps each distinct colour once per palette.
    uint8_t nearest[65536];
    uint32_t nearest_stamp[65536];
};
Display display = {};

void reset_system_palette() {
    for (int32_t i = 0; i < 256; i++) display.system[i] = {0, 0, 0, 0};
    for (int32_t i = 0; i < STATIC_COLOR_COUNT; i++) {
        const uint8_t* rgb = STATIC_COLORS[i];
        display.system[i < 10 ? i : 236 + i] = PlatPaletteEntry{rgb[0], rgb[1], rgb[2], 0};
    }
}

PaletteObject* palette_object(PlatPalette handle) {
    if (handle == 0) return nullptr;
    for (int32_t i = 0; i < MAX_PALETTES; i++) {
        if (display.palettes[i].handle == handle) return &display.palettes[i];
    }
    return nullptr;
}

// A program that never resets the display gets an 8-bit one with the system palette.
void make_ready() {
    if (!display.ready) display_reset(8);
}

// The index into selected[] of a context, -1 for an unknown one.
int32_t context_index(PlatDC dc) {
    make_ready();
    if (dc == SCREEN_DC) return 0;
    if ((dc & ~HANDLE_LOW_MASK) != WINDOW_DCBASE) return -1;
    int32_t slot = static_cast<int32_t>(dc & (WM_MAX_WINDOWS - 1));
    WmWindow* w = wm_window_at(slot);
    if (w == nullptr || (w->handle & HANDLE_LOW_MASK) != (dc & HANDLE_LOW_MASK)) return -1;
    return 1 + slot;
}

// The palette selected into a context. A window's choice belongs to the window it was made for,
// so a slot that a new window has taken over starts with none.
PlatPalette selected_palette(int32_t index) {
    if (index > 0) {
        WmWindow* w = wm_window_at(index - 1);
        if (w == nullptr || w->handle != display.selected_for[index]) return 0;
    }
    return display.selected[index];
}

void display_changed() {
    display.generation++;
    for (int32_t slot = 0; slot < WM_MAX_WINDOWS; slot++) {
        WmWindow* w = wm_window_at(slot);
        if (w != nullptr) w->dirty = 1;
    }
}

uint8_t nearest_entry(int32_t red, int32_t green, int32_t blue) {
    int32_t best = 0;
    int32_t best_distance = 1 << 30;
    for (int32_t i = 0; i < 256; i++) {
        int32_t dr = red - display.system[i].red;
        int32_t dg = green - display.system[i].green;
        int32_t db = blue - display.system[i].blue;
        int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return static_cast<uint8_t>(best);
}

uint8_t nearest_cached(int32_t red, int32_t green, int32_t blue) {
    uint32_t key = (static_cast<uint32_t>(red) >> 3) << 11 |
                   (static_cast<uint32_t>(green) >> 2) << 5 | static_cast<uint32_t>(blue) >> 3;
    if (display.nearest_stamp[key] != display.generation) {
        display.nearest[key] = nearest_entry(red, green, blue);
        display.nearest_stamp[key] = display.generation;
    }
    return display.nearest[key];
}

// A colour channel given by a bit mask: where it starts and how many bits it has.
struct Channel {
    int32_t shift, bits;
};

Channel channel_of(uint32_t mask) {
    Channel c = {0, 0};
    if (mask == 0) return c;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        c.shift++;
    }
    while ((mask & 1u) != 0 && c.bits < 32) {
        mask >>= 1;
        c.bits++;
    }
    return c;
}

// The channel's value scaled to 0-255.
int32_t channel_value(uint32_t pixel, Channel c) {
    if (c.bits == 0) return 0;
    uint32_t v = (pixel >> c.shift) & ((c.bits >= 32 ? 0u : (1u << c.bits)) - 1u);
    if (c.bits >= 8) return static_cast<int32_t>(v >> (c.bits - 8));
    uint32_t top = (1u << c.bits) - 1u;
    return static_cast<int32_t>((v * 255u + top / 2) / top);
}

// What the info header says, with the colour table turned into display indexes for 8-bit
// bitmaps.
struct DibInfo {
    int32_t width, height, bit_count;
    int64_t stride;            // bytes from one row to the next
    Channel red, green, blue;  // 16 and 32 bits
    uint8_t map[256];          // 8 bits: display index of each pixel value
    bool identity;             // 8 bits: map[v] == v for every v
};

// The 256 16-bit little-endian indexes 0 to 255, as a table of palette indexes lists them.
struct IdentityIndexes {
    uint8_t bytes[512];
};

const IdentityIndexes& identity_indexes() {
    static const IdentityIndexes table = [] {
        IdentityIndexes t = {};
        for (int32_t v = 0; v < 256; v++) t.bytes[2 * v] = static_cast<uint8_t>(v);
        return t;
    }();
    return table;
}

bool read_dib_info(const uint8_t* header, int32_t color_use, DibInfo* info) {
    uint32_t header_size = get32le(header);
    if (header_size != 40 && header_size != 108 && header_size != 124) return false;
    int32_t width = static_cast<int32_t>(get32le(header + 4));
    int32_t height = static_cast<int32_t>(get32le(header + 8));
    uint32_t bit_count = get16le(header + 14);
    uint32_t compression = get32le(header + 16);
    // Only bottom-up bitmaps: a negative height (top-down) is refused.
    if (width <= 0 || height <= 0 || width > MAX_BITMAP_SIDE || height > MAX_BITMAP_SIDE) {
        return false;
    }
    info->width = width;
    info->height = height;
    info->bit_count = static_cast<int32_t>(bit_count);
    info->stride = (static_cast<int64_t>(width) * bit_count + 31) / 32 * 4;
    const uint8_t* table = header + header_size;
    if (bit_count == 8) {
        if (compression != 0) return false;
        uint32_t used = get32le(header + 32);
        int32_t entries = used >= 1 && used <= 256 ? static_cast<int32_t>(used) : 256;
        // The usual table of a paste names every index as itself: one compare tells, and the
        // map is then never read.
        if (entries == 256 && color_use == DIB_PAL_COLORS &&
            std::memcmp(table, identity_indexes().bytes, 512) == 0) {
            info->identity = true;
            return true;
        }
        info->identity = true;
        for (int32_t v = 0; v < 256; v++) {
            uint8_t index = 0;
            if (v < entries && color_use == DIB_PAL_COLORS) {
                uint32_t entry = get16le(table + 2 * v);
                index = entry < 256 ? static_cast<uint8_t>(entry) : 0;
            } else if (v < entries) {
                const uint8_t* quad = table + 4 * v;
                index = nearest_entry(quad[2], quad[1], quad[0]);
            }
            info->map[v] = index;
            if (index != v) info->identity = false;
        }
        return true;
    }
    if (bit_count == 24) return compression == 0;
    if (bit_count != 16 && bit_count != 32) return false;
    uint32_t masks[3];
    if (compression == 3) {
        // The three masks follow the 40-byte core in every header version.
        masks[0] = get32le(header + 40);
        masks[1] = get32le(header + 44);
        masks[2] = get32le(header + 48);
    } else if (compression == 0 && bit_count == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (compression == 0) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    } else {
        return false;
    }
    info->red = channel_of(masks[0]);
    info->green = channel_of(masks[1]);
    info->blue = channel_of(masks[2]);
    return true;
}

// Converts count pixels starting at pixel column x of a source row into display indexes.
void convert_row(const DibInfo& info, const uint8_t* row, int64_t x, int32_t count, uint8_t* out) {
    if (info.bit_count == 8) {
        const uint8_t* src = row + x;
        for (int32_t i = 0; i < count; i++) out[i] = info.map[src[i]];
        return;
    }
    if (info.bit_count == 24) {
        const uint8_t* src = row + 3 * x;
        for (int32_t i = 0; i < count; i++, src += 3) {
            out[i] = nearest_cached(src[2], src[1], src[0]);
        }
        return;
    }
    int32_t bytes = info.bit_count / 8;
    const uint8_t* src = row + bytes * x;
    for (int32_t i = 0; i < count; i++, src += bytes) {
        uint32_t pixel = bytes == 2 ? get16le(src) : get32le(src);
        out[i] = nearest_cached(channel_value(pixel, info.red), channel_value(pixel, info.green),
                                channel_value(pixel, info.blue));
    }
}

// Copies count bytes from each of rows rows, stepping from_step and out_step bytes from one row
// to the next on each side. Rows that follow each other on both sides, as whole rows of a
// buffer as wide as the window do, are one move. Otherwise, on x86-64 with AVX2, the rows go
// through 32-byte moves inlined into the loop, which move rows of a few hundred bytes between a
// buffer and the window grid (the two rarely line up to 64 bytes) in 10-20 % less time than the
// C library's copy called once a row.
#if DISPLAY_AVX2
// count is at least 32.
__attribute__((target("avx2"))) void copy_rows_avx2(uint8_t* out, int64_t out_step,
                                                    const uint8_t* from, int64_t from_step,
                                                    size_t count, int64_t rows) {
    for (int64_t j = 0; j < rows; j++, from += from_step, out += out_step) {
        size_t i = 0;
        for (; i + 128 <= count; i += 128) {
            __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
            __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 32));
            __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 64));
            __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 96));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), b);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 64), c);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 96), d);
        }
        for (; i + 32 <= count; i += 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)));
        }
        // The last bytes as one move that ends with the row (it may copy some bytes again).
        if (i < count) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + count - 32),
                                _mm256_loadu_si256(
                                    reinterpret_cast<const __m256i*>(from + count - 32)));
        }
    }
}
#endif

void copy_rows(uint8_t* out, int64_t out_step, const uint8_t* from, int64_t from_step, size_t count,
               int64_t rows) {
    if (static_cast<int64_t>(count) == out_step && out_step == from_step) {
        std::memcpy(out, from, count * static_cast<size_t>(rows));
        return;
    }
#if DISPLAY_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && count >= 32) {
        copy_rows_avx2(out, out_step, from, from_step, count, rows);
        return;
    }
#endif
    for (int64_t j = 0; j < rows; j++, from += from_step, out += out_step) {
        std::memcpy(out, from, count);
    }
}

int64_t max3(int64_t a, int64_t b, int64_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
int64_t min3(int64_t a, int64_t b, int64_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

}  // namespace

bool display_is_static(int32_t index) { return index < 10 || index >= 246; }

void display_reset(int32_t display_bits) {
    display.ready = 1;
    display.bits = display_bits;
    reset_system_palette();
    for (int32_t i = 0; i < MAX_PALETTES; i++) display.palettes[i].handle = 0;
    for (PlatPalette& p : display.selected) p = 0;
    display.next_palette = 1;
    display.realised = 0;
    display_changed();
}

const PlatPaletteEntry* display_palette() {
    make_ready();
    return display.system;
}

uint32_t display_palette_generation() { return display.generation; }

PlatDC plat_get_dc(PlatWindow window) {
    make_ready();
    if (window == 0) return SCREEN_DC;
    WmWindow* w = wm_window(window);
    if (w == nullptr) return 0;
    return WINDOW_DCBASE | (w->handle & HANDLE_LOW_MASK);
}

void plat_release_dc(PlatWindow /*window*/, PlatDC /*dc*/) {
    // A window's own context lives as long as the window; the screen's is shared.
}

int32_t plat_device_caps(PlatDC dc, int32_t index) {
    if (context_index(dc) < 0) return 0;
    if (index == BITSPIXEL) return display.bits;
    if (index == PLANES) return 1;
    return 0;
}

int32_t plat_get_system_palette_entries(PlatDC dc, int32_t first, int32_t count,
                                        PlatPaletteEntry* entries) {
    if (context_index(dc) < 0 || entries == nullptr || first < 0 || first >= 256 || count <= 0) {
        return 0;
    }
    if (count > 256 - first) count = 256 - first;
    for (int32_t i = 0; i < count; i++) {
        entries[i] = display.system[first + i];
        entries[i].flags = 0;
    }
    return count;
}

PlatPalette plat_create_palette(const PlatPaletteEntry* entries, int32_t count) {
    make_ready();
    if (entries == nullptr || count < 1 || count > 256) return 0;
    for (int32_t i = 0; i < MAX_PALETTES; i++) {
        PaletteObject* p = &display.palettes[i];
        if (p->handle != 0) continue;
        p->handle = display.next_palette++;
        if (display.next_palette == 0) display.next_palette = 1;
        p->count = count;
        memcpy(p->entries, entries, sizeof(PlatPaletteEntry) * static_cast<size_t>(count));
        return p->handle;
    }
    return 0;
}

PlatPalette plat_select_palette(PlatDC dc, PlatPalette palette, int32_t /*force_background*/) {
    int32_t index = context_index(dc);
    if (index < 0) return 0;
    // 0 deselects (the context then has the system palette alone).
    if (palette != 0 && palette_object(palette) == nullptr) return 0;
    PlatPalette previous = selected_palette(index);
    display.selected[index] = palette;
    display.selected_for[index] = index > 0 ? wm_window_at(index - 1)->handle : 0;
    return previous;
}

int32_t plat_realize_palette(PlatDC dc) {
    int32_t index = context_index(dc);
    if (index < 0) return 0;
    PaletteObject* p = palette_object(selected_palette(index));
    if (p == nullptr) return 0;
    // Logical entry i goes to system entry i: the pictures' colour tables are identity maps.
    int32_t mapped = 0;
    for (int32_t i = 0; i < p->count; i++) {
        if (display_is_static(i)) continue;
        display.system[i] = p->entries[i];
        display.system[i].flags = 0;
        mapped++;
    }
    display.realised = p->handle;
    display_changed();
    return mapped;
}

void plat_animate_palette(PlatPalette palette, int32_t first, int32_t count,
                          const PlatPaletteEntry* entries) {
    PaletteObject* p = palette_object(palette);
    if (p == nullptr || entries == nullptr || first < 0 || first >= p->count || count <= 0) return;
    if (count > p->count - first) count = p->count - first;
    bool shown = display.realised == palette;
    bool changed = false;
    for (int32_t i = 0; i < count; i++) {
        PlatPaletteEntry* e = &p->entries[first + i];
        if ((e->flags & PC_RESERVED) == 0) continue;
        e->red = entries[i].red;
        e->green = entries[i].green;
        e->blue = entries[i].blue;
        if (shown && !display_is_static(first + i)) {
            display.system[first + i] = {e->red, e->green, e->blue, 0};
            changed = true;
        }
    }
    if (changed) display_changed();
}

int32_t display_live_palettes() {
    int32_t live = 0;
    for (const PaletteObject& p : display.palettes) live += p.handle != 0;
    return live;
}

void plat_delete_palette(PlatPalette palette) {
    PaletteObject* p = palette_object(palette);
    if (p == nullptr) return;
    for (PlatPalette& s : display.selected) {
        if (s == palette) s = 0;
    }
    // The display keeps the colours it shows; they just stop following the object.
    if (display.realised == palette) display.realised = 0;
    p->handle = 0;
}

int32_t plat_set_dib_bits_to_device(PlatDC dc, int32_t dest_x, int32_t dest_y, int32_t width,
                                    int32_t height, int32_t src_x, int32_t src_y,
                                    int32_t first_scan, int32_t scan_count, const void* bits,
                                    const void* header, int32_t color_use) {
    int32_t index = context_index(dc);
    if (index <= 0 || bits == nullptr || header == nullptr) return 0;
    WmWindow* w = wm_window_at(index - 1);
    DibInfo info = {};
    if (!read_dib_info(static_cast<const uint8_t*>(header), color_use, &info)) return 0;
    backend_note_output({w->handle, dest_x, dest_y, width, height, src_x, src_y, info.width,
                         info.height, info.bit_count, color_use});
    // Column i and row j of the rectangle (row 0 at the top) come from bitmap column
    // src_x + i and bitmap row src_y + height - 1 - j counted from the bottom. Keep what lies
    // inside the rectangle, the bitmap, the scan lines given and the window.
    int64_t scan_low = first_scan > 0 ? first_scan : 0;
    int64_t scan_high = static_cast<int64_t>(first_scan) + scan_count;
    if (scan_high > info.height) scan_high = info.height;
    int64_t i0 = max3(0, -static_cast<int64_t>(src_x), -static_cast<int64_t>(dest_x));
    int64_t i1 = min3(width, static_cast<int64_t>(info.width) - src_x,
                      static_cast<int64_t>(w->width) - dest_x);
    int64_t bottom = static_cast<int64_t>(src_y) + height - 1;  // bitmap row of j = 0
    int64_t j0 = max3(0, -static_cast<int64_t>(dest_y), bottom + 1 - scan_high);
    int64_t j1 = min3(height, static_cast<int64_t>(w->height) - dest_y, bottom + 1 - scan_low);
    if (i0 >= i1 || j0 >= j1) return 0;
    // The bitmap and the grid both keep their bottom row first, so the rows are walked from
    // the lowest kept (j1 - 1) up, forwards in memory on both sides.
    int32_t count = static_cast<int32_t>(i1 - i0);
    const uint8_t* source =
        static_cast<const uint8_t*>(bits) + (bottom - (j1 - 1) - first_scan) * info.stride;
    uint8_t* out = wm_grid_row(w, static_cast<int32_t>(dest_y + j1 - 1)) + dest_x + i0;
    int64_t rows = j1 - j0;
    if (info.bit_count == 8 && info.identity) {
        copy_rows(out, w->width, source + src_x + i0, info.stride, static_cast<size_t>(count),
                  rows);
    } else {
        for (int64_t j = 0; j < rows; j++, source += info.stride, out += w->width) {
            convert_row(info, source, src_x + i0, count, out);
        }
    }
    w->dirty = 1;
    return static_cast<int32_t>(j1 - j0);
}

// The fullscreen view: the largest whole factor (at least 1) by which a width x height picture
// fits on a screen_width x screen_height screen, and the offsets that centre it there (0 where
// even factor 1 does not fit, so the top-left part shows, as a window does on a small screen).
int32_t fullscreen_fit(int32_t screen_width, int32_t screen_height, int32_t width, int32_t height,
                       int32_t* offset_x, int32_t* offset_y) {
    int32_t scale = 1;
    if (width > 0 && height > 0) {
        int32_t by_width = screen_width / width, by_height = screen_height / height;
        scale = by_width < by_height ? by_width : by_height;
        if (scale < 1) scale = 1;
    }
    int32_t x = (screen_width - width * scale) / 2, y = (screen_height - height * scale) / 2;
    *offset_x = x > 0 ? x : 0;
    *offset_y = y > 0 ? y : 0;
    return scale;
}
