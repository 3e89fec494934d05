#include "image/flic_wide.h"
#include "tests/image/image_session.h"

#include <algorithm>
#include <cstring>

namespace {

using FlicTest = ImageTest;
typedef std::vector<std::vector<uint8_t>> Frames;

constexpr int32_t QUIET = PX_FLIC_NO_DELAY | PX_FLIC_NO_FIT;

// A moving picture: diagonal bands sliding right and a block drifting down, with the last
// frame equal to the one before (a frame without chunks).
Frames moving_frames(int32_t width, int32_t height, int32_t count) {
    Frames frames;
    for (int32_t f = 0; f < count; ++f) {
        std::vector<uint8_t> p(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                int32_t v = ((x + 3 * f) / 5 + y / 4) % 40 + 20;
                if (x >= 10 && x < 30 && y >= 2 * f && y < 2 * f + 12) v = 200 + (x + y) % 7;
                p[size_t(y) * size_t(width) + size_t(x)] = uint8_t(v);
            }
        }
        // A change in the last column only, to need the last-pixel word of an odd width.
        if (f == 2) p[size_t(5 * width + width - 1)] = 99;
        frames.push_back(p);
    }
    frames.push_back(frames.back());
    return frames;
}

// The active 8-bit buffer's area at (x0, y0) of the animation's size.
std::vector<uint8_t> area(int32_t x0, int32_t y0, int32_t width, int32_t height) {
    std::vector<uint8_t> out;
    for (int32_t y = y0; y < y0 + height; ++y)
        for (int32_t x = x0; x < x0 + width; ++x) out.push_back(uint8_t(px_get_pixel(x, y)));
    return out;
}

// Opens the animation and, for memory playback, installs the whole file as transfer buffer.
void open_animation(const std::string& path, const Bytes& file, bool memory, FlicContext* ctx) {
    ASSERT_EQ(px_flic_open(path.c_str(), ctx), 0);
    if (!memory) return;
    px_flic_close(ctx);
    px_flic_buffer(const_cast<uint8_t*>(file.data()), int32_t(file.size()));
}

// A repeatable stream of pixel values (a linear congruential generator's high bits).
struct Noise {
    uint32_t seed;
    uint8_t operator()() { return uint8_t((seed = seed * 1103515245u + 12345u) >> 23); }
};

// Plays the animation in file (width x height, from memory) on every path the processor has,
// drawn straight and through the fitted colour map, and checks its frames against expected in
// turn.
void expect_frames_on_every_path(const std::string& path, const Bytes& file, int32_t width,
                                 int32_t height, const Frames& expected) {
    bool has_wide = px_flic_wide_path(true);
    for (bool wide : {true, false}) {
        if (wide && !has_wide) continue;
        px_flic_wide_path(wide);
        for (int32_t fit : {0, int32_t(PX_FLIC_NO_FIT)}) {
            SCOPED_TRACE(std::string(wide ? "AVX-512" : "other path") + (fit ? "" : ", fitted"));
            FlicContext ctx = {};
            open_animation(path, file, true, &ctx);
            new_buffer(width, height);
            for (size_t f = 0; f < expected.size(); ++f) {
                ASSERT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY | PX_FLIC_NO_DELAY | fit), 1)
                    << f;
                std::vector<uint8_t> want = expected[f];
                const uint8_t* map = px_flic_color_map();
                for (uint8_t& v : want) v = map[v];
                ASSERT_EQ(area(0, 0, width, height), want) << f;
            }
            px_flic_buffer(nullptr, 0);
        }
    }
    px_flic_wide_path(true);
}

TEST_F(FlicTest, TicksComeFromTheHeaderSpeed) {
    struct Case {
        uint16_t magic;
        uint32_t speed;
        uint16_t ticks;
        // clang-format off
    } cases[] = {
        {0xAF12, 50, 0}, {0xAF12, 110, 2}, {0xAF11, 5, 1}, {0xAF11, 70, 18}, {0xAF12, 4000000, 65535},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        FlicContext ctx = {};
        ASSERT_EQ(px_flic_open(write_file("t.flc", flic_header(170, 109, c.speed, c.magic, 36))
                                   .c_str(),
                               &ctx),
                  0);
        EXPECT_EQ(ctx.ticks, c.ticks);
        EXPECT_EQ(ctx.width, 170);
        EXPECT_EQ(ctx.height, 109);
        EXPECT_EQ(ctx.frames, 36);
        EXPECT_EQ(ctx.offset, 128u);
        EXPECT_EQ(ctx.from_memory, 0);
        EXPECT_EQ(px_flic_close(&ctx), 0);
        EXPECT_EQ(px_flic_close(&ctx), 0);
        EXPECT_EQ(headless_open_files(), 0);
    }
}

