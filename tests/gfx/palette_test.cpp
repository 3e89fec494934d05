// Logical palette, buffer slots, buffer blocks and colour tables.
#include <cstring>

#include "platform/byte_order.h"
#include "tests/gfx/gfx_session.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Leaves the flags out, so reserved and static entries can be compared in the same way.
bool same_rgb(const PlatPaletteEntry& e, Rgb c) {
    return e.red == c.r && e.green == c.g && e.blue == c.b;
}

using GfxPalette = GfxTest;

TEST_F(GfxPalette, SlotsRunOutAtThirtyTwoAndTheLowestFreeIsReused) {
    for (int32_t i = 0; i < 32; i++) ASSERT_EQ(px_buffer_alloc(8, 2), i);
    EXPECT_EQ(px_buffer_alloc(8, 2), PX_ERR_NO_SLOT);
    px_buffer_free(20);
    px_buffer_free(7);
    // Slot 20 was freed before 7 but 7 comes back first, so slots are not handed out in the order
    // in which they were freed.
    EXPECT_EQ(px_buffer_alloc(8, 2), 7);
    EXPECT_EQ(px_buffer_alloc(8, 2), 20);
    EXPECT_EQ(px_buffer_alloc(8, 2), PX_ERR_NO_SLOT);
}

TEST_F(GfxPalette, BlockHoldsHeaderTableAndZeroPixels) {
    struct Case {
        int32_t display_bits, depth, width, height;
        // Widths are rounded up to a multiple of 4, as in 57 to 60. header_size is info_size plus
        // table_size: 40 + 512 = 552 with 256 two-byte entries, 40 + 1024 = 1064 with four-byte
        // ones on the 24-bit display. Depths 16 and 24 have no table and a longer info part.
        int32_t want_width, header_size, table_size, info_size, compression;
    };
    // clang-format off
    const Case cases[] = {
        {8, 8, 57, 10, 60, 552, 512, 40, 0},
        {8, 8, 640, 480, 640, 552, 512, 40, 0},
        {24, 8, 57, 10, 60, 1064, 1024, 40, 0},
        {8, 16, 5, 3, 8, 108, 0, 108, 3},
        {32, 24, 7, 3, 8, 108, 0, 108, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "display " << c.display_bits << " depth " << c.depth
                                        << " width " << c.width);
        HeadlessConfig config;
        config.display_bits = c.display_bits;
        restart(config);
        px_set_depth(c.depth);
        int32_t handle = px_buffer_alloc(c.width, c.height);
        ASSERT_EQ(handle, 0);
        PxSlotView v;
        ASSERT_TRUE(px_slot_view(handle, &v));
        EXPECT_EQ(v.width, c.want_width);
        EXPECT_EQ(v.header_size, c.header_size);
        EXPECT_EQ(v.table_size, c.table_size);
        // Header, colour table and pixels form one block, so stepping back from the pixels by
        // header_size reaches the first header byte.
        const uint8_t* h = v.pixels - v.header_size;
        EXPECT_EQ(get32le(h + 0), static_cast<uint32_t>(c.info_size));
        EXPECT_EQ(get32le(h + 4), static_cast<uint32_t>(c.want_width));
        EXPECT_EQ(get32le(h + 8), static_cast<uint32_t>(c.height));
        EXPECT_EQ(get16le(h + 12), 1u);
        EXPECT_EQ(get16le(h + 14), static_cast<uint32_t>(c.depth));
        EXPECT_EQ(get32le(h + 16), static_cast<uint32_t>(c.compression));
        for (int32_t i = 20; i < 40; i++) EXPECT_EQ(h[i], 0) << "header byte " << i;
        if (c.info_size == 108) {
            // The same three masks are expected for depth 16 and depth 24.
            EXPECT_EQ(get32le(h + 40), 0xF800u);
            EXPECT_EQ(get32le(h + 44), 0x07E0u);
            EXPECT_EQ(get32le(h + 48), 0x001Fu);
            for (int32_t i = 52; i < 108; i++) EXPECT_EQ(h[i], 0) << "header byte " << i;
        }
        // Uses the rounded width: 60 * 10 * 8 / 8 = 600 bytes in the first case, 8 * 3 * 24 / 8 =
        // 72 in the last.
        int32_t bytes = c.want_width * c.height * c.depth / 8;
        for (int32_t i = 0; i < bytes; i++) ASSERT_EQ(v.pixels[i], 0) << "pixel byte " << i;

        ASSERT_EQ(px_buffer_select(handle), 0);
        EXPECT_EQ(px_active.clip_left, 0);
        // The clip rectangle follows the rounded width too, so asking for 57 columns gives a right
        // edge of 59.
        EXPECT_EQ(px_active.clip_right, c.want_width - 1);
        EXPECT_EQ(px_active.clip_top, 0);
        EXPECT_EQ(px_active.clip_bottom, c.height - 1);
        // Rows need no further padding: a multiple of 4 pixels at 1, 2 or 3 bytes each is already
        // a multiple of 4 bytes.
        EXPECT_EQ(px_active.row_bytes, c.want_width * c.depth / 8);
        EXPECT_EQ(px_active.size, bytes);
    }
}

