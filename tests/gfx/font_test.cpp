// Font registration, text width, justification, escapes and clipping of text.
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "tests/gfx/gfx_session.h"

namespace {

using Points = std::set<std::pair<int32_t, int32_t>>;

// Width is kept apart from rows, so a glyph can advance the pen without any ink: the space is 4
// wide with no rows at all. The number of rows becomes the stored height.
struct GlyphDef {
    char c;
    int32_t width;
    std::vector<std::string> rows;  // top row first, '#' is ink
};

// A ".gxf" image: cell factors, widths, heights, then one cell per glyph, rows top first.
std::vector<uint8_t> make_font(const std::vector<GlyphDef>& glyphs, uint8_t f0 = 4,
                               uint8_t f1 = 4) {
    int32_t cell = f0 * f1;
    // The front part is 2 factors + 96 widths + 96 heights = 194 bytes, one width and height for
    // each code from 32 to 127. With the default 4 x 4 factors a cell is 16 bytes and the image
    // 194 + 1536 = 1730.
    std::vector<uint8_t> image(194 + 96 * cell, 0);
    image[0] = f0;
    image[1] = f1;
    for (const GlyphDef& g : glyphs) {
        int32_t j = g.c - 32;
        // Each row fills whole bytes, so 9 columns take (9 + 7) / 8 = 2 bytes. Rows times this
        // value must not exceed the cell, because the loop below writes without checking and would
        // run into the next glyph.
        int32_t r = (g.width + 7) / 8;
        image[2 + j] = static_cast<uint8_t>(g.width);
        image[98 + j] = static_cast<uint8_t>(g.rows.size());
        for (size_t y = 0; y < g.rows.size(); y++) {
            for (int32_t x = 0; x < static_cast<int32_t>(g.rows[y].size()); x++) {
                // The leftmost column is the top bit of its byte. Column 8 of B therefore lands in
                // the second byte of its row as 0x80.
                if (g.rows[y][x] == '#') image[194 + j * cell + y * r + x / 8] |= 0x80 >> (x % 8);
            }
        }
    }
    return image;
}

// The two blank bottom rows matter: the lowest ink is in row 4 of 0 to 6, which gives this font a
// baseline offset of 2. The expected positions in the drawing tests depend on it.
const GlyphDef GLYPH_A = {'A', 5, {".###.", "#...#", "#####", "#...#", "#...#", ".....", "....."}};
const GlyphDef GLYPH_B = {'B',
                          9,
                          {"########.", "#.......#", "########.", "#.......#", "#########"}};
const GlyphDef GLYPH_T = {'T', 3, std::vector<std::string>(12, "###")};
const GlyphDef GLYPH_SPACE = {' ', 4, {}};

// The ink marks both ends of an odd width, so one pixel test at each end shows exactly where
// justification put the glyph. The single row takes 13 bytes and fits the 16-byte cell.
GlyphDef wide_m() {
    std::string row(101, '.');
    row[0] = '#';
    row[100] = '#';
    return GlyphDef{'M', 101, {row}};
}

std::vector<uint8_t> test_font() {
    return make_font({GLYPH_A, GLYPH_B, GLYPH_T, GLYPH_SPACE, wide_m()});
}

// Ink of a glyph whose top-left pixel is at (x, top).
void add_glyph(Points* p, const GlyphDef& g, int32_t x, int32_t top) {
    for (size_t y = 0; y < g.rows.size(); y++) {
        for (size_t i = 0; i < g.rows[y].size(); i++) {
            if (g.rows[y][i] == '#')
                p->insert({x + static_cast<int32_t>(i), top + static_cast<int32_t>(y)});
        }
    }
}

// Compares in both directions: listed points must hold the ink and every other pixel must be 0, so
// stray ink fails too. Points outside the buffer are not looked at.
void expect_points(const Points& points, uint8_t ink) {
    for (int32_t y = 0; y < px_active.height; y++) {
        for (int32_t x = 0; x < px_active.width; x++) {
            ASSERT_EQ(px_get_pixel(x, y), points.count({x, y}) ? ink : 0)
                << "pixel (" << x << ", " << y << ")";
        }
    }
}

// Fonts live as long as the test: the library keeps pointers into them.
class GfxFont : public GfxTest {
protected:
    // The base set-up has to come first, because it resets the library and a reset forgets loaded
    // fonts.
    void SetUp() override {
        GfxTest::SetUp();
        font = test_font();
        ASSERT_EQ(px_font_load(font.data(), static_cast<int32_t>(font.size())), 1);
    }
    void print(const std::string& s) { px_print(s.data(), static_cast<int32_t>(s.size())); }
    int32_t width(const std::string& s) {
        return px_text_width(s.data(), static_cast<int32_t>(s.size()));
    }
    // Loading rewrites these bytes in place, so a test that needs the image as it was before
    // loading builds a new one with test_font().
    std::vector<uint8_t> font;
};

TEST_F(GfxFont, ThirtyTwoFontsNumberedFromOneAndSelectIgnoresBadNumbers) {
    // Drops the font loaded by SetUp, so that the numbering starts at 1 again and all 32 places
    // are free.
    px_gfx_reset();
    // Font k has a capital A k pixels wide, so the width of "A" names the current font.
    std::vector<std::vector<uint8_t>> fonts;
    for (int32_t k = 1; k <= 33; k++) {
        fonts.push_back(make_font({GlyphDef{'A', k, {std::string(k, '#')}}}));
    }
    for (int32_t k = 1; k <= 32; k++) {
        ASSERT_EQ(px_font_load(fonts[k - 1].data(), static_cast<int32_t>(fonts[k - 1].size())), k);
    }
    // A successful load makes the new font current, hence the width of font 32 without any select.
    EXPECT_EQ(width("A"), 32);
    for (int32_t bad : {0, 33, -1, INT32_MIN}) px_font_select(bad);
    EXPECT_EQ(width("A"), 32);
    px_font_select(5);
    EXPECT_EQ(width("A"), 5);
    // The copy is taken before the load because an accepted font is changed in place; a refused
    // one must stay as it was, and the selection must stay on font 5.
    std::vector<uint8_t> spare = fonts[32];
    EXPECT_EQ(px_font_load(fonts[32].data(), static_cast<int32_t>(fonts[32].size())), 0);
    EXPECT_EQ(fonts[32], spare);
    EXPECT_EQ(width("A"), 5);
}

TEST_F(GfxFont, DamagedImagesAreRefusedAndLeftAlone) {
    px_gfx_reset();
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        // Passed separately from the image, so a case can announce a wrong length while the memory
        // behind it is still complete. 193 is one byte short of the 194 that the factors and
        // tables need.
        int32_t size;
    };
    std::vector<uint8_t> good = test_font();
    std::vector<uint8_t> no_cell = good;
    no_cell[1] = 0;
    // B 9 pixels wide and 9 rows high needs 18 bytes of a 16-byte cell.
    std::vector<uint8_t> big_glyph = good;
    big_glyph[98 + 'B' - 32] = 9;
    const Case cases[] = {
        {"shorter than its glyph cells", good, static_cast<int32_t>(good.size()) - 1},
        {"shorter than its tables", good, 193},
        {"negative size", good, -5},
        {"cell size 0", no_cell, static_cast<int32_t>(no_cell.size())},
        {"glyph bigger than its cell", big_glyph, static_cast<int32_t>(big_glyph.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = c.image;
        EXPECT_EQ(px_font_load(image.data(), c.size), 0);
        EXPECT_EQ(image, c.image);
    }
    EXPECT_EQ(px_font_load(nullptr, 1000), 0);
    EXPECT_EQ(width("A"), 0);  // still no font
    // Number 1 shows that none of the refused images used up a font number.
    EXPECT_EQ(px_font_load(good.data(), static_cast<int32_t>(good.size())), 1);
}

TEST_F(GfxFont, LoadTurnsGlyphsUpsideDownInPlace) {
    std::vector<uint8_t> original = test_font();
    int32_t cell = 16, j = 'B' - 32;
    for (int32_t y = 0; y < 5; y++) {
        for (int32_t b = 0; b < 2; b++) {
            // The rows swap places but the bytes within a row keep their order. For the 5 rows of
            // B, loaded row 0 is original row 4 and row 2 stays where it is; the glyph uses 5 * 2
            // = 10 of its 16 bytes.
            EXPECT_EQ(font[194 + j * cell + y * 2 + b], original[194 + j * cell + (4 - y) * 2 + b]);
        }
    }
    // Bytes beyond the glyph in its cell are not touched.
    EXPECT_EQ(std::memcmp(&font[194 + j * cell + 10], &original[194 + j * cell + 10], 6), 0);
}

TEST_F(GfxFont, TextWidthCountsPrintableBytesWithSpacing) {
    struct Case {
        std::string text;
        // Spacing is added after each glyph, the last one included: "AB" with 6 gives 5 + 6 + 9 +
        // 6 = 26. Control bytes, bytes from 0x80 up and escapes add neither width nor spacing. An
        // escape is 0x7f plus the byte after it, even when that byte is printable.
        int32_t spacing, want;
    };
    // clang-format off
    const Case cases[] = {
        {"AB", 0, 14},
        {"AB", 6, 26},
        {"\x7f_AB\x7f_", 0, 14},
        {std::string("\x7f\x07", 2) + "A", 0, 5},
        {std::string("\x7f" "A" "B", 3), 0, 9},  // A is the colour byte, not a glyph
        {std::string("\x01\x02\x1f\x00", 4), 6, 0},
        {"\x80\xff\x7f", 0, 0},
        {"AB\x7f", 0, 14},
        {"A B", -2, 14 + 4 - 6},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        px_set_spacing(c.spacing);
        EXPECT_EQ(width(c.text), c.want);
    }
    // The length argument decides, not the terminating zero: a length of 0 or less measures
    // nothing.
    EXPECT_EQ(px_text_width("AB", 0), 0);
    EXPECT_EQ(px_text_width("AB", -3), 0);
}

TEST_F(GfxFont, CapitalASitsOnTheBaselineAndNineColumnsUseTwoBytes) {
    new_buffer(40, 40);
    px_set_color(5);
    px_move(10, 20);
    print("AB");
    // A's lowest ink row lies on y; glyph bottoms are 2 rows lower.
    Points want;
    // All glyph bottoms share row 20 + 2 = 22. A has 7 rows and starts at 22 - 6 = 16, B has 5 and
    // starts at 22 - 4 = 18.
    add_glyph(&want, GLYPH_A, 10, 16);
    add_glyph(&want, GLYPH_B, 15, 18);
    expect_points(want, 5);
    EXPECT_EQ(px_position_x(), 24);
    EXPECT_EQ(px_position_y(), 20);
}

TEST_F(GfxFont, HorizontalJustificationPlacesTheFirstColumn) {
    struct Case {
        int32_t mode, first_column;
    };
    // Mode -1 starts at the pen, 0 centres with 320 - 101 / 2 = 270, and 1 puts the last column on
    // the pen with 320 - 100 = 220. The out-of-range values 255 and -7 act like -1.
    const Case cases[] = {{-1, 320}, {0, 270}, {1, 220}, {255, 320}, {-7, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        px_buffer_unselect();
        new_buffer(640, 60);
        px_set_color(9);
        px_set_text_mode(c.mode, -1);
        px_move(320, 50);
        print("M");  // 101 pixels wide, ink in its first and last column
        // The glyph has one row, so its top is also its bottom and lies on 50 + 2 = 52.
        EXPECT_EQ(px_get_pixel(c.first_column, 52), 9);
        EXPECT_EQ(px_get_pixel(c.first_column + 100, 52), 9);
        EXPECT_EQ(px_get_pixel(c.first_column - 1, 52), 0);
        EXPECT_EQ(px_position_x(), c.first_column + 101);
    }
}

TEST_F(GfxFont, VerticalJustificationPlacesTheTallestGlyph) {
    // "TA": T is 12 rows, the tallest; the baseline offset is 2.
    struct Case {
        int32_t mode, t_top;
    };
    // clang-format off
    const Case cases[] = {
        {-1, 30 + 2 - 11},           // baseline on y: glyph bottoms at y + 2
        {1, 30},                     // top of the tallest glyph at y
        {0, 30 + 2 + 4 - 11},        // bottoms at y + 2 + (12 - 1 - 2) / 2, rounded down
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        px_buffer_unselect();
        new_buffer(40, 60);
        px_set_color(3);
        px_set_text_mode(-1, c.mode);
        px_move(10, 30);
        print("TA");
        Points want;
        add_glyph(&want, GLYPH_T, 10, c.t_top);
        // Glyphs share their bottom row, not their top. T reaches down to t_top + 11, and A with 7
        // rows starts 6 above that; its column is 10 plus the 3 of T.
        add_glyph(&want, GLYPH_A, 13, c.t_top + 11 - 6);
        expect_points(want, 3);
        EXPECT_EQ(px_position_y(), 30);
    }
}

TEST_F(GfxFont, UnderlineRunsFromTheFirstToTheLastColumnTwoRowsBelowTheBaseline) {
    for (int32_t spacing : {0, 6}) {
        SCOPED_TRACE(spacing);
        px_buffer_unselect();
        new_buffer(60, 40);
        px_set_color(4);
        px_set_spacing(spacing);
        px_move(10, 30);
        print("\x7f_AB\x7f_");
        Points want;
        add_glyph(&want, GLYPH_A, 10, 26);
        add_glyph(&want, GLYPH_B, 15 + spacing, 28);
        // The line ends at the last column of B, not at the pen. With spacing 6, B covers columns
        // 21 to 29 and the line stops at 29, while the pen goes on to 36.
        for (int32_t x = 10; x <= 15 + spacing + 8; x++) want.insert({x, 32});
        expect_points(want, 4);
        EXPECT_EQ(px_position_x(), 10 + 14 + 2 * spacing);
    }
}

TEST_F(GfxFont, UnfinishedUnderlineAndTrailingEscapeDrawNothing) {
    new_buffer(40, 40);
    px_set_color(4);
    px_move(10, 30);
    print("AB");
    const std::vector<uint8_t> plain = active_pixels();
    int32_t plain_x = px_position_x();
    // The first text ends in an escape without its second byte, the second turns underlining on
    // but never off. Both must match the plain "AB" in pixels and pen position.
    for (const std::string& text : {std::string("AB\x7f"), std::string("\x7f_AB")}) {
        SCOPED_TRACE(text);
        px_clear();
        px_move(10, 30);
        print(text);
        EXPECT_EQ(active_pixels(), plain);
        EXPECT_EQ(px_position_x(), plain_x);
    }
}

TEST_F(GfxFont, ColourEscapeChangesTheColourForTheRestAndAfterwards) {
    new_buffer(40, 40);
    px_set_color(3);
    px_move(10, 20);
    // The literal is split because a hex escape takes in every hex digit that follows, so "\x07A"
    // would be read as one character. The length 4 is given explicitly.
    print(
        std::string("A\x7f\x07"
                    "A",
                    4));
    // Row 17 is the second row of A, whose top is at 16, and that row has ink in its first column.
    // The second A starts 5 columns further on.
    EXPECT_EQ(px_get_pixel(10, 17), 3);  // first A in colour 3
    EXPECT_EQ(px_get_pixel(15, 17), 7);  // second A in colour 7
    EXPECT_EQ(px_color_byte(), 7);
}

TEST_F(GfxFont, WithoutABufferTextStillMovesAndSetsTheColour) {
    px_set_color(1);
    px_move(0, 0);
    print(std::string("AB\x7f\x09", 4));
    EXPECT_EQ(px_position_x(), 14);
    EXPECT_EQ(px_color_byte(), 9);
}

TEST_F(GfxFont, TextWithNothingPrintableDoesNotMove) {
    new_buffer(40, 40);
    // Centred and right-justified text is shifted by its width, so these modes would show a wrong
    // shift for a text whose width is 0.
    px_set_text_mode(0, 0);
    px_move(20, 20);
    print("\x01\x02");
    EXPECT_EQ(px_position_x(), 20);
    px_set_text_mode(1, 1);
    print("\x7f\x05");
    EXPECT_EQ(px_position_x(), 20);
}

// px_print draws from its 256-byte work area; px_text_width measures the whole text.
TEST_F(GfxFont, LongTextsArePrintedUpTo256BytesAndMeasuredWhole) {
    new_buffer(8, 8);
    std::string text(300, 'A');
    px_move(0, 0);
    print(text);
    // The pen advances for glyphs outside the 8 x 8 buffer as well, so it tells how many were
    // handled: 256 * 5 = 1280, against a measured 1500.
    EXPECT_EQ(px_position_x(), 256 * 5);
    EXPECT_EQ(width(text), 300 * 5);
}

TEST_F(GfxFont, TextAtTheEdgesIsDrawnUpToThemAndNoFurther) {
    // Each text is drawn once on a large buffer, where it fits, and once on a small one that
    // cuts it; the small buffer must show exactly the matching window of the large one.
    const std::string text = "ABT M\x7f_A\x7f_";
    const int32_t places[][2] = {{-3, 5}, {20, 8}, {-100, 3}, {10, -2}, {5, 14}, {-8, 20}, {22, 2}};
    // The offsets leave room for every place: the leftmost start is 150 - 100 = 50, and the 127
    // pixel wide text ends before 150 + 22 + 127 = 299. W is a multiple of 4, so the buffer width
    // is not rounded up.
    constexpr int32_t OX = 150, OY = 40, W = 24, H = 10;
    for (const auto& p : places) {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        // A restart drops the buffers and the font, so the font is loaded again from an image that
        // lives until the end of this round.
        restart(HeadlessConfig{});
        std::vector<uint8_t> image = test_font();
        ASSERT_EQ(px_font_load(image.data(), static_cast<int32_t>(image.size())), 1);
        px_set_color(6);
        int32_t big = new_buffer(400, 100);
        px_move(OX + p[0], OY + p[1]);
        print(text);
        int32_t small = new_buffer(W, H);
        px_move(p[0], p[1]);
        print(text);
        // Drawing cut-off text must leave the clip rectangle covering the whole buffer.
        EXPECT_EQ(px_active.clip_right, W - 1);
        EXPECT_EQ(px_active.clip_bottom, H - 1);
        for (int32_t y = 0; y < H; y++) {
            for (int32_t x = 0; x < W; x++) {
                // px_get_pixel reads only the active buffer, so the comparison has to switch
                // buffers for each pixel.
                px_buffer_select(big);
                int32_t want = px_get_pixel(OX + x, OY + y);
                px_buffer_select(small);
                ASSERT_EQ(px_get_pixel(x, y), want) << "pixel (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(GfxFont, CapitalAOfWidthZeroGivesBaselineZero) {
    px_gfx_reset();
    std::vector<uint8_t> image = make_font({GlyphDef{'A', 0, {}}, GLYPH_B});
    ASSERT_EQ(px_font_load(image.data(), static_cast<int32_t>(image.size())), 1);
    new_buffer(20, 20);
    px_set_color(2);
    px_move(0, 10);
    print("B");
    Points want;
    // The offset is 0 here instead of 2, so the bottom row of B lies on y itself and its top at 10
    // - 4 = 6.
    add_glyph(&want, GLYPH_B, 0, 6);
    expect_points(want, 2);
}

}  // namespace
