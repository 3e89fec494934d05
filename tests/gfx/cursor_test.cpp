// Cursor planes and display count, and waits on the virtual tick clock.
#include "tests/gfx/gfx_session.h"

namespace {

// One tick in microseconds: 65536 / 1193182 s.
constexpr double TICK_US = 65536.0 * 1000000.0 / 1193182.0;

// The first sixteen words are the AND mask, one word for each row of sixteen pixels, and the last
// sixteen are the XOR mask in the same row order: word 3 is AND row 3, word 16 + 3 is XOR row 3.
struct Shape {
    uint16_t words[32];
};

// An AND bit of 1 keeps the screen pixel and an XOR bit of 0 leaves it unchanged, so this shape
// draws nothing. The tests start from it so that a single changed word stands out.
Shape transparent_shape() {
    Shape s;
    for (int32_t i = 0; i < 16; i++) s.words[i] = 0xFFFF;
    for (int32_t i = 16; i < 32; i++) s.words[i] = 0;
    return s;
}

using GfxCursor = GfxTest;

// Only bit 0 of the argument counts. The cursor starts shown, so the two calls with 1 reach
// nothing; 2 hides it and takes the count to -1, 0 asks for the state it already has, and 3 shows
// it again. A repeated call to the platform would push its display count further from 0.
TEST_F(GfxCursor, ShowCursorCallsThePlatformOnlyOnAChange) {
    ASSERT_EQ(px_mouse_init(), 1);
    px_show_cursor(1);
    px_show_cursor(1);
    EXPECT_EQ(headless_show_cursor_calls(), 0);
    px_show_cursor(2);  // bit 0 clear: hide
    EXPECT_EQ(headless_show_cursor_calls(), 1);
    EXPECT_EQ(headless_cursor_count(), -1);
    px_show_cursor(0);
    EXPECT_EQ(headless_show_cursor_calls(), 1);
    px_show_cursor(3);
    EXPECT_EQ(headless_show_cursor_calls(), 2);
    EXPECT_EQ(headless_cursor_count(), 0);
}

TEST_F(GfxCursor, WithoutAMouseEveryCursorOperationDoesNothing) {
    HeadlessConfig config;
    config.mouse_present = 0;
    restart(config);
    EXPECT_EQ(px_mouse_init(), -1);
    Shape s = transparent_shape();
    EXPECT_EQ(px_make_cursor(s.words, 0, 0), 0u);
    px_show_cursor(0);
    px_set_cursor(5);
    EXPECT_EQ(headless_show_cursor_calls(), 0);
    EXPECT_TRUE(headless_cursor_history().empty());
}

// A row of a plane takes size / 8 bytes, so the same shape row starts at a different offset for
// each cursor size. For size 48, word 15 starts at byte 15 * 6 = 90 and 0x1234 is stored high byte
// first, as 0x12, 0x34; the four bytes after it stay 0xFF.
TEST_F(GfxCursor, PlanesHoldTheShapeTopLeftAndAreTransparentElsewhere) {
    struct Case {
        int32_t size;
        int32_t word, value;  // one mask word changed from the transparent shape
        int32_t offset;       // where its row starts in its plane
        bool in_and;          // the AND plane (else XOR)
        uint8_t row[4];       // the first four bytes of that row
    };
    const Case cases[] = {
        {32, 0, 0x9FFF, 0, true, {0x9F, 0xFF, 0xFF, 0xFF}},
        {32, 16 + 3, 0x8001, 3 * 4, false, {0x80, 0x01, 0x00, 0x00}},
        {48, 15, 0x1234, 15 * 6, true, {0x12, 0x34, 0xFF, 0xFF}},
        {16, 16 + 15, 0xFFFF, 15 * 2, false, {0xFF, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " word " << c.word);
        HeadlessConfig config;
        config.cursor_width = c.size;
        config.cursor_height = c.size;
        restart(config);
        ASSERT_EQ(px_mouse_init(), 1);
        Shape s = transparent_shape();
        s.words[c.word] = static_cast<uint16_t>(c.value);
        PlatCursor cursor = px_make_cursor(s.words, 7, 9);
        ASSERT_NE(cursor, 0u);
        std::vector<uint8_t> and_plane, xor_plane;
        int32_t hot_x = -1, hot_y = -1;
        ASSERT_TRUE(headless_cursor_planes(cursor, &and_plane, &xor_plane, &hot_x, &hot_y));
        EXPECT_EQ(hot_x, 7);
        EXPECT_EQ(hot_y, 9);
        const size_t plane = static_cast<size_t>(c.size / 8 * c.size);
        ASSERT_EQ(and_plane.size(), plane);
        ASSERT_EQ(xor_plane.size(), plane);
        std::vector<uint8_t> want_and(plane, 0xFF), want_xor(plane, 0x00);
        std::vector<uint8_t>& changed = c.in_and ? want_and : want_xor;
        int32_t row_bytes = c.size / 8;
        // The row_bytes limit matters for size 16, whose rows have two bytes: its case starts at
        // byte 30 of a 32-byte plane, so copying all four bytes would write past the end.
        for (int32_t i = 0; i < 4 && i < row_bytes; i++) changed[c.offset + i] = c.row[i];
        EXPECT_EQ(and_plane, want_and);
        EXPECT_EQ(xor_plane, want_xor);
    }
}

// An 8 x 8 cursor can't hold the 16 x 16 shape, so the result is the null handle although the
// mouse is present.
TEST_F(GfxCursor, CursorSmallerThanTheShapeIsRefused) {
    HeadlessConfig config;
    config.cursor_width = 8;
    config.cursor_height = 8;
    restart(config);
    ASSERT_EQ(px_mouse_init(), 1);
    Shape s = transparent_shape();
    EXPECT_EQ(px_make_cursor(s.words, 0, 0), 0u);
}

TEST_F(GfxCursor, SetCursorPassesTheHandleOnEvenWhenNull) {
    ASSERT_EQ(px_mouse_init(), 1);
    Shape s = transparent_shape();
    PlatCursor cursor = px_make_cursor(s.words, 0, 0);
    px_set_cursor(cursor);
    px_set_cursor(0);
    const std::vector<PlatCursor>& history = headless_cursor_history();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2], cursor);
    EXPECT_EQ(history.back(), 0u);
}

