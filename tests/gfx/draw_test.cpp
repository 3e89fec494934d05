// Fills, pixels, mono bitmaps, lines, copies and the paste.
#include <climits>
#include <cstring>
#include <set>
#include <utility>

#include "tests/gfx/gfx_session.h"

namespace {

using Points = std::set<std::pair<int32_t, int32_t>>;

// Every pixel of the active buffer equals `ink` on the points and `paper` elsewhere.
void expect_points(const Points& points, uint8_t ink, uint8_t paper = 0) {
    // The pixels are read back through px_get_pixel, so this suits 8-bit buffers; the tests at
    // other depths compare raw bytes instead. An empty set asks for `paper` everywhere.
    for (int32_t y = 0; y < px_active.height; y++) {
        for (int32_t x = 0; x < px_active.width; x++) {
            uint8_t want = points.count({x, y}) ? ink : paper;
            // A failed ASSERT leaves only this helper, which limits the output to the first wrong
            // pixel; the calling test goes on.
            ASSERT_EQ(px_get_pixel(x, y), want) << "pixel (" << x << ", " << y << ")";
        }
    }
}

// A deterministic picture in the active buffer: every pixel a different-looking value.
void fill_pattern() {
    // The value is 7x + 13y + 1 cut to a byte, so neighbours differ and (0, 0) holds 1. In a 16 x
    // 8 buffer the largest value is 105 + 91 + 1 = 197, so no pixel there is 0 and a copied pixel
    // can be told from a cleared one. The drawing colour is left changed, so callers set their own
    // afterwards.
    for (int32_t y = 0; y < px_active.height; y++) {
        for (int32_t x = 0; x < px_active.width; x++) {
            px_set_color((x * 7 + y * 13 + 1) & 0xFF);
            px_fill_rect(x, x, y, y);
        }
    }
}

// Top row first bytes of the active buffer's memory row for picture row y.
const uint8_t* row_bytes(int32_t y) {
    // Rows lie bottom-up in memory: picture row max_row comes first and row 0 last. In a buffer of
    // two rows, row 0 therefore starts one row_bytes after `pixels`.
    return px_active.pixels + (px_active.max_row - y) * px_active.row_bytes;
}

using GfxDraw = GfxTest;

// The arguments go x1, x2, y1, y2 and both ends are included. Reversed bounds such as 5, 4 draw
// nothing, and they are not swapped. The last case covers the whole buffer with bounds whose
// difference doesn't fit in 32 bits, so a width taken before clipping would overflow.
TEST_F(GfxDraw, FillRectCoversTheRectangleClippedToTheBuffer) {
    struct Case {
        int32_t x1, x2, y1, y2;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0, 0},       {0, 15, 0, 7},      {3, 5, 2, 6},
        {-5, 3, -2, 1},     {14, 40, 6, 20},    {-10, -1, 0, 3},
        {5, 4, 0, 3},       {0, 3, 9, 12},      {0, 3, 3, 2},
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.x2 << ", " << c.y1 << ", " << c.y2);
        restart(HeadlessConfig{});
        new_buffer(16, 8);
        px_set_color(0x2A);
        px_fill_rect(c.x1, c.x2, c.y1, c.y2);
        Points in;
        for (int32_t y = 0; y < 8; y++) {
            for (int32_t x = 0; x < 16; x++) {
                // Each buffer pixel is tested against the unclipped bounds, so the expected set
                // needs no clipping of its own that could repeat an error of the fill.
                if (x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2) in.insert({x, y});
            }
        }
        expect_points(in, 0x2A);
    }
}

// At 8 bits only the low byte of the colour is stored: 300 - 256 = 44.
TEST_F(GfxDraw, FillRectOfTheWholeScreenAndColourLowByte) {
    new_buffer(640, 480);
    px_set_color(300);
    px_fill_rect(0, 639, 0, 479);
    for (int32_t i = 0; i < px_active.size; i++) ASSERT_EQ(px_active.pixels[i], 44) << i;
}