TEST_F(FlicTest, OpenRefusesMissingShortAndForeignFiles) {
    FlicContext ctx = {};
    EXPECT_EQ(px_flic_open((dir + "/none.flc").c_str(), &ctx), PX_ERR_CANNOT_OPEN);
    Bytes header = flic_header(8, 8, 55);
    EXPECT_EQ(px_flic_open(write_file("short.flc", Bytes(header.begin(), header.begin() + 127))
                               .c_str(),
                           &ctx),
              PX_ERR_BAD_FLIC);
    EXPECT_EQ(px_flic_open(write_file("magic.flc", flic_header(8, 8, 55, 0xAF13)).c_str(), &ctx),
              PX_ERR_BAD_FLIC);
    EXPECT_EQ(headless_open_files(), 0);
}

// One frame per call returns 1 for every frame including the ring frame, then 0; each frame
// arrives exactly; rewinding plays the first frame again, and rewind + skip 1 the second.
TEST_F(FlicTest, OneFramePerCallRewindAndSkip) {
    uint8_t palette[768];
    distinct_palette(palette);
    Frames frames = moving_frames(101, 60, 6);
    Bytes file = encode_flc(101, 60, 55, palette, frames);
    std::string path = write_file("car.flc", file);
    for (bool memory : {true, false}) {
        SCOPED_TRACE(memory ? "memory" : "file");
        FlicContext ctx = {};
        open_animation(path, file, memory, &ctx);
        int32_t flags = QUIET | (memory ? PX_FLIC_FROM_MEMORY : 0);
        new_buffer(104, 60);
        for (size_t f = 0; f <= frames.size(); ++f) {
            ASSERT_EQ(px_flic_play(&ctx, 1, flags), 1) << f;
            ASSERT_EQ(area(0, 0, 101, 60), frames[f % frames.size()]) << f;
        }
        EXPECT_EQ(px_flic_play(&ctx, 1, flags), 0);
        EXPECT_EQ(ctx.from_memory, memory ? 1 : 0);

        px_set_color(250);
        px_erase();
        EXPECT_EQ(px_flic_skip(&ctx, -1), 0);
        EXPECT_EQ(px_flic_play(&ctx, 1, flags), 1);
        EXPECT_EQ(area(0, 0, 101, 60), frames[0]);
        EXPECT_EQ(px_flic_skip(&ctx, -1), 0);
        EXPECT_EQ(px_flic_skip(&ctx, 1), 1);
        EXPECT_EQ(px_flic_play(&ctx, 1, flags), 1);
        EXPECT_EQ(area(0, 0, 101, 60), frames[1]);
        // The rest in one call: 5 more frames and the ring frame.
        EXPECT_EQ(px_flic_play(&ctx, -1, flags), 6);
        EXPECT_EQ(area(0, 0, 101, 60), frames[0]);
        EXPECT_EQ(px_flic_skip(&ctx, -1), 0);
        EXPECT_EQ(px_flic_skip(&ctx, 100), 8);
        px_flic_close(&ctx);
        px_flic_buffer(nullptr, 0);
    }
}

