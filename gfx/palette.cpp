// Display context, logical palette, the 32 buffer slots and the active buffer.
#include <cstring>

#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"
#include "platform/byte_order.h"
#include "platform/static_colors.h"

namespace {

constexpr int32_t SLOT_COUNT = 32;
constexpr int32_t INFO_HEADER_SIZE = 40;   // BITMAPINFOHEADER
constexpr int32_t MASK_HEADER_SIZE = 108;  // the header with bit-field masks (16 and 24 bits)
constexpr int32_t INDEX_TABLE_SIZE = 512;  // 256 16-bit palette indexes
constexpr int32_t RGB_TABLE_SIZE = 1024;   // 256 blue-green-red-0 quads

struct BufferSlot {
    void* block;          // the platform block: header, colour table, pixels
    uint8_t* pixels;      // first pixel (memory row 0 = bottom row); null: the slot is free
    int32_t depth;        // bits per pixel, the depth setting when it was allocated
    int32_t width;        // pixels, rounded up to a multiple of 4
    int32_t height;       // rows
    int32_t header_size;  // bytes from the block's start to the first pixel
    int32_t table_size;   // colour table after the info header: 0, 512 or 1024 bytes
    int32_t clip_left, clip_right, clip_top, clip_bottom;  // inclusive; the whole buffer
};

struct PaletteState {
    PlatDC dc;                      // the window's context, from px_set_dc
    PlatPaletteEntry entries[256];  // the logical palette
    uint8_t quads[256 * 4];         // palette_quads: blue, green, red, 0 per entry
    PlatPalette realized;           // last given to px_realize_palette
    PlatPalette saved;              // the context's palette before our first one
    bool saved_taken;               // the first realisation has saved it
    // Buffers allocated from now on; until px_init the values px_init would set.
    int32_t depth = 8;                      // the depth setting: 8, 16 or 24
    int32_t info_size = INFO_HEADER_SIZE;   // 40 or 108
    int32_t compression;                    // 0 (plain) or 3 (bit fields)
    int32_t table_size = INDEX_TABLE_SIZE;  // 0, 512 (index mode) or 1024 (RGB mode)
    BufferSlot slots[SLOT_COUNT];           // the buffer table; a handle is a slot number
};

PaletteState pal = {};

// The hue runs of the default colours. Each run of 24 colours goes around the hue circle
// through five component levels lo < a < b < c < hi; the levels are those of the standard VGA
// default palette's 216 hue entries (6-bit components scaled by 255 / 63, truncated).
// clang-format off
const uint8_t hue_levels[9][5] = {
    {0, 64, 125, 190, 255},   {125, 157, 190, 222, 255}, {182, 198, 218, 234, 255},
    {0, 28, 56, 85, 113},     {56, 68, 85, 97, 113},     {80, 89, 97, 105, 113},
    {0, 16, 32, 48, 64},      {32, 40, 48, 56, 64},      {44, 48, 52, 60, 64},
};
// clang-format on
// The 24 steps of a run as level numbers (0 = lo .. 4 = hi) of red, green and blue: from blue
// through magenta, red, yellow, green and cyan back towards blue.
const uint8_t hue_steps[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};
// Entries 0-21 of the default colours: two pale system tints (static colours 8 and 9), the 16
// text-mode colours in their usual order and four greys. Entries 22-237 are the hue runs,
// 238-239 two more system tints (static colours 246 and 247).
// clang-format off
const uint8_t fixed_colors[22][3] = {
    {STATIC_COLORS[8][0], STATIC_COLORS[8][1], STATIC_COLORS[8][2]},
    {STATIC_COLORS[9][0], STATIC_COLORS[9][1], STATIC_COLORS[9][2]},
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},
    {0, 170, 170},   {170, 0, 0},     {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},  {85, 255, 255}, {255, 85, 85},
    {255, 85, 255},  {255, 255, 85},  {255, 255, 255}, {0, 0, 0},     {85, 85, 85},
    {170, 170, 170}, {255, 255, 255},
};
// clang-format on

// Entry k (0 to 239) of default_palette.
PlatPaletteEntry default_color(int32_t k) {
    const uint8_t* rgb;
    uint8_t level_rgb[3];
    if (k < 22) {
        rgb = fixed_colors[k];
    } else if (k >= 238) {
        rgb = STATIC_COLORS[10 + k - 238];
    } else {
        const uint8_t* levels = hue_levels[(k - 22) / 24];
        const uint8_t* step = hue_steps[(k - 22) % 24];
        for (int32_t i = 0; i < 3; i++) level_rgb[i] = levels[step[i]];
        rgb = level_rgb;
    }
    return PlatPaletteEntry{rgb[0], rgb[1], rgb[2], PC_RESERVED};
}

void set_quad(int32_t i, const PlatPaletteEntry& e) {
    pal.quads[i * 4 + 0] = e.blue;
    pal.quads[i * 4 + 1] = e.green;
    pal.quads[i * 4 + 2] = e.red;
    pal.quads[i * 4 + 3] = 0;
}