// A 16-bit pixel is stored low byte first, so 0xABCD appears as CD, AB. The two fills on row 1 are
// cut at the left and right edges and leave just column 0 and column 7, which are bytes 0-1 and
// 14-15.
TEST_F(GfxDraw, SixteenBitFillWritesTwoBytesAPixelAndTwentyFourDrawsNothing) {
    px_set_depth(16);
    new_buffer(8, 2);
    px_set_color(0xABCD);
    px_fill_rect(1, 2, 0, 0);
    px_fill_rect(-1, 0, 1, 1);
    px_fill_rect(7, 9, 1, 1);
    const uint8_t top[16] = {0, 0, 0xCD, 0xAB, 0xCD, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t bottom[16] = {0xCD, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCD, 0xAB};
    EXPECT_EQ(std::vector<uint8_t>(row_bytes(0), row_bytes(0) + 16),
              std::vector<uint8_t>(top, top + 16));
    EXPECT_EQ(std::vector<uint8_t>(row_bytes(1), row_bytes(1) + 16),
              std::vector<uint8_t>(bottom, bottom + 16));

    px_erase();
    for (int32_t i = 0; i < 32; i += 2) {
        ASSERT_EQ(px_active.pixels[i], 0xCD);
        ASSERT_EQ(px_active.pixels[i + 1], 0xAB);
    }

    // The erase above left every byte nonzero, so the buffer is cleared first; otherwise the check
    // that a 24-bit fill draws nothing could not be made against 0.
    px_clear();
    px_set_depth(24);
    px_set_color(0x123456);
    px_fill_rect(0, 7, 0, 1);
    for (int32_t i = 0; i < 32; i++) ASSERT_EQ(px_active.pixels[i], 0);
}

// The last argument is the room in `out`, and the result is the number of bytes copied: the
// smaller of that room and the row's 16 bytes, or 0 when the row is outside the buffer or no
// buffer is selected.
TEST_F(GfxDraw, GetRowCopiesARowInTheBuffersOwnFormat) {
    px_set_depth(16);
    new_buffer(8, 2);
    px_set_color(0xABCD);
    px_fill_rect(1, 2, 1, 1);
    uint8_t out[20];
    // The 0xEE filler shows an overrun: byte 16 must still hold it after a 16-byte row has been
    // copied with room for 20.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(px_get_row(1, out, 20), 16);  // the row is 16 bytes: no more are written
    const uint8_t want[8] = {0, 0, 0xCD, 0xAB, 0xCD, 0xAB, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(want, want + 8));
    EXPECT_EQ(out[16], 0xEE);
    EXPECT_EQ(px_get_row(1, out, 3), 3);
    EXPECT_EQ(px_get_row(2, out, 20), 0);
    EXPECT_EQ(px_get_row(-1, out, 20), 0);
    px_buffer_unselect();
    EXPECT_EQ(px_get_row(0, out, 20), 0);
}

TEST_F(GfxDraw, WideFillOnANarrowerBufferStaysInItsRows) {
    // An 8-bit buffer filled while the depth setting says 16: two bytes a pixel, cut at the row.
    new_buffer(8, 3);
    px_set_depth(16);
    px_set_color(0x0102);
    px_fill_rect(2, 100, 1, 1);
    std::vector<uint8_t> want(8, 0);
    // Column 2 starts at byte 2 * 2 = 4, and the row ends at byte 8, so only two wide pixels fit,
    // each with its low byte 0x02 first.
    for (int32_t i = 4; i < 8; i++) want[i] = (i % 2) ? 0x01 : 0x02;
    EXPECT_EQ(std::vector<uint8_t>(row_bytes(1), row_bytes(1) + 8), want);
    // Rows 0 and 2 are the neighbours of row 1 in memory, so a fill that ran past either end of
    // its row would show up in them.
    for (int32_t y : {0, 2}) {
        EXPECT_EQ(std::vector<uint8_t>(row_bytes(y), row_bytes(y) + 8), std::vector<uint8_t>(8, 0));
    }
}

TEST_F(GfxDraw, EraseAndClearCoverTheWholeBuffer) {
    new_buffer(12, 5);
    px_set_color(7);
    px_erase();
    expect_points({}, 0, 7);
    px_clear();
    expect_points({}, 0, 0);
    px_buffer_unselect();
    px_erase();  // no active buffer: nothing to do
}

// The -1 can't be mistaken for a colour: an untouched pixel inside the buffer reads 0. The corner
// (639, 479) is the last valid position, one step inside the points that are refused.
TEST_F(GfxDraw, GetPixelOutsideTheBufferOrWithoutOneIsMinusOne) {
    new_buffer(640, 480);
    px_set_color(200);
    px_fill_rect(639, 639, 479, 479);
    const int32_t outside[][2] = {{-1, 0}, {640, 0}, {0, 480}, {0, -1}, {INT32_MIN, INT32_MAX}};
    for (const auto& p : outside) EXPECT_EQ(px_get_pixel(p[0], p[1]), -1) << p[0] << ", " << p[1];
    EXPECT_EQ(px_get_pixel(639, 479), 200);
    EXPECT_EQ(px_get_pixel(0, 0), 0);
    px_buffer_unselect();
    EXPECT_EQ(px_get_pixel(639, 479), -1);
}

// Mask row i reads picture row 69 - i, with the highest bit of each byte leftmost. Fourteen bytes
// cover x 365 to 365 + 111 = 476, and 38 rows reach down to y 69 - 37 = 32. The points at (365,
// 31) and (477, 69) lie one step beyond and must not appear, and (366, 69) has another colour, so
// its bit stays 0.
TEST_F(GfxDraw, GetMonoReadsUpwardFromThePosition) {
    new_buffer(640, 480);
    px_set_color(5);
    const int32_t ink[][2] = {{365, 69}, {372, 69}, {373, 69}, {476, 32}, {365, 31}, {477, 69}};
    for (const auto& p : ink) px_fill_rect(p[0], p[0], p[1], p[1]);
    px_set_color(6);
    px_fill_rect(366, 366, 69, 69);

    // The mask starts as 0xEE so that the zero bits in the result must have been written by the
    // call rather than left over.
    std::vector<uint8_t> mask(14 * 38, 0xEE);
    px_set_color(5);
    px_move(365, 69);
    px_get_mono(mask.data(), 14, 38);
    std::vector<uint8_t> want(14 * 38, 0);
    want[0] = 0x81;             // x 365 and 372 of row 69
    want[1] = 0x80;             // x 373
    want[37 * 14 + 13] = 0x01;  // x 476 of row 32, the last row read
    EXPECT_EQ(mask, want);
}

// The buffer is filled with the current colour, so each position inside it gives a 1 bit. Columns
// 0..3 are the low half of byte 0 (0x0F) and columns 4..7 the high half of byte 1 (0xF0); the
// other bits fall outside and must be written as 0.
TEST_F(GfxDraw, GetMonoGivesZeroBitsOutsideTheBuffer) {
    new_buffer(8, 4);
    px_set_color(3);
    px_erase();
    uint8_t mask[2 * 3];
    px_move(-4, 4);
    px_get_mono(mask, 2, 3);
    // Rows 4 (outside), 3, 2; columns -4..3 in byte 0, 4..11 in byte 1.
    const uint8_t want[] = {0x00, 0x00, 0x0F, 0xF0, 0x0F, 0xF0};
    EXPECT_EQ(std::vector<uint8_t>(mask, mask + 6), std::vector<uint8_t>(want, want + 6));
}

// The first bitmap row goes to y 20 and the next ones above it. In row 20, bit 0x80 is x 10 and
// bit 0x01 of the second byte is x 10 + 15 = 25; 0x40 in row 19 is x 11, and 0x80 in the second
// byte of row 18 is x 10 + 8 = 18.
TEST_F(GfxDraw, PutMonoSetsOneBitsUpwardAndLeavesZeroBits) {
    new_buffer(32, 24);
    px_set_color(3);
    px_erase();
    px_set_color(9);
    px_move(10, 20);
    const uint8_t bitmap[] = {0x80, 0x01, 0x40, 0x00, 0x00, 0x80};
    px_put_mono(bitmap, 2, 3);
    expect_points({{10, 20}, {25, 20}, {11, 19}, {18, 18}}, 9, 3);
}

// Clipping must skip bits and rows without shifting the rest. At (-3, 1) the eight columns run
// from -3 to 4, so the first three bits are dropped, and of four rows only y 1 and 0 are inside.
// At (6, 5) rows 5 and 4 are below the buffer, so only the third bitmap row is seen. Near
// INT32_MAX the right end, x + 31, would overflow if added in 32 bits.
TEST_F(GfxDraw, PutMonoIsClippedToTheBuffer) {
    struct Case {
        int32_t x, y, bytes_per_row, rows;
        Points want;
    };
    // clang-format off
    const Case cases[] = {
        {-3, 1, 1, 4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0},
                       {4, 0}}},
        {6, 5, 2, 3, {{6, 3}, {7, 3}}},
        {-8, 2, 1, 1, {}},
        {8, 2, 1, 1, {}},
        {0, 7, 1, 3, {}},
        {0, -1, 1, 3, {}},
        {INT32_MAX - 2, 2, 4, 1, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        restart(HeadlessConfig{});
        new_buffer(8, 4);
        px_set_color(4);
        px_move(c.x, c.y);
        const std::vector<uint8_t> ones(static_cast<size_t>(c.bytes_per_row * c.rows), 0xFF);
        px_put_mono(ones.data(), c.bytes_per_row, c.rows);
        expect_points(c.want, 4);
    }
}