// Fitting maps every written pixel into 10-245 so that it shows the colour it was stored
// with (the 20 duplicates merge away); pixels already in the buffer keep their values.
// PX_FLIC_NO_FIT writes pixels unchanged and installs entries 10-245 as stored.
TEST_F(FlicTest, PaletteFittingAndNoFit) {
    uint8_t palette[768];
    distinct_palette(palette);
    for (int32_t i = 236; i < 256; ++i) std::memcpy(palette + 3 * i, palette + 3 * (i - 236), 3);
    std::vector<uint8_t> all(256);
    for (int32_t i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(255 - i);
    Bytes file = encode_flc(16, 16, 0, palette, {all});
    std::string path = write_file("fit.flc", file);

    FlicContext ctx = {};
    open_animation(path, file, true, &ctx);
    new_buffer(20, 16);
    px_set_color(250);
    px_erase();
    ASSERT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY), 1);
    for (int32_t k = 0; k < 256; ++k) {
        int32_t got = px_get_pixel(k % 16, k / 16);
        ASSERT_GE(got, 10);
        ASSERT_LE(got, 245);
        const uint8_t* want = palette + 3 * all[size_t(k)];
        ASSERT_EQ(shown(got), (std::array<uint8_t, 3>{want[0], want[1], want[2]})) << k;
    }
    EXPECT_EQ(px_get_pixel(16, 0), 250);

    px_flic_skip(&ctx, -1);
    ASSERT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY | PX_FLIC_NO_FIT), 1);
    EXPECT_EQ(area(0, 0, 16, 16), all);
    for (int32_t i = 10; i <= 245; ++i)
        ASSERT_EQ(shown(i),
                  (std::array<uint8_t, 3>{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]}));

    // Palette chunks skipped: the map is the identity and the palette stays as it is.
    uint8_t other[768];
    for (int32_t i = 0; i < 768; ++i) other[i] = uint8_t(i / 3);
    Bytes file2 = encode_flc(16, 16, 0, other, {all});
    px_flic_buffer(file2.data(), int32_t(file2.size()));
    px_flic_skip(&ctx, -1);
    ASSERT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY | PX_FLIC_KEEP_PALETTE), 1);
    EXPECT_EQ(area(0, 0, 16, 16), all);
    EXPECT_EQ(shown(100), (std::array<uint8_t, 3>{palette[300], palette[301], palette[302]}));
}

// Delta packets of every length either kind can have (1 to 127 byte pairs), at the row's ends
// and in its middle, the chunk's last one close to its end, drawn straight and through the
// fitted colour map, on every path the processor has: each frame as encoded.
TEST_F(FlicTest, DeltaPacketsOfEveryLength) {
    constexpr int32_t W = 300, H = 127;
    uint8_t palette[768];
    distinct_palette(palette);
    Noise next = {12345};
    Frames frames(3, std::vector<uint8_t>(size_t(W) * H));
    for (uint8_t& v : frames[0]) v = next();
    frames[1] = frames[0];
    frames[2] = frames[0];
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* row1 = &frames[1][size_t(y) * W];
        uint8_t* row2 = &frames[2][size_t(y) * W];
        int32_t n = 2 * (y + 1);  // 2 to 254 pixels
        // Frame 1: new values (literal packets) from the left edge, and a run at the right.
        for (int32_t x = 0; x < n; ++x) row1[x] = uint8_t(row1[x] + 1 + next() % 200);
        for (int32_t x = W - n; x < W; ++x) row1[x] = uint8_t(y * 2);
        // Frame 2: a run from the left edge, new values up to the right edge.
        for (int32_t x = 0; x < n; ++x) row2[x] = uint8_t(255 - y);
        for (int32_t x = W - n; x < W; ++x) row2[x] = uint8_t(row2[x] + 1 + next() % 200);
    }
    Bytes file = encode_flc(W, H, 0, palette, frames);
    Frames expected = frames;
    expected.push_back(frames[0]);  // the ring frame
    expect_frames_on_every_path(write_file("lengths.flc", file), file, W, H, expected);
}

// The same for DELTA_FLI, whose packets count bytes: on each row a literal packet of 1 to 127
// bytes near the left edge and a run as long up to (or towards) the right edge.
TEST_F(FlicTest, DeltaFliPacketsOfEveryLength) {
    constexpr int32_t W = 260, H = 127;
    uint8_t palette[768];
    distinct_palette(palette);
    Noise next = {777};
    Bytes before(size_t(W) * H);
    for (uint8_t& v : before) v = next();
    Bytes after = before;
    Bytes delta;
    add16(&delta, 0);  // no rows skipped
    add16(&delta, H);
    for (int32_t y = 0; y < H; ++y) {
        int32_t n = y + 1, skip = y % 7;
        int32_t gap = std::min(255, W - 2 * n - skip);
        uint8_t* row = &after[size_t(y) * W];
        add_bytes(&delta, {2, uint32_t(skip), uint32_t(n)});
        for (int32_t x = skip; x < skip + n; ++x) delta.push_back(row[x] = uint8_t(row[x] + 1));
        uint8_t v = next();
        add_bytes(&delta, {uint32_t(gap), uint32_t(256 - n), v});
        std::fill(row + skip + n + gap, row + skip + 2 * n + gap, v);
    }
    Bytes file = flic_header(W, H, 0, 0xAF11, 2);
    for (const Bytes& f :
         {flic_frame({flic_chunk(4, color256_body(palette)), flic_chunk(16, before)}),
          flic_frame({flic_chunk(12, delta)})})
        file.insert(file.end(), f.begin(), f.end());
    expect_frames_on_every_path(write_file("lengths.fli", file), file, W, H, {before, after});
}