TEST_F(GfxPalette, AllocRefusesSizesItCannotHold) {
    // Beside zero and negative sizes, these cases aim at overflow. INT32_MAX and INT32_MAX - 2
    // both pass the 32-bit limit when rounded up to a multiple of 4, and 65536 * 65536 is 2^32,
    // which wraps to 0 in 32 bits.
    const int32_t sizes[][2] = {{0, 10},       {10, 0},        {-4, 8},
                                {8, -1},       {INT32_MAX, 1}, {INT32_MAX - 2, 1},
                                {65536, 65536}};
    for (const auto& s : sizes) {
        EXPECT_EQ(px_buffer_alloc(s[0], s[1]), PX_ERR_NO_MEMORY) << s[0] << " x " << s[1];
    }
    // The refusals took no slot.
    EXPECT_EQ(px_buffer_alloc(4, 4), 0);
}

TEST_F(GfxPalette, AllocReportsRefusedMemoryAndKeepsTheSlot) {
    HeadlessConfig config;
    config.memory_limit = 100000;
    restart(config);
    // 640 * 480 needs 307200 pixel bytes, above the limit of 100000. The next request needs 57344
    // plus its header and fits; it gets handle 0, so the failed one left the slot free.
    EXPECT_EQ(px_buffer_alloc(640, 480), PX_ERR_NO_MEMORY);
    EXPECT_EQ(px_buffer_alloc(56, 1024), 0);
}

TEST_F(GfxPalette, SelectRejectsBadAndFreeHandlesAndKeepsTheActiveBuffer) {
    int32_t a = new_buffer(8, 4);
    int32_t b = px_buffer_alloc(8, 4);
    px_buffer_free(b);
    // Two different errors: 32 and -1 lie outside the slots 0 to 31, while b is a valid number
    // whose slot is empty. After each refusal buffer a must still be active.
    EXPECT_EQ(px_buffer_select(32), PX_ERR_BAD_HANDLE);
    EXPECT_EQ(px_buffer_select(-1), PX_ERR_BAD_HANDLE);
    EXPECT_EQ(px_buffer_select(b), PX_ERR_FREE_SLOT);
    EXPECT_EQ(px_active.slot, a);
}

TEST_F(GfxPalette, FreeingTheActiveBufferOrTwiceIsHarmless) {
    int32_t a = new_buffer(8, 4);
    int32_t b = px_buffer_alloc(8, 4);
    // Freeing the active buffer is ignored, so the drawing that follows still has a target. Only
    // after px_buffer_unselect does the same call release the slot.
    px_buffer_free(a);
    px_set_color(9);
    px_fill_rect(0, 7, 0, 3);
    EXPECT_EQ(px_get_pixel(7, 3), 9);
    EXPECT_EQ(px_buffer_alloc(8, 4), 2);  // slot a is still taken
    px_buffer_free(b);
    px_buffer_free(b);
    px_buffer_free(99);
    // Getting b again shows that the second free of the same slot and the free of handle 99 did
    // not upset the slot list.
    EXPECT_EQ(px_buffer_alloc(8, 4), b);
    px_buffer_unselect();
    EXPECT_EQ(px_get_pixel(0, 0), -1);
    px_buffer_free(a);
    EXPECT_EQ(px_buffer_alloc(8, 4), a);
}