TEST_F(GfxDraw, MonoRoundTripCopiesOneColoursStencil) {
    int32_t picture = new_buffer(40, 20);
    fill_pattern();
    // The colour is 3 * 7 + 2 * 13 + 1 = 48. It comes back at (34, 5), where 238 + 65 + 1 = 304
    // wraps to 48, so the stencil has more than the sampled pixel.
    uint8_t colour = static_cast<uint8_t>(px_get_pixel(3, 2));
    px_set_color(colour);
    std::vector<uint8_t> mask(5 * 20);
    // Both mono calls work upward from the position, so starting at (0, 19) with 5 bytes by 20
    // rows takes in the whole 40 x 20 picture.
    px_move(0, 19);
    px_get_mono(mask.data(), 5, 20);
    new_buffer(40, 20);
    px_move(0, 19);
    px_put_mono(mask.data(), 5, 20);
    Points want;
    px_buffer_select(picture);
    for (int32_t y = 0; y < 20; y++) {
        for (int32_t x = 0; x < 40; x++) {
            if (px_get_pixel(x, y) == colour) want.insert({x, y});
        }
    }
    ASSERT_GT(want.size(), 1u);
    // The second buffer was allocated right after the first, and the test relies on it having the
    // next handle.
    px_buffer_select(picture + 1);
    expect_points(want, colour);
}