// The 16- and 24-bit writers turn every value into its ready-made pixel, through every chunk
// kind the encoder writes.
TEST_F(FlicTest, DeepBuffersGetReadyMadePixels) {
    uint8_t palette[768];
    distinct_palette(palette);
    Frames frames = moving_frames(33, 20, 4);
    Bytes file = encode_flc(33, 20, 0, palette, frames);
    for (int32_t depth : {16, 24}) {
        SCOPED_TRACE(depth);
        px_set_depth(depth);
        FlicContext ctx = {};
        open_animation(write_file("deep.flc", file), file, true, &ctx);
        new_buffer(36, 20);
        for (size_t f = 0; f < frames.size(); ++f) {
            ASSERT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY), 1);
            for (int32_t y = 0; y < 20; ++y) {
                for (int32_t x = 0; x < 33; ++x) {
                    const uint8_t* c = palette + 3 * frames[f][size_t(y * 33 + x)];
                    const uint8_t* p = pixel_at(x, y);
                    if (depth == 16) {
                        uint32_t want = (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3);
                        ASSERT_EQ(uint32_t(p[0] | p[1] << 8), want) << x << "," << y;
                    } else {
                        ASSERT_EQ(p[0], c[2]);
                        ASSERT_EQ(p[1], c[1]);
                        ASSERT_EQ(p[2], c[0]);
                    }
                }
            }
        }
        px_flic_buffer(nullptr, 0);
    }
}

// Palette packets: a count of 0 sets 256 entries, the running index wraps past 255, and
// COLOR_64 components scale 63 to 255 (and in 5-6-5, take 6 bits as they are).
TEST_F(FlicTest, PalettePackets) {
    Bytes wrap;
    add_bytes(&wrap, {2, 0, 0, 0});  // two packets; the first sets all 256 entries to (i, i, i)
    for (uint32_t i = 0; i < 256; ++i) add_bytes(&wrap, {i, i, i});
    add_bytes(&wrap, {250, 10});  // from entry 250 (the index stands at 0 again) ten entries
    for (uint32_t k = 0; k < 10; ++k) add_bytes(&wrap, {1, 2, 3 + k});
    Bytes six;
    add_bytes(&six, {1, 0, 0, 0});
    for (uint32_t i = 0; i < 256; ++i) add_bytes(&six, {i % 64, 63, 0});
    Bytes copy;
    for (uint32_t v : {250u, 255u, 0u, 3u, 4u, 63u}) copy.push_back(uint8_t(v));

    struct Case {
        const char* what;
        int32_t depth;
        uint16_t chunk;
        Bytes body;
        std::vector<uint32_t> want;  // the six pixels as 0xRRGGBB (24) or 5-6-5 words (16)
    } cases[] = {
        {"wrap, 24-bit", 24, 4, wrap, {0x010203, 0x010208, 0x010209, 0x01020C, 0x040404, 0x3F3F3F}},
        {"6-bit, 24-bit", 24, 11, six, {0, 0, 0, 0, 0, 0}},
        {"6-bit, 16-bit", 16, 11, six, {0, 0, 0, 0, 0, 0}},
    };
    // 6-bit components: v x 255 / 63 at 24 bits, (r >> 1) << 11 | g << 5 | (b >> 1) at 16.
    for (int32_t k = 0; k < 6; ++k) {
        uint32_t r = copy[size_t(k)] % 64;
        cases[1].want[size_t(k)] = (r * 255 / 63) << 16 | 255u << 8;
        cases[2].want[size_t(k)] = (r >> 1) << 11 | 63u << 5;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        px_set_depth(c.depth);
        Bytes file = flic_header(6, 1, 0);
        Bytes frame = flic_frame({flic_chunk(c.chunk, c.body), flic_chunk(16, copy)});
        file.insert(file.end(), frame.begin(), frame.end());
        FlicContext ctx = {};
        open_animation(write_file("pal.flc", file), file, true, &ctx);
        new_buffer(8, 1);
        ASSERT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY), 1);
        for (int32_t x = 0; x < 6; ++x) {
            const uint8_t* p = pixel_at(x, 0);
            uint32_t got = c.depth == 16 ? uint32_t(p[0] | p[1] << 8)
                                         : uint32_t(p[0] | p[1] << 8 | p[2] << 16);
            EXPECT_EQ(got, c.want[size_t(x)]) << x;
        }
        px_flic_buffer(nullptr, 0);
    }
}