// The display depth: bits per pixel times planes of the window's context.
int32_t display_depth() {
    return plat_device_caps(pal.dc, BITSPIXEL) * plat_device_caps(pal.dc, PLANES);
}

// Colour-table mode and header block of 8-bit buffers, from the display depth.
void set_table_mode() {
    pal.info_size = INFO_HEADER_SIZE;
    pal.compression = 0;
    pal.table_size = display_depth() <= 8 ? INDEX_TABLE_SIZE : RGB_TABLE_SIZE;
}

void free_slot(BufferSlot* slot) {
    plat_mem_free(slot->block);
    *slot = BufferSlot{};
}

}  // namespace

ActiveBuffer px_active = {-1};
uint8_t px_own_transfer[PX_OWN_TRANSFER_SIZE];
uint8_t* px_transfer_buffer = px_own_transfer;
int32_t px_transfer_size = PX_OWN_TRANSFER_SIZE;
uint8_t px_line_buffer[PX_LINE_BUFFER_SIZE];

int32_t px_depth_setting() { return pal.depth; }

const PlatPaletteEntry* px_logical_palette() { return pal.entries; }
const uint8_t* px_palette_quads() { return pal.quads; }

PlatDC px_window_dc() { return pal.dc; }

bool px_slot_view(int32_t handle, PxSlotView* view) {
    if (static_cast<uint32_t>(handle) >= SLOT_COUNT || !pal.slots[handle].pixels) return false;
    const BufferSlot& slot = pal.slots[handle];
    *view = PxSlotView{slot.pixels, slot.depth,       slot.width,
                       slot.height, slot.header_size, slot.table_size};
    return true;
}

int32_t px_set_dc(PlatDC dc) {
    pal.dc = dc;
    return PX_OK;
}

PlatPalette px_make_palette() {
    PlatDC screen = plat_get_dc(0);
    if (display_depth() >= 8) {
        plat_get_system_palette_entries(screen, 0, 10, &pal.entries[0]);
        plat_get_system_palette_entries(screen, 246, 10, &pal.entries[246]);
        for (int32_t i = 10; i <= 245; i++) pal.entries[i] = default_color(i - 8);
    } else {
        plat_get_system_palette_entries(screen, 0, 8, &pal.entries[0]);
        plat_get_system_palette_entries(screen, 8, 8, &pal.entries[248]);
        for (int32_t i = 8; i <= 247; i++) pal.entries[i] = default_color(i - 8);
    }
    plat_release_dc(0, screen);
    for (int32_t i = 0; i < 256; i++) set_quad(i, pal.entries[i]);
    return plat_create_palette(pal.entries, 256);
}

int32_t px_realize_palette(PlatPalette palette) {
    pal.realized = palette;
    PlatPalette previous = plat_select_palette(pal.dc, palette, 0);
    plat_realize_palette(pal.dc);
    if (!pal.saved_taken) {
        pal.saved = previous;
        pal.saved_taken = true;
    }
    return PX_OK;
}

int32_t px_init() {
    px_transfer_buffer = px_own_transfer;
    px_transfer_size = PX_OWN_TRANSFER_SIZE;
    // Slots still holding a buffer are freed rather than dropped, so nothing leaks.
    for (BufferSlot& slot : pal.slots) {
        if (slot.pixels) free_slot(&slot);
    }
    set_table_mode();
    // Depth first: the colour is reset by the 8-bit rule.
    pal.depth = 8;
    px_set_color(0);
    px_move(0, 0);
    px_active.slot = -1;
    return PX_OK;
}

int32_t px_set_depth(int32_t depth) {
    if (depth != 8 && depth != 16 && depth != 24) return PX_OK;
    pal.depth = depth;
    if (depth > 8) {
        pal.info_size = MASK_HEADER_SIZE;
        pal.compression = 3;
        pal.table_size = 0;
    } else {
        set_table_mode();
    }
    return PX_OK;
}

int32_t px_buffer_alloc(int32_t width, int32_t height) {
    int32_t handle = 0;
    while (handle < SLOT_COUNT && pal.slots[handle].pixels) handle++;
    if (handle == SLOT_COUNT) return PX_ERR_NO_SLOT;
    if (width <= 0 || height <= 0) return PX_ERR_NO_MEMORY;

    int64_t rounded = (static_cast<int64_t>(width) + 3) & ~int64_t{3};
    int64_t pixel_bytes = rounded * (pal.depth / 8) * height;
    // ActiveBuffer keeps the size as a 32-bit value.
    if (rounded > INT32_MAX || pixel_bytes > INT32_MAX) return PX_ERR_NO_MEMORY;
    int32_t header_size = pal.info_size + pal.table_size;
    uint8_t* block = static_cast<uint8_t*>(plat_mem_alloc(header_size + pixel_bytes));
    if (!block) return PX_ERR_NO_MEMORY;

    // The info header; the rest of the block is already zero.
    put32le(block + 0, pal.info_size);
    put32le(block + 4, static_cast<uint32_t>(rounded));
    put32le(block + 8, static_cast<uint32_t>(height));
    put16le(block + 12, 1);
    put16le(block + 14, pal.depth);
    put32le(block + 16, pal.compression);
    if (pal.info_size == MASK_HEADER_SIZE) {
        // 5-6-5 bit fields
        put32le(block + 40, 0xF800);
        put32le(block + 44, 0x07E0);
        put32le(block + 48, 0x001F);
    }

    BufferSlot& slot = pal.slots[handle];
    slot.block = block;
    slot.pixels = block + header_size;
    slot.depth = pal.depth;
    slot.width = static_cast<int32_t>(rounded);
    slot.height = height;
    slot.header_size = header_size;
    slot.table_size = pal.table_size;
    slot.clip_left = 0;
    slot.clip_right = slot.width - 1;
    slot.clip_top = 0;
    slot.clip_bottom = height - 1;
    return handle;
}