// `want` is a set, so it says which pixels change but not in what order; a line and its reverse
// can share the same expectation.
struct LineCase {
    int32_t x0, y0, x1, y1;
    Points want;
};

// Lines in every direction inside a 16 x 16 buffer, and lines cut by its edges.
TEST_F(GfxDraw, LinesChangeTheExactPixels) {
    // clang-format off
    const LineCase cases[] = {
        {10, 10, 10, 10, {{10, 10}}},
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {5, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {2, 5, 0, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {5, 0, 0, 2, {{5, 0}, {4, 0}, {3, 1}, {2, 1}, {1, 2}, {0, 2}}},
        {0, 2, 5, 0, {{5, 0}, {4, 0}, {3, 1}, {2, 1}, {1, 2}, {0, 2}}},
        {2, 0, 0, 5, {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}, {0, 5}}},
        {0, 5, 2, 0, {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}, {0, 5}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // Error terms that reach exactly 0 step at once.
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {3, 4, 0, 4, {{0, 4}, {1, 4}, {2, 4}, {3, 4}}},
        {4, 3, 4, 0, {{4, 0}, {4, 1}, {4, 2}, {4, 3}}},
        // Cut by the edges: the end points move onto them first.
        {-3, -3, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {-10, 5, 20, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5},
                         {9, 5}, {10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}, {15, 5}}},
        // The far end meets the right edge at y = 14 - 2.5; the quotient is truncated
        // toward zero, so the end point becomes (15, 12).
        {12, 10, 20, 14, {{12, 10}, {13, 11}, {14, 11}, {15, 12}}},
        {-5, -5, -1, 20, {}},
        {3, 16, 20, 30, {}},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9},
          {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}}},
    };
    // clang-format on
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ")");
        restart(HeadlessConfig{});
        new_buffer(16, 16);
        px_set_color(1);
        px_move(c.x0, c.y0);
        px_draw_line(c.x1, c.y1);
        expect_points(c.want, 1);
        // The position becomes the end that was asked for, not the clipped one: after the line to
        // (20, 14) it is (20, 14), although the last pixel drawn is (15, 12). Lines that draw
        // nothing move it too.
        EXPECT_EQ(px_position_x(), c.x1);
        EXPECT_EQ(px_position_y(), c.y1);
    }
}