// DELTA_FLC words land where they say: at the graphics position (429, 97) a packet of row 3
// with column skip 5 lands at column 434 of row 100; the last-pixel word of a 101-wide
// animation at column x0 + 100; a repeated word twice.
TEST_F(FlicTest, DeltaFlcAtAPosition) {
    uint8_t palette[768];
    distinct_palette(palette);
    Bytes delta;
    add16(&delta, 2);       // two rows carry packets
    add16(&delta, 0xFFFD);  // skip 3 rows
    add16(&delta, 1);       // one packet
    add_bytes(&delta, {5, 1, 0x21, 0x22});
    add16(&delta, 0x8077);  // next row: last pixel 0x77
    add16(&delta, 1);
    add_bytes(&delta, {0, 0xFE, 0x31, 0x32});  // one word repeated twice
    Bytes file = flic_header(101, 109, 0);
    for (const Bytes& f :
         {flic_frame({flic_chunk(4, color256_body(palette))}), flic_frame({flic_chunk(7, delta)})})
        file.insert(file.end(), f.begin(), f.end());
    FlicContext ctx = {};
    open_animation(write_file("pos.flc", file), file, true, &ctx);
    new_buffer(640, 480);
    px_move(429, 97);
    ASSERT_EQ(px_flic_play(&ctx, -1, PX_FLIC_FROM_MEMORY | PX_FLIC_AT_POSITION | QUIET), 2);
    EXPECT_EQ(px_get_pixel(434, 100), 0x21);
    EXPECT_EQ(px_get_pixel(435, 100), 0x22);
    EXPECT_EQ(px_get_pixel(529, 101), 0x77);
    std::vector<uint8_t> want = {0x31, 0x32, 0x31, 0x32};
    EXPECT_EQ(area(429, 101, 4, 1), want);
    int32_t changed = 0;
    for (uint8_t v : active_pixels()) changed += v != 0;
    EXPECT_EQ(changed, 7);
}

// The FLI chunks: COLOR_64, FLI_COPY, DELTA_FLI and BLACK.
TEST_F(FlicTest, FliChunks) {
    Bytes six;
    add_bytes(&six, {1, 0, 0, 0});
    for (uint32_t i = 0; i < 256; ++i) add_bytes(&six, {i % 64, 0, 63});
    Bytes pixels;
    for (uint32_t v = 1; v <= 12; ++v) pixels.push_back(uint8_t(v));
    Bytes delta;
    add16(&delta, 1);                                         // skip one row
    add16(&delta, 1);                                         // one row
    add_bytes(&delta, {2, 1, 2, 0x50, 0x51, 0, 0xFF, 0x60});  // at 1: 50 51; then 60 once
    Bytes file = flic_header(4, 3, 5, 0xAF11);
    for (const Bytes& f :
         {flic_frame({flic_chunk(11, six), flic_chunk(16, pixels)}),
          flic_frame({flic_chunk(12, delta)}), flic_frame({flic_chunk(13, Bytes())})})
        file.insert(file.end(), f.begin(), f.end());
    FlicContext ctx = {};
    open_animation(write_file("fli.fli", file), file, false, &ctx);
    EXPECT_EQ(ctx.ticks, 1);
    new_buffer(4, 3);
    ASSERT_EQ(px_flic_play(&ctx, 1, QUIET), 1);
    EXPECT_EQ(active_pixels(), std::vector<uint8_t>(pixels.begin(), pixels.end()));
    EXPECT_EQ(shown(20), (std::array<uint8_t, 3>{20 * 255 / 63, 0, 255}));
    ASSERT_EQ(px_flic_play(&ctx, 1, QUIET), 1);
    EXPECT_EQ(active_pixels(),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 0x50, 0x51, 0x60, 9, 10, 11, 12}));
    ASSERT_EQ(px_flic_play(&ctx, 1, QUIET), 1);
    EXPECT_EQ(active_pixels(), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(px_flic_play(&ctx, 1, QUIET), 0);
    px_flic_close(&ctx);
}

