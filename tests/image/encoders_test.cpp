/*
 * Feeds small generated pictures, animations and fonts to the PCX, FLC and GXF encoders and judges
 * the bytes by what the px_ readers draw from them. The round trips encode in memory, load the
 * result through an archive, a file or directly, and compare the active buffer with the source, so
 * new_buffer has to come before anything is shown, played or printed. The refusal tests expect an
 * empty result, and each also encodes an acceptable input so that an encoder refusing everything
 * would fail.
 */
#include "tests/image/image_session.h"

#include <cstring>

namespace {

using EncoderTest = ImageTest;

// Pictures that stress the run coder: long flat rows, values >= 0xC0, odd widths, one pixel.
TEST_F(EncoderTest, PcxPicturesReadBackExactly) {
    // In the last case 63 pixels of 1 fill the longest run a PCX count byte holds, while the 64
    // pixels of 2 need a second run. The alternating values lie on both sides of 0xC0, where a
    // byte starts to read as a count.
    struct Case {
        const char* what;
        int32_t width, height;
        // Called once to build the picture and again to check it, so it must depend on x and y
        // alone; a lambda with a capture would not convert to this pointer.
        uint8_t (*pixel)(int32_t x, int32_t y);
        // clang-format off
    } cases[] = {
        {"flat rows of a run value", 640, 3, [](int32_t, int32_t y) { return uint8_t(0xC5 + y); }},
        {"alternating values", 7, 5, [](int32_t x, int32_t y) { return uint8_t((x + y) & 1 ? 0xFF : 0xBF); }},
        {"one pixel", 1, 1, [](int32_t, int32_t) { return uint8_t(0xC0); }},
        {"runs of 63 and 64", 127, 2, [](int32_t x, int32_t) { return uint8_t(x < 63 ? 1 : 2); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IndexedImage im;
        im.width = c.width;
        im.height = c.height;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) im.pixels.push_back(c.pixel(x, y));
        ArchiveMember m;
        m.name = "p.pcx";
        m.data = encode_pcx8(im);
        m.kind = MEMBER_PCX;
        int32_t lib = open_archive({m}, "p.gxi");
        new_buffer(c.width, c.height);
        ASSERT_EQ(px_show_pcx("p.pcx", PX_PCX_NO_PALETTE, lib), 0);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(px_get_pixel(x, y), c.pixel(x, y)) << x << "," << y;
        // The next case opens p.gxi again, so this handle is given up first.
        plat_file_close(PlatFile(lib));
    }
}

TEST(PcxEncoder, RefusesPicturesItCannotDescribe) {
    IndexedImage ok;
    ok.width = 2;
    ok.height = 1;
    ok.pixels = {1, 2};
    EXPECT_FALSE(encode_pcx8(ok).empty());
    IndexedImage wrong_size = ok;
    wrong_size.pixels.push_back(3);
    IndexedImage empty;
    IndexedImage too_many_colours = ok;
    // Sixteen colours leave indexes 0 to 15, which makes 16 the first value out of range.
    too_many_colours.pixels[1] = 16;
    EXPECT_TRUE(encode_pcx8(wrong_size).empty());
    EXPECT_TRUE(encode_pcx8(empty).empty());
    EXPECT_TRUE(encode_pcx8(ok, 65535, 0).empty());
    EXPECT_TRUE(encode_pcx8(ok, -1, 0).empty());
    EXPECT_TRUE(encode_pcx16_planar(too_many_colours).empty());
    EXPECT_FALSE(encode_pcx16_planar(ok).empty());
}

// Deltas that need the encoder's long forms: a column gap wider than a skip byte, and more
// rows to skip than one skip word holds.
TEST_F(EncoderTest, FlcDeltasWithLongGapsReadBack) {
    struct Case {
        const char* what;
        int32_t width, height;
        // Indexes count along rows: at width 600, 0 and 599 are the ends of row 0 with 598
        // untouched columns between, and 1500 is column 300 of row 2. At width 2, 80000 is the
        // start of row 40000.
        std::vector<int32_t> changes;  // pixel indexes changed in frame 1
    } cases[] = {
        {"gap of 598 columns", 600, 3, {0, 599, 1500}},
        {"gap of 40000 rows", 2, 40001, {1, 80000, 80001}},
    };
    uint8_t palette[768];
    distinct_palette(palette);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> f0(size_t(c.width) * size_t(c.height), 1);
        std::vector<uint8_t> f1 = f0;
        // Gives 2 to 8, never the background 1, so every listed pixel really changes.
        for (int32_t k : c.changes) f1[size_t(k)] = uint8_t(2 + k % 7);
        Bytes file = encode_flc(c.width, c.height, 0, palette, {f0, f1});
        ASSERT_FALSE(file.empty());
        FlicContext ctx = {};
        ASSERT_EQ(px_flic_open(write_file("gap.flc", file).c_str(), &ctx), 0);
        new_buffer(c.width, c.height);
        ASSERT_EQ(px_flic_play(&ctx, 2, PX_FLIC_NO_DELAY | PX_FLIC_NO_FIT), 2);
        std::vector<uint8_t> got = active_pixels();
        got.resize(f1.size());  // widths here are multiples of 2; rows are not padded then
        // Only the 600-wide case is compared whole; the 2-wide one rests on the single pixels
        // below.
        if (c.width % 4 == 0) {
            EXPECT_EQ(got, f1);
        }
        for (int32_t k : c.changes)
            EXPECT_EQ(px_get_pixel(k % c.width, k / c.width), f1[size_t(k)]) << k;
        // Not in either change list, so it must keep its value from frame 0.
        EXPECT_EQ(px_get_pixel(1, 1), 1);
        px_flic_close(&ctx);
    }
}

TEST(FlcEncoder, RefusesFramesItCannotDescribe) {
    uint8_t palette[768] = {};
    std::vector<uint8_t> f(6);
    EXPECT_FALSE(encode_flc(3, 2, 55, palette, {f}).empty());
    EXPECT_TRUE(encode_flc(3, 2, 55, palette, {}).empty());
    EXPECT_TRUE(encode_flc(3, 2, 55, palette, {f, std::vector<uint8_t>(5)}).empty());
    EXPECT_TRUE(encode_flc(0, 2, 55, palette, {std::vector<uint8_t>()}).empty());
    // The frame has the right number of bytes, leaving the width, too large for a 16-bit header
    // field, as the only reason to refuse.
    EXPECT_TRUE(encode_flc(70000, 1, 55, palette, {std::vector<uint8_t>(70000)}).empty());
}

Glyph glyph(int32_t width, int32_t height, uint8_t fill) {
    Glyph g;
    g.width = width;
    g.height = height;
    // Rows are rounded up to whole bytes: 9 x 7 takes 2 x 7 = 14. The fill also sets the padding
    // bits.
    g.bits.assign(size_t((width + 7) / 8 * height), fill);
    return g;
}

// A written font loads and draws: widths add up, the cells sit where the format puts them,
// and ink stays inside each glyph's width.
TEST_F(EncoderTest, GxfFontLoadsAndDraws) {
    std::vector<Glyph> glyphs;
    for (int32_t j = 0; j < 96; ++j) glyphs.push_back(glyph(3 + j % 9, 7 + j % 3, 0));
    glyphs[33] = glyph(9, 7, 0xFF);  // 'A': 2 bytes a row, 7 of its 16 columns padding
    // Taller than the rest but one byte wide, so its 11 bytes do not enlarge the 18-byte cell.
    glyphs[34] = glyph(5, 11, 0x80);
    std::string error;
    Bytes font = encode_gxf(glyphs, &error);
    ASSERT_FALSE(font.empty()) << error;
    size_t cell = size_t(font[0]) * font[1];
    EXPECT_EQ(cell, 18u);  // the largest glyph: 2 bytes x 9 rows
    ASSERT_EQ(font.size(), 194 + 96 * cell);
    EXPECT_EQ(font[2 + 33], 9);
    EXPECT_EQ(font[98 + 34], 11);
    EXPECT_EQ(font[194 + 33 * cell], 0xFF);
    // The glyph was filled with 0xFF, so the encoder must have cleared the 7 padding bits and kept
    // only the ninth column.
    EXPECT_EQ(font[194 + 33 * cell + 1], 0x80);

    ASSERT_EQ(px_font_load(font.data(), int32_t(font.size())), 1);
    EXPECT_EQ(px_text_width("AB", 2), 14);
    new_buffer(32, 16);
    px_set_color(7);
    px_move(2, 12);
    px_print("A", 1);
    int32_t ink = 0;
    for (uint8_t v : active_pixels()) ink += v == 7;
    // Drawing the padding too would give up to 16 * 7 = 112.
    EXPECT_EQ(ink, 9 * 7);
}

TEST(GxfEncoder, RefusesFontsItCannotDescribe) {
    std::vector<Glyph> ok(96, glyph(8, 8, 1));
    std::string error;
    EXPECT_FALSE(encode_gxf(ok, &error).empty());
    std::vector<Glyph> too_few(95, glyph(8, 8, 1));
    std::vector<Glyph> too_wide = ok;
    // One column more than the 248 accepted below, in a glyph of only 32 bytes, so width alone is
    // refused.
    too_wide[0] = glyph(249, 1, 0);
    std::vector<Glyph> wrong_bytes = ok;
    wrong_bytes[5].bits.pop_back();
    std::vector<Glyph> huge(96, glyph(248, 255, 0));  // 31 x 255 = 7905 bytes: fits
    EXPECT_FALSE(encode_gxf(huge, &error).empty());
    for (const std::vector<Glyph>* bad : {&too_few, &too_wide, &wrong_bytes}) {
        // Cleared each time so that a message left by the previous font cannot pass for this
        // one's.
        error.clear();
        EXPECT_TRUE(encode_gxf(*bad, &error).empty());
        EXPECT_FALSE(error.empty());
    }
    std::vector<Glyph> tall = ok;
    // Heights are stored in one byte, so 255 is the tallest that fits.
    tall[0] = glyph(8, 256, 0);
    EXPECT_TRUE(encode_gxf(tall, &error).empty());
}

}  // namespace