TEST_F(GfxPalette, ColourTableHoldsIndexesOnA256ColourDisplayAndQuadsOnADeepOne) {
    for (int32_t bits : {8, 4, 24}) {
        SCOPED_TRACE(bits);
        HeadlessConfig config;
        config.display_bits = bits;
        restart(config);
        int32_t handle = new_buffer(16, 2);
        PxSlotView v;
        ASSERT_TRUE(px_slot_view(handle, &v));
        // The table is the last part before the pixels, so its own size is enough to find its
        // start.
        const uint8_t* table = v.pixels - v.table_size;
        if (bits <= 8) {
            ASSERT_EQ(v.table_size, 512);
            // On displays of up to 8 bits entry i is the 16-bit number i, an index into the
            // palette and not a colour. Deeper displays get the colour itself as blue, green, red
            // and a zero byte.
            for (uint32_t i = 0; i < 256; i++) EXPECT_EQ(get16le(table + 2 * i), i);
        } else {
            ASSERT_EQ(v.table_size, 1024);
            const PlatPaletteEntry* e = px_logical_palette();
            for (int32_t i = 0; i < 256; i++) {
                EXPECT_EQ(table[4 * i + 0], e[i].blue);
                EXPECT_EQ(table[4 * i + 1], e[i].green);
                EXPECT_EQ(table[4 * i + 2], e[i].red);
                EXPECT_EQ(table[4 * i + 3], 0);
            }
        }
    }
}

TEST_F(GfxPalette, MadePaletteHasTheDefaultColoursAndTheSystemsStaticOnes) {
    // Entry k of the logical palette is default colour k - 8, whatever the display kind.
    struct Entry {
        // All indexes in this list lie between 10 and 245, which are free entries at both display
        // depths, so one list serves both rounds.
        int32_t index;
        Rgb rgb;
    };
    // clang-format off
    const Entry free_entries[] = {
        {10, {0, 0, 0}},        {11, {0, 0, 170}},      {16, {170, 85, 0}},
        {25, {255, 255, 255}},  {26, {0, 0, 0}},        {29, {255, 255, 255}},
        {30, {0, 0, 255}},      {31, {64, 0, 255}},     {38, {255, 0, 0}},
        {42, {255, 255, 0}},    {53, {0, 64, 255}},     {54, {125, 125, 255}},
        {74, {125, 255, 255}},  {93, {198, 255, 182}},  {102, {0, 0, 113}},
        {126, {56, 56, 113}},
        {150, {80, 80, 113}},   {174, {0, 0, 64}},      {198, {32, 32, 64}},
        {222, {44, 44, 64}},    {236, {52, 64, 44}},    {245, {44, 48, 64}},
    };
    // clang-format on
    for (int32_t bits : {8, 4}) {
        SCOPED_TRACE(bits);
        HeadlessConfig config;
        config.display_bits = bits;
        // The system palette as it stands before the library realises its own.
        px_gfx_reset();
        headless_reset(config);
        PlatPaletteEntry system[256];
        plat_get_system_palette_entries(plat_get_dc(0), 0, 256, system);
        restart(config);
        const PlatPaletteEntry* e = px_logical_palette();
        for (const Entry& f : free_entries) {
            EXPECT_TRUE(same_rgb(e[f.index], f.rgb)) << "entry " << f.index;
        }
        // The static colours take 10 entries at each end on an 8-bit display and 8 at each end
        // below that. The free range is therefore 10 to 245 or 8 to 247.
        int32_t first_free = bits >= 8 ? 10 : 8;
        int32_t last_free = bits >= 8 ? 245 : 247;
        for (int32_t i = first_free; i <= last_free; i++) {
            EXPECT_EQ(e[i].flags, PC_RESERVED) << "entry " << i;
        }
        for (int32_t i = 0; i < 256; i++) {
            if (i >= first_free && i <= last_free) continue;
            // Below 8 bits the second group of static colours moves up to the top.
            int32_t from = (bits < 8 && i >= 248) ? i - 240 : i;
            EXPECT_TRUE(same_rgb(e[i], Rgb{system[from].red, system[from].green, system[from].blue}))
                << "static entry " << i;
        }
        if (bits < 8) {
            // Entries 8 and 247 are free only in the smaller layout, where they show default
            // colours 0 and 239. On an 8-bit display the system's static colours cover them.
            EXPECT_TRUE(same_rgb(e[8], Rgb{192, 220, 192}));
            EXPECT_TRUE(same_rgb(e[247], Rgb{160, 160, 164}));
        }
        const uint8_t* q = px_palette_quads();
        for (int32_t i = 0; i < 256; i++) {
            // The quads must mirror the logical palette, but with blue first and a zero byte in
            // place of the flags.
            ASSERT_TRUE(q[4 * i] == e[i].blue && q[4 * i + 1] == e[i].green &&
                        q[4 * i + 2] == e[i].red && q[4 * i + 3] == 0)
                << "quad " << i;
        }
    }
    // The realised palette is what the display shows.
    restart(HeadlessConfig{});
    // The same colour as entry 31 in the list above, this time read from the display and not from
    // the library.
    EXPECT_TRUE(same_rgb(headless_display_palette()[31], Rgb{64, 0, 255}));
}