int32_t px_buffer_select(int32_t handle) {
    if (static_cast<uint32_t>(handle) >= SLOT_COUNT) return PX_ERR_BAD_HANDLE;
    const BufferSlot& slot = pal.slots[handle];
    if (!slot.pixels) return PX_ERR_FREE_SLOT;
    px_active.slot = handle;
    px_active.depth = slot.depth;
    px_active.width = slot.width;
    px_active.height = slot.height;
    px_active.max_row = slot.height - 1;
    // The buffer's own depth, so a later px_set_depth cannot make rows overrun the block.
    px_active.row_bytes = slot.width * (slot.depth / 8);
    px_active.size = px_active.row_bytes * slot.height;
    px_active.pixels = slot.pixels;
    px_active.clip_left = slot.clip_left;
    px_active.clip_right = slot.clip_right;
    px_active.clip_top = slot.clip_top;
    px_active.clip_bottom = slot.clip_bottom;
    return PX_OK;
}

int32_t px_buffer_colors() {
    if (px_active.slot < 0 || px_active.depth != 8) return PX_OK;
    const BufferSlot& slot = pal.slots[px_active.slot];
    uint8_t* table = slot.pixels - slot.table_size;
    if (slot.table_size == INDEX_TABLE_SIZE) {
        for (int32_t i = 0; i < 256; i++) put16le(table + 2 * i, i);
    } else if (slot.table_size == RGB_TABLE_SIZE) {
        std::memcpy(table, pal.quads, RGB_TABLE_SIZE);
    }
    return PX_OK;
}

int32_t px_buffer_unselect() {
    px_active.slot = -1;
    return PX_OK;
}

int32_t px_buffer_free(int32_t handle) {
    if (static_cast<uint32_t>(handle) >= SLOT_COUNT) return PX_OK;
    if (handle == px_active.slot || !pal.slots[handle].pixels) return PX_OK;
    free_slot(&pal.slots[handle]);
    return PX_OK;
}

int32_t px_restore_palette() {
    int32_t used = 0;
    for (const BufferSlot& slot : pal.slots) used += slot.pixels != nullptr;
    if (used == SLOT_COUNT) return PX_OK;
    px_active.slot = -1;
    // What the context held before may have been no palette at all; that goes back too.
    if (pal.saved_taken) plat_select_palette(pal.dc, pal.saved, 0);
    return PX_OK;
}

int32_t px_set_palette_entries(int32_t first, int32_t count, const uint8_t* rgb) {
    if (px_active.slot < 0 || count <= 0 || !rgb) return PX_OK;
    // Only the part of first .. first + count - 1 that lies within the 256 entries changes.
    int64_t lo = first < 0 ? 0 : first;
    int64_t hi = static_cast<int64_t>(first) + count;
    if (hi > 256) hi = 256;
    if (lo >= hi) return PX_OK;
    // The entries and their quads straight from the triples (a picture sets 236 at a time).
    for (int64_t i = lo; i < hi; i++) {
        const uint8_t* c = rgb + 3 * (i - first);
        PlatPaletteEntry e = {c[0], c[1], c[2], PC_RESERVED};
        pal.entries[i] = e;
        set_quad(static_cast<int32_t>(i), e);
    }
    const BufferSlot& slot = pal.slots[px_active.slot];
    if (slot.depth == 8 && slot.table_size == RGB_TABLE_SIZE) {
        std::memcpy(slot.pixels - RGB_TABLE_SIZE, pal.quads, RGB_TABLE_SIZE);
    }
    if (pal.realized) {
        plat_animate_palette(pal.realized, static_cast<int32_t>(lo), static_cast<int32_t>(hi - lo),
                             &pal.entries[lo]);
    }
    return PX_OK;
}

void px_gfx_reset() {
    for (BufferSlot& slot : pal.slots) {
        if (slot.pixels) free_slot(&slot);
    }
    pal = PaletteState{};
    px_active = ActiveBuffer{};
    px_active.slot = -1;
    px_transfer_buffer = px_own_transfer;
    px_transfer_size = PX_OWN_TRANSFER_SIZE;
    px_draw_reset();
    px_cursor_reset();
    px_font_reset();
}