TEST_F(GfxDraw, EveryLineReachesBothEndsAndXorTwiceRestores) {
    new_buffer(20, 20);
    fill_pattern();
    const std::vector<uint8_t> picture = active_pixels();
    for (int32_t y = 0; y < 20; y++) {
        for (int32_t x = 0; x < 20; x++) {
            SCOPED_TRACE(testing::Message() << "to (" << x << ", " << y << ")");
            // XOR with 0xFF flips all eight bits, so a touched pixel differs whatever it held and
            // can be counted by comparison.
            px_set_color(0xFF);
            px_move(9, 9);
            px_xor_line(x, y);
            int32_t changed = 0;
            const std::vector<uint8_t> now = active_pixels();
            for (size_t i = 0; i < now.size(); i++) changed += now[i] != picture[i];
            int32_t dx = x > 9 ? x - 9 : 9 - x, dy = y > 9 ? y - 9 : 9 - y;
            // A line has one pixel for each step along its longer axis, plus the start. To (0,
            // 19), dx is 9 and dy is 10, which gives 11 pixels; to (9, 9) itself just 1. A pixel
            // visited twice would be restored and make the count too small.
            ASSERT_EQ(changed, (dx > dy ? dx : dy) + 1);
            ASSERT_NE(now[9 * 20 + 9], picture[9 * 20 + 9]);
            ASSERT_NE(now[y * 20 + x], picture[y * 20 + x]);
            // The first line moved the position to its end, so it is set back; the second line
            // must take the same path in the same direction to undo the first.
            px_move(9, 9);
            px_xor_line(x, y);
            ASSERT_EQ(active_pixels(), picture);
        }
    }
}

TEST_F(GfxDraw, LineAtTheRightBottomCornerOfASmallBuffer) {
    new_buffer(8, 8);
    px_set_color(2);
    px_move(4, 4);
    // The far end (12, 8) meets the right edge at y = 8 - 2.5; truncating the quotient toward
    // zero puts it at (7, 6).
    px_draw_line(12, 8);
    // 2.5 is cut to 2, so the end is 8 - 2 = 6; rounding down instead would have put it at (7, 5).
    expect_points({{4, 4}, {5, 5}, {6, 5}, {7, 6}}, 2);
}

// The first part runs before any buffer is selected, and the position still advances. In the
// second part both kinds of line run at 24 bits on a zeroed buffer, with a nonzero colour, so a
// single written byte would show.
TEST_F(GfxDraw, LinesWithoutABufferOrAtTwentyFourBitsOnlyMoveThePosition) {
    px_move(1, 1);
    px_draw_line(7, 3);
    EXPECT_EQ(px_position_x(), 7);
    EXPECT_EQ(px_position_y(), 3);
    px_set_depth(24);
    new_buffer(8, 4);
    px_set_color(0xFFFFFF);
    px_xor_line(0, 0);
    px_draw_line(7, 3);
    EXPECT_EQ(px_position_x(), 7);
    for (int32_t i = 0; i < px_active.size; i++) ASSERT_EQ(px_active.pixels[i], 0);
}

TEST_F(GfxDraw, SixteenBitLinesWriteTwoBytePixels) {
    px_set_depth(16);
    new_buffer(8, 4);
    px_set_color(0x1234);
    px_move(0, 1);
    px_draw_line(3, 1);
    const uint8_t want[16] = {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12};
    EXPECT_EQ(std::vector<uint8_t>(row_bytes(1), row_bytes(1) + 16),
              std::vector<uint8_t>(want, want + 16));
    // The line left the position at (3, 1), so it is moved back before the XOR. XOR of 0x1234 with
    // itself is 0, which makes the whole buffer zero again.
    px_move(0, 1);
    px_xor_line(3, 1);
    for (int32_t i = 0; i < px_active.size; i++) ASSERT_EQ(px_active.pixels[i], 0);
}

TEST_F(GfxDraw, CopyRectWholeScreenAndReelStrip) {
    int32_t a = new_buffer(640, 480);
    fill_pattern();
    const std::vector<uint8_t> picture = active_pixels();
    int32_t b = new_buffer(640, 480);
    px_copy_rect(0, 639, 0, 479, 0, 479, a, b);
    EXPECT_EQ(active_pixels(), picture);

    int32_t reel = new_buffer(56, 1024);
    fill_pattern();
    int32_t at_0_321 = px_get_pixel(0, 321), at_55_200 = px_get_pixel(55, 200);
    int32_t screen = new_buffer(640, 480);
    // The destination point is where the lower-left corner of the source lands. Source row 321
    // goes to y 400 and row 200 to 400 - 121 = 279; column 55 goes to x 155. The four points
    // checked below lie one step outside that area on each side.
    px_copy_rect(0, 55, 200, 321, 100, 400, reel, screen);
    EXPECT_EQ(px_get_pixel(100, 400), at_0_321);
    EXPECT_EQ(px_get_pixel(155, 279), at_55_200);
    for (const auto& p : {std::make_pair(99, 400), {156, 400}, {100, 401}, {100, 278}}) {
        EXPECT_EQ(px_get_pixel(p.first, p.second), 0) << p.first << ", " << p.second;
    }
}