// An animation that does not fit is drawn where it meets the buffer and nowhere else:
// rows at or below the bottom edge, columns past the right edge, negative origins.
TEST_F(FlicTest, OnlyTheVisiblePartIsDrawn) {
    uint8_t palette[768];
    distinct_palette(palette);
    std::vector<uint8_t> block(64);
    for (size_t k = 0; k < 64; ++k) block[k] = uint8_t(100 + k);
    Bytes file = encode_flc(8, 8, 0, palette, {block});
    struct Case {
        int32_t x0, y0;
    } cases[] = {{10, 476}, {636, 0}, {-4, -4}, {636, 476}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0));
        FlicContext ctx = {};
        open_animation(write_file("edge.flc", file), file, true, &ctx);
        new_buffer(640, 480);
        px_move(c.x0, c.y0);
        ASSERT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY | PX_FLIC_AT_POSITION | QUIET), 1);
        std::vector<uint8_t> got = active_pixels();
        for (int32_t y = 0; y < 480; ++y) {
            for (int32_t x = 0; x < 640; ++x) {
                int32_t ax = x - c.x0, ay = y - c.y0;
                int32_t want =
                    ax >= 0 && ax < 8 && ay >= 0 && ay < 8 ? block[size_t(ay * 8 + ax)] : 0;
                ASSERT_EQ(got[size_t(y * 640 + x)], want) << x << "," << y;
            }
        }
        px_flic_buffer(nullptr, 0);
    }
}

// BLACK on an animation of 65535 rows whose top lies far above the buffer: only the rows
// that reach into the buffer are drawn, in the columns of the animation.
TEST_F(FlicTest, BlackOfATallAnimationDrawsTheRowsInTheBuffer) {
    Bytes file = flic_header(4, 65535, 0);
    Bytes f = flic_frame({flic_chunk(13, Bytes())});
    file.insert(file.end(), f.begin(), f.end());
    FlicContext ctx = {};
    open_animation(write_file("tall.flc", file), file, true, &ctx);
    new_buffer(8, 6);
    px_set_color(7);
    px_erase();
    // Rows -65532 to 2.
    px_move(2, -65532);
    ASSERT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY | PX_FLIC_AT_POSITION | QUIET), 1);
    std::vector<uint8_t> got = active_pixels();
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            int32_t want = y <= 2 && x >= 2 && x < 6 ? 0 : 7;
            ASSERT_EQ(got[size_t(y * 8 + x)], want) << x << "," << y;
        }
    }
    px_flic_buffer(nullptr, 0);
}

// A prefix chunk before the first frame is passed over without counting, a PSTAMP chunk in
// the first frame is skipped; the wait follows each frame unless PX_FLIC_NO_DELAY is set.
TEST_F(FlicTest, PrefixPstampAndTheWait) {
    uint8_t palette[768];
    distinct_palette(palette);
    Bytes prefix;
    add32(&prefix, 26);
    add16(&prefix, 0xF100);
    prefix.resize(26, 0xEE);
    Bytes file = flic_header(2, 1, 110);
    file.insert(file.end(), prefix.begin(), prefix.end());
    Bytes f1 = flic_frame({flic_chunk(18, Bytes(40, 0xCC)), flic_chunk(4, color256_body(palette)),
                           flic_chunk(16, Bytes{7, 8})});
    file.insert(file.end(), f1.begin(), f1.end());
    file.insert(file.end(), f1.begin(), f1.end());
    FlicContext ctx = {};
    open_animation(write_file("pre.flc", file), file, true, &ctx);
    EXPECT_EQ(ctx.ticks, 2);
    new_buffer(4, 1);
    uint32_t before = plat_get_ticks();
    ASSERT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY | PX_FLIC_NO_FIT), 1);
    EXPECT_EQ(px_get_pixel(0, 0), 7);
    EXPECT_EQ(px_get_pixel(1, 0), 8);
    // Two waits of two ticks: after the prefix and after the frame.
    uint16_t waited = uint16_t(plat_get_ticks() - before);
    EXPECT_GE(waited, 4);
    EXPECT_LE(waited, 5);
    before = plat_get_ticks();
    ASSERT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY | QUIET), 1);
    EXPECT_EQ(plat_get_ticks(), before);
    EXPECT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY | QUIET), 0);
}