TEST_F(GfxPalette, SetPaletteEntriesNeedsAnActiveBuffer) {
    PlatPaletteEntry before[256];
    std::memcpy(before, px_logical_palette(), sizeof before);
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
    px_set_palette_entries(10, 2, rgb);
    EXPECT_EQ(std::memcmp(before, px_logical_palette(), sizeof before), 0);
    new_buffer(8, 2);
    // With a buffer active, a count of 0 must also leave the palette as it was.
    px_set_palette_entries(10, 0, rgb);
    EXPECT_EQ(std::memcmp(before, px_logical_palette(), sizeof before), 0);
}

TEST_F(GfxPalette, SetPaletteEntriesChangesTheRangeWithinTheTable) {
    new_buffer(8, 2);
    uint8_t rgb[3 * 20];
    // Each byte differs, from 100 to 159, so a colour taken from the wrong triple or in the wrong
    // channel order is noticed. The 20 triples cover the largest count used below.
    for (int32_t i = 0; i < 60; i++) rgb[i] = static_cast<uint8_t>(100 + i);
    struct Case {
        int32_t first, count;
        int32_t changed_lo, changed_hi;  // inclusive; lo > hi: nothing changes
        // Entries cut off at the front still use up their triples. First -2 with count 4 aims at
        // entries -2 to 1, so entry 0 receives triple 2, which is 106, 107, 108. At the other end,
        // 250 with count 20 fills 250 to 255 and drops the rest.
        int32_t first_triple;            // the triple that lands on changed_lo
    };
    // clang-format off
    const Case cases[] = {
        {10, 3, 10, 12, 0},
        {245, 1, 245, 245, 0},
        {250, 20, 250, 255, 0},
        {-2, 4, 0, 1, 2},
        {256, 5, 1, 0, 0},
        {-30, 10, 1, 0, 0},
        {100, -3, 1, 0, 0},
        {INT32_MAX, 20, 1, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " count " << c.count);
        // Each case starts from the default palette, otherwise changes from the case before would
        // be part of the comparison.
        restart(HeadlessConfig{});
        new_buffer(8, 2);
        PlatPaletteEntry before[256];
        std::memcpy(before, px_logical_palette(), sizeof before);
        px_set_palette_entries(c.first, c.count, rgb);
        const PlatPaletteEntry* e = px_logical_palette();
        const uint8_t* q = px_palette_quads();
        for (int32_t i = 0; i < 256; i++) {
            if (i < c.changed_lo || i > c.changed_hi) {
                EXPECT_EQ(std::memcmp(&e[i], &before[i], sizeof e[i]), 0) << "entry " << i;
                continue;
            }
            // For first -2, entry 1 gives 2 + 1 - 0 = triple 3, the bytes 109 to 111.
            const uint8_t* t = rgb + 3 * (c.first_triple + i - c.changed_lo);
            EXPECT_TRUE(same_rgb(e[i], Rgb{t[0], t[1], t[2]})) << "entry " << i;
            EXPECT_EQ(e[i].flags, PC_RESERVED);
            EXPECT_EQ(q[4 * i], t[2]);
            EXPECT_EQ(q[4 * i + 2], t[0]);
        }
    }
}

TEST_F(GfxPalette, SetPaletteEntriesShowsFreeEntriesOnTheDisplay) {
    new_buffer(8, 2);
    const uint8_t rgb[] = {11, 22, 33, 44, 55, 66};
    px_set_palette_entries(40, 2, rgb);
    const PlatPaletteEntry* shown = headless_display_palette();
    EXPECT_TRUE(same_rgb(shown[40], Rgb{11, 22, 33}));
    EXPECT_TRUE(same_rgb(shown[41], Rgb{44, 55, 66}));
}