TEST_F(GfxDraw, CopyRectKeepsWhatLiesInsideBothBuffersInPlace) {
    struct Case {
        int32_t x1, x2, y1, y2, xd, yd;
    };
    // clang-format off
    const Case cases[] = {
        {2, 9, 1, 4, 1, 5},  {0, 15, 0, 7, -3, 2},   {0, 15, 0, 7, 6, 9},
        {-4, 5, -3, 3, 0, 5}, {10, 30, 4, 20, 2, 3}, {0, 15, 0, 7, 12, 2},
        {0, 15, 0, 7, -16, 2}, {0, 15, 0, 7, 0, -1}, {5, 4, 0, 7, 0, 5},
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 0, 5},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The cases push the area over each edge of either buffer. For 0, 15, 0, 7 to 6, 9, only
        // source columns 0..5 and rows 0..3 fit, and they land on columns 6..11 and rows 2..5 of
        // the 12 x 6 destination.
        SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.x2 << ", " << c.y1 << ", " << c.y2
                                        << " to " << c.xd << ", " << c.yd);
        restart(HeadlessConfig{});
        int32_t src = new_buffer(16, 8);
        fill_pattern();
        const std::vector<uint8_t> from = active_pixels();
        int32_t dst = new_buffer(12, 6);
        px_copy_rect(c.x1, c.x2, c.y1, c.y2, c.xd, c.yd, src, dst);
        // Source pixel (sx, sy) lands on (xd + sx - x1, yd - (y2 - sy)).
        std::vector<uint8_t> want(12 * 6, 0);
        // The loop variables are 64-bit because the last case subtracts INT32_MIN: dx becomes sx +
        // 2147483648, which is outside the destination, so nothing is expected there. In 32 bits
        // the subtraction would overflow.
        for (int64_t sy = 0; sy < 8; sy++) {
            for (int64_t sx = 0; sx < 16; sx++) {
                if (sx < c.x1 || sx > c.x2 || sy < c.y1 || sy > c.y2) continue;
                int64_t dx = c.xd + sx - c.x1, dy = c.yd - (c.y2 - sy);
                if (dx >= 0 && dx < 12 && dy >= 0 && dy < 6)
                    want[dy * 12 + dx] = from[sy * 16 + sx];
            }
        }
        EXPECT_EQ(active_pixels(), want);
    }
}

// Source and destination overlap in both copies: rows 2 and 3 in the first, columns 4..11 in the
// second. The expected picture is built from a copy taken beforehand, so a copy that read pixels
// it had already overwritten would be found out.
TEST_F(GfxDraw, CopyRectWithinOneBufferDownwardOrLeftward) {
    int32_t a = new_buffer(16, 8);
    fill_pattern();
    const std::vector<uint8_t> before = active_pixels();
    // Rows 0..3 move down by two.
    px_copy_rect(0, 15, 0, 3, 0, 5, a, a);
    std::vector<uint8_t> want = before;
    for (int32_t y = 0; y <= 3; y++) {
        for (int32_t x = 0; x < 16; x++) want[(y + 2) * 16 + x] = before[y * 16 + x];
    }
    EXPECT_EQ(active_pixels(), want);
    // Columns 4..15 move left by four on the same rows.
    const std::vector<uint8_t> mid = active_pixels();
    // The destination row equals y2, so the rows stay where they are and only the columns shift.
    px_copy_rect(4, 15, 0, 7, 0, 7, a, a);
    want = mid;
    for (int32_t y = 0; y < 8; y++) {
        for (int32_t x = 4; x < 16; x++) want[y * 16 + x - 4] = mid[y * 16 + x];
    }
    EXPECT_EQ(active_pixels(), want);
}