// Damaged animations stop with a defined count, never touch the buffer outside the
// animation's area, and leave the memory position where the call started.
TEST_F(FlicTest, DamagedAnimationsStopSafely) {
    uint8_t palette[768];
    distinct_palette(palette);
    Bytes good = flic_frame({flic_chunk(4, color256_body(palette)), flic_chunk(13, Bytes())});
    Bytes run_body = {0, 4, 9, 0, 4, 9};  // two BYTE_RUN rows of 4 x 9 ... of eight rows
    Bytes overrun = flic_frame({flic_chunk(15, run_body)});
    Bytes truncated = flic_frame({flic_chunk(16, Bytes(64, 3))});
    truncated.resize(truncated.size() - 10);
    Bytes bad_type = flic_frame({}, 0xF1FB);
    Bytes tiny;
    add32(&tiny, 15);
    add16(&tiny, 0xF1FA);
    tiny.resize(16, 0);
    Bytes too_big = flic_frame({flic_chunk(13, Bytes())});
    too_big[16] = 200;  // the chunk claims 200 bytes of a 22-byte frame
    Bytes small_chunk = flic_frame({flic_chunk(13, Bytes())});
    small_chunk[16] = 4;
    // Packets running past the area's right edge, rows skipped far past the bottom, a row
    // below the area: all well-formed, none may land outside the area.
    Bytes wild_flc = {2, 0,    2,    0,    6,    0xFD, 6, 6,   255, 1, 7,
                      7, 0x00, 0xC0, 0x00, 0xC0, 1,    0, 255, 1,   9, 9};
    Bytes wild_fli = {7, 0, 2, 0, 2, 250, 0x80, 1, 250, 0x7F};
    wild_fli.resize(wild_fli.size() + 127, 4);
    add_bytes(&wild_fli, {1, 0, 2, 3, 3});
    Bytes wild = flic_frame({flic_chunk(7, wild_flc), flic_chunk(12, wild_fli)});

    struct Case {
        const char* what;
        std::vector<Bytes> frames;
        int32_t played;
    } cases[] = {
        {"truncated in a chunk", {good, truncated}, 1},
        {"chunk wants more than its size", {good, good, overrun}, 1},
        {"overrun in the first frame", {overrun}, 0},
        {"frame type not a frame", {good, bad_type, good}, 1},
        {"frame size below 16", {good, tiny}, 1},
        {"chunk larger than its frame", {good, good, too_big}, 1},
        {"chunk smaller than its header", {good, small_chunk}, 0},
        {"packets and skips beyond the area", {good, wild}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = flic_header(8, 8, 0);
        for (const Bytes& f : c.frames) file.insert(file.end(), f.begin(), f.end());
        FlicContext ctx = {};
        open_animation(write_file("bad.flc", file), file, true, &ctx);
        new_buffer(24, 24);
        px_set_color(250);
        px_erase();
        px_move(8, 8);
        EXPECT_EQ(px_flic_play(&ctx, -1, PX_FLIC_FROM_MEMORY | PX_FLIC_AT_POSITION | QUIET),
                  c.played);
        EXPECT_EQ(ctx.offset, 128u);
        std::vector<uint8_t> got = active_pixels();
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 24; ++x)
                if (x < 8 || x >= 16 || y < 8 || y >= 16) {
                    ASSERT_EQ(got[size_t(y * 24 + x)], 250) << x << "," << y;
                }
        if (c.played == 2) {
            EXPECT_EQ(px_get_pixel(15, 8), 6);
        }
        px_flic_buffer(nullptr, 0);
    }
}

TEST_F(FlicTest, NothingToPlay) {
    Bytes file = flic_header(8, 8, 0);
    Bytes f = flic_frame({flic_chunk(13, Bytes())});
    file.insert(file.end(), f.begin(), f.end());
    FlicContext ctx = {};
    open_animation(write_file("none.flc", file), file, true, &ctx);
    // No active buffer, or no frames asked for.
    EXPECT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY), 0);
    new_buffer(8, 8);
    EXPECT_EQ(px_flic_play(&ctx, 0, PX_FLIC_FROM_MEMORY), 0);
    // A memory position beyond the block.
    ctx.offset = uint32_t(file.size()) + 100;
    EXPECT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY), 0);
    EXPECT_EQ(px_flic_skip(&ctx, 1), 0);
    // Wider than the line buffer.
    ctx.offset = 128;
    ctx.width = 10241;
    EXPECT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY), 0);
    ctx.width = 8;
    EXPECT_EQ(px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY), 1);
}

}  // namespace