TEST_F(GfxPalette, RgbModeRefreshesOnlyTheActiveBuffersTable) {
    HeadlessConfig config;
    config.display_bits = 24;
    restart(config);
    // Both buffers exist before the colour changes, so both tables start with the old entry 100
    // and only a refresh can alter it.
    int32_t other = new_buffer(8, 2);
    int32_t active = new_buffer(8, 2);
    const uint8_t rgb[] = {7, 8, 9};
    px_set_palette_entries(100, 1, rgb);
    PxSlotView a, o;
    ASSERT_TRUE(px_slot_view(active, &a));
    ASSERT_TRUE(px_slot_view(other, &o));
    const uint8_t* ta = a.pixels - 1024;
    const uint8_t* to = o.pixels - 1024;
    // Entry 100 begins at byte 4 * 100 = 400 and is stored blue first, so the triple 7, 8, 9
    // appears as 9, 8, 7.
    EXPECT_EQ(ta[400], 9);
    EXPECT_EQ(ta[401], 8);
    EXPECT_EQ(ta[402], 7);
    EXPECT_EQ(std::memcmp(ta, px_palette_quads(), 1024), 0);
    EXPECT_NE(to[400], 9);
}

// The restore puts back what the window's context held before the library's palette, which
// in this session is no palette at all; with every slot in use it does nothing.
TEST_F(GfxPalette, RestorePaletteNeedsOneFreeSlot) {
    for (int32_t i = 0; i < 32; i++) ASSERT_EQ(px_buffer_alloc(4, 1), i);
    px_buffer_select(5);
    px_restore_palette();
    EXPECT_EQ(px_active.slot, 5);
    // plat_select_palette returns the palette that was selected before. Getting the session's own
    // palette back proves the restore changed nothing, and selecting that same palette again keeps
    // the state for the second half.
    EXPECT_EQ(plat_select_palette(session.dc, session.palette, 0), session.palette);
    px_buffer_unselect();
    px_buffer_free(31);
    px_buffer_select(5);
    px_restore_palette();
    // With one slot free the restore goes through and also leaves no buffer active.
    EXPECT_EQ(px_active.slot, -1);
    EXPECT_EQ(plat_select_palette(session.dc, 0, 0), 0u);
}

TEST_F(GfxPalette, InitResetsBuffersColourPositionAndDepth) {
    uint8_t block[64];
    // Points the library at a block on this test's stack. px_init must switch back to its own
    // buffer, or the pointer would outlive the block.
    px_transfer_buffer = block;
    px_transfer_size = 64;
    // Measured before the allocation, so that equality after px_init means the block of the
    // selected buffer was released as well.
    int64_t memory_before = headless_memory_in_use();
    new_buffer(8, 8);
    px_set_color(5);
    px_set_depth(16);
    px_move(3, 4);
    px_init();
    EXPECT_EQ(px_active.slot, -1);
    EXPECT_EQ(px_position_x(), 0);
    EXPECT_EQ(px_position_y(), 0);
    EXPECT_EQ(px_depth_setting(), 8);
    EXPECT_EQ(px_transfer_buffer, px_own_transfer);
    EXPECT_EQ(px_transfer_size, PX_OWN_TRANSFER_SIZE);
    // Every slot is free again and the block went back to the platform.
    EXPECT_EQ(headless_memory_in_use(), memory_before);
    EXPECT_EQ(px_buffer_alloc(8, 8), 0);
    EXPECT_EQ(px_buffer_alloc(8, 8), 1);
    PxSlotView v;
    ASSERT_TRUE(px_slot_view(0, &v));
    // The depth of 16 set before px_init no longer affects new buffers.
    EXPECT_EQ(v.depth, 8);
    EXPECT_EQ(px_color_byte(), 0);
}

TEST_F(GfxPalette, SetDepthIgnoresOtherDepths) {
    for (int32_t depth : {0, 4, 12, 32, -8}) px_set_depth(depth);
    EXPECT_EQ(px_depth_setting(), 8);
    px_set_depth(16);
    px_set_depth(15);
    // 15 is ignored without falling back to a default: the 16 set just before stays, and the next
    // buffer is created with it.
    EXPECT_EQ(px_depth_setting(), 16);
    PxSlotView v;
    ASSERT_TRUE(px_slot_view(px_buffer_alloc(4, 1), &v));
    EXPECT_EQ(v.depth, 16);
}

}  // namespace