// The copy from the freed handle must leave the destination at 0. The next one uses a + 32 and b -
// 64, which differ from a and b by multiples of 32 and so name the same buffers, even when the
// handle is negative.
TEST_F(GfxDraw, CopyRectTakesHandlesModulo32AndSkipsFreeSlots) {
    int32_t a = new_buffer(8, 4);
    px_set_color(6);
    px_erase();
    int32_t b = new_buffer(8, 4);
    int32_t c = px_buffer_alloc(8, 4);
    px_buffer_free(c);
    px_copy_rect(0, 7, 0, 3, 0, 3, c, b);
    expect_points({}, 0, 0);
    px_copy_rect(0, 7, 0, 3, 0, 3, a + 32, b - 64);
    expect_points({}, 0, 6);
}

TEST_F(GfxDraw, CopyRectScalesColumnsByTheDestinationDepth) {
    px_set_depth(16);
    int32_t a = new_buffer(8, 2);
    // Each of the 32 bytes gets its own value from 1 to 32, so a copy that is off by one byte or
    // one row gives a visibly different result.
    for (int32_t i = 0; i < px_active.size; i++) px_active.pixels[i] = static_cast<uint8_t>(i + 1);
    const std::vector<uint8_t> top(row_bytes(0), row_bytes(0) + 16);
    int32_t b = new_buffer(8, 2);
    px_copy_rect(1, 2, 0, 0, 4, 0, a, b);
    std::vector<uint8_t> want(16, 0);
    // Two columns are four bytes here: source columns 1..2 are bytes 2..5 and go to column 4,
    // which starts at byte 8.
    for (int32_t i = 0; i < 4; i++) want[8 + i] = top[2 + i];
    EXPECT_EQ(std::vector<uint8_t>(row_bytes(0), row_bytes(0) + 16), want);
}

// The paste takes x1, x2, y1, y2 and the destination of the lower-left corner; the output wants an
// upper-left corner and a size. The size is 597 - 40 + 1 = 558 by 75 - 24 + 1 = 52, and the top is
// 75 - 52 + 1 = 24. The source row is counted from the bottom of the bitmap: 479 - 75 = 404.
TEST_F(GfxDraw, PastePassesTheRegionAsTheBitmapOutputWantsIt) {
    for (int32_t bits : {8, 24}) {
        SCOPED_TRACE(bits);
        HeadlessConfig config;
        config.display_bits = bits;
        restart(config);
        new_buffer(640, 480);
        px_paste(40, 597, 24, 75, 40, 75);
        ASSERT_EQ(headless_pastes().size(), 1u);
        const HeadlessPaste& p = headless_pastes()[0];
        EXPECT_EQ(p.dest_x, 40);
        EXPECT_EQ(p.dest_y, 24);
        EXPECT_EQ(p.width, 558);
        EXPECT_EQ(p.height, 52);
        EXPECT_EQ(p.src_x, 40);
        EXPECT_EQ(p.src_y, 404);
        EXPECT_EQ(p.bitmap_width, 640);
        EXPECT_EQ(p.bitmap_height, 480);
        EXPECT_EQ(p.bit_count, 8);
        // The bitmap has 8 bits a pixel in both rounds; it is the display's depth that decides
        // whether its colour table holds palette indices or RGB values.
        EXPECT_EQ(p.color_use, bits <= 8 ? DIB_PAL_COLORS : DIB_RGB_COLORS);
    }
    px_buffer_unselect();
    // Without a selected buffer nothing is passed on, so the list still holds just the paste made
    // in the last round above.
    px_paste(0, 639, 0, 479, 0, 479);
    EXPECT_EQ(headless_pastes().size(), 1u);
}

TEST_F(GfxDraw, PastedPixelsAppearAtTheLowerLeftCorner) {
    new_buffer(640, 480);
    px_set_color(77);
    px_fill_rect(100, 103, 50, 52);
    px_paste(100, 103, 50, 52, 200, 300);
    // The 4 x 3 block ends at y 300, so it fills rows 298..300 and columns 200..203. The loops go
    // one pixel further on each side to catch a paste that is shifted or too large.
    for (int32_t y = 297; y <= 301; y++) {
        for (int32_t x = 199; x <= 204; x++) {
            bool inside = x >= 200 && x <= 203 && y >= 298 && y <= 300;
            EXPECT_EQ(headless_screen_pixel(x, y), inside ? 77 : 0) << x << ", " << y;
        }
    }
}

}  // namespace