// Two of the starts make the count carry during the wait: 0xFFFE + 5 passes 0x10000 and 0x1FFFF +
// 3 passes 0x20000, so a wait that compared only the low 16 bits without wrapping would fail here.
TEST_F(GfxCursor, WaitEndsAfterTheCountChangedNTimes) {
    struct Case {
        uint32_t start_tick;
        int32_t n;
    };
    const Case cases[] = {{0, 1}, {1000, 18}, {0xFFFE, 5}, {0x1FFFF, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start_tick << " wait " << c.n);
        HeadlessConfig config;
        config.start_tick = c.start_tick;
        restart(config);
        // Start in the middle of a tick.
        plat_sleep_until_us(plat_now_us() + 20000);
        uint32_t before = static_cast<uint32_t>(px_get_ticks());
        uint64_t t0 = plat_now_us();
        px_wait_ticks(c.n);
        uint64_t elapsed = plat_now_us() - t0;
        EXPECT_EQ(static_cast<uint32_t>(px_get_ticks()) - before, static_cast<uint32_t>(c.n));
        // The wait begins partway through a tick, so its first change comes early: n changes take
        // more than n - 1 ticks but no more than n. For n = 18 that is about 933732 to 988657
        // microseconds; the extra 1 allows for rounding to whole microseconds.
        EXPECT_GE(elapsed, (c.n - 1) * TICK_US);
        EXPECT_LE(elapsed, c.n * TICK_US + 1);
    }
}

// The virtual clock moves only when something waits, so an exact match with t0 proves that no wait
// took place, not even for INT32_MIN.
TEST_F(GfxCursor, NonPositiveWaitsReturnAtOnce) {
    uint64_t t0 = plat_now_us();
    px_wait_ticks(0);
    px_wait_ticks(-5);
    px_wait_ticks(INT32_MIN);
    EXPECT_EQ(plat_now_us(), t0);
}

// A second holds about 18.2 ticks, so the difference depends on where in a tick it starts. The
// offsets shift that starting point between the rounds.
TEST_F(GfxCursor, TicksOneSecondApartDifferByEighteenOrNineteen) {
    for (uint64_t offset : {0u, 30000u, 54000u}) {
        plat_sleep_until_us(plat_now_us() + offset);
        int32_t a = px_get_ticks();
        plat_sleep_until_us(plat_now_us() + 1000000);
        int32_t d = px_get_ticks() - a;
        EXPECT_TRUE(d == 18 || d == 19) << d;
    }
}

}  // namespace
