#include "tests/image/image_session.h"

#include "image/pcx_layout.h"

#include <cstring>
#include <random>
#include <set>
#include <string>

namespace {

using PcxTest = ImageTest;

// A busy 8-bit picture: values in 10..245 (or all 256 with use_static), every row different.
IndexedImage busy_picture(int32_t width, int32_t height, bool use_static) {
    IndexedImage im;
    im.width = width;
    im.height = height;
    im.pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int32_t v = (x / 3 + y * 7 + (x * y) % 13) % (use_static ? 256 : 236);
            im.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(use_static ? v : v + 10);
        }
    }
    distinct_palette(im.palette);
    return im;
}

ArchiveMember pcx_member(const std::string& name, const Bytes& data) {
    ArchiveMember m;
    m.name = name;
    m.data = data;
    m.kind = MEMBER_PCX;
    return m;
}

// Flags 8: the pixels arrive unchanged and entries 10-245 take the stored triples.
TEST_F(PcxTest, NoFitPictureFillsTheBufferUnchanged) {
    IndexedImage im = busy_picture(640, 480, false);
    int32_t lib = open_archive({pcx_member("machine.pcx", encode_pcx8(im))});
    new_buffer(640, 480);
    ASSERT_EQ(px_show_pcx("machine.pcx", PX_PCX_NO_FIT, lib), 0);
    EXPECT_EQ(active_pixels(), im.pixels);
    for (int32_t i = 10; i <= 245; ++i) {
        std::array<uint8_t, 3> want = {im.palette[3 * i], im.palette[3 * i + 1],
                                       im.palette[3 * i + 2]};
        ASSERT_EQ(shown(i), want) << i;
    }
    EXPECT_EQ(shown(0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(shown(255), (std::array<uint8_t, 3>{255, 255, 255}));
}

// Flags 0 on a picture using all 256 values: 20 colours are merged away, every pixel of the
// buffer ends in 10-245, and each pixel shows (nearly) the colour it was stored with.
TEST_F(PcxTest, FittedPictureShowsItsColoursThroughEntries10To245) {
    IndexedImage im = busy_picture(640, 480, true);
    // 20 duplicates: entries 236..255 repeat the colours of entries 0..19 exactly.
    for (int32_t i = 236; i < 256; ++i)
        std::memcpy(im.palette + 3 * i, im.palette + 3 * (i - 236), 3);
    int32_t lib = open_archive({pcx_member("exit.pcx", encode_pcx8(im))});
    new_buffer(640, 480);
    ASSERT_EQ(px_show_pcx("exit.pcx", 0, lib), 0);
    std::vector<uint8_t> got = active_pixels();
    for (size_t k = 0; k < got.size(); ++k) {
        ASSERT_GE(got[k], 10);
        ASSERT_LE(got[k], 245);
        const uint8_t* want = im.palette + 3 * im.pixels[k];
        ASSERT_EQ(shown(got[k]), (std::array<uint8_t, 3>{want[0], want[1], want[2]})) << k;
    }
}

// With no more than 236 values nothing merges: values are renumbered in ascending order of
// their index and shifted by 10, including the 0s of the buffer outside the picture.
TEST_F(PcxTest, FewColoursAreOnlyRenumbered) {
    IndexedImage im;
    im.width = 4;
    im.height = 2;
    im.pixels = {7, 200, 7, 50, 255, 50, 7, 7};
    distinct_palette(im.palette);
    int32_t lib = open_archive({pcx_member("small.pcx", encode_pcx8(im))});
    new_buffer(8, 2);
    ASSERT_EQ(px_show_pcx("small.pcx", 0, lib), 0);
    // Used: 0 (the blank columns 4-7), 7, 50, 200, 255 -> 10, 11, 12, 13, 14.
    std::vector<uint8_t> want = {11, 13, 11, 12, 10, 10, 10, 10, 14, 12, 11, 11, 10, 10, 10, 10};
    EXPECT_EQ(active_pixels(), want);
    EXPECT_EQ(shown(13), (std::array<uint8_t, 3>{200, 55, uint8_t(200 * 7)}));
    EXPECT_EQ(shown(14), (std::array<uint8_t, 3>{255, 0, uint8_t(255 * 7)}));
}

// Equal colours merge first and the rarer one disappears, even when it has the lower index
// (its pixels must then show the survivor's new number, not its old one).
TEST_F(PcxTest, EqualColoursMergeFirstAndTheRarerGoes) {
    IndexedImage im;
    im.width = 237;
    im.height = 2;
    distinct_palette(im.palette);
    // Index 3 (one pixel) has the same colour as index 240 (many pixels).
    std::memcpy(im.palette + 3 * 3, im.palette + 3 * 240, 3);
    // Row 0: values 1..237 (3 once); row 1: twenty 240s, then 0s. With the buffer's blank
    // columns that is 239 values in use.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 237; ++x)
            im.pixels.push_back(uint8_t(y == 0 ? x + 1 : x < 20 ? 240 : 0));
    int32_t lib = open_archive({pcx_member("dup.pcx", encode_pcx8(im))});
    new_buffer(240, 2);
    px_clear();
    ASSERT_EQ(px_show_pcx("dup.pcx", 0, lib), 0);
    std::set<int32_t> values;
    for (uint8_t v : active_pixels()) values.insert(v);
    EXPECT_EQ(values.size(), 236u);
    // The pixels that held 3 now hold what 240 holds, and they show 240's colour.
    int32_t at3 = px_get_pixel(2, 0), at240 = px_get_pixel(0, 1);
    EXPECT_EQ(at3, at240);
    EXPECT_EQ(shown(at240), (std::array<uint8_t, 3>{240, 15, uint8_t(240 * 7)}));
    EXPECT_NE(px_get_pixel(1, 0), at240);
}

// Placed at x0 = 600, a 100-wide picture shows its leftmost 40 columns; nothing wraps, and
// the rows below the buffer's bottom are not drawn.
TEST_F(PcxTest, ClipsAtTheRightAndBottomEdges) {
    IndexedImage im = busy_picture(100, 30, false);
    int32_t lib = open_archive({pcx_member("right.pcx", encode_pcx8(im))});
    new_buffer(640, 480);
    px_move(600, 460);
    ASSERT_EQ(px_show_pcx("right.pcx", PX_PCX_AT_POSITION | PX_PCX_NO_PALETTE, lib), 0);
    for (int32_t y = 0; y < 480; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            int32_t want =
                x >= 600 && y >= 460 ? im.pixels[size_t(y - 460) * 100 + size_t(x - 600)] : 0;
            ASSERT_EQ(px_get_pixel(x, y), want) << x << "," << y;
        }
    }
}

// Negative origins draw the part that falls inside the buffer.
TEST_F(PcxTest, NegativeOriginsAreClippedAtTheTopAndLeft) {
    IndexedImage im = busy_picture(20, 10, false);
    int32_t lib = open_archive({pcx_member("neg.pcx", encode_pcx8(im))});
    new_buffer(16, 16);
    px_move(-5, -3);
    ASSERT_EQ(px_show_pcx("neg.pcx", PX_PCX_AT_POSITION | PX_PCX_NO_PALETTE, lib), 0);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            int32_t want = y < 7 && x < 15 ? im.pixels[size_t(y + 3) * 20 + size_t(x + 5)] : 0;
            ASSERT_EQ(px_get_pixel(x, y), want) << x << "," << y;
        }
    }
}

// A 16-colour four-plane picture draws 10-25 and installs its header colours there; an odd
// width checks the planes' even byte count.
TEST_F(PcxTest, SixteenColourPlanarPicture) {
    IndexedImage im;
    im.width = 21;
    im.height = 3;
    for (int32_t k = 0; k < 63; ++k) im.pixels.push_back(uint8_t((k * 5) % 16));
    distinct_palette(im.palette);
    int32_t lib = open_archive({pcx_member("p16.pcx", encode_pcx16_planar(im))});
    new_buffer(24, 3);
    ASSERT_EQ(px_show_pcx("p16.pcx", 0, lib), 0);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 21; ++x)
            ASSERT_EQ(px_get_pixel(x, y), im.pixels[size_t(y * 21 + x)] + 10);
    for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(shown(10 + k)[0], im.palette[3 * k]) << k;
    EXPECT_EQ(px_get_pixel(21, 0), 0);
}

// Planes are unpacked a byte (eight pixels) at a time: a picture that starts three columns
// left of the buffer begins mid-byte, then takes whole bytes, then a tail of a byte.
TEST_F(PcxTest, PlanarPictureStartingMidByte) {
    IndexedImage im;
    im.width = 37;
    im.height = 2;
    for (int32_t k = 0; k < 74; ++k) im.pixels.push_back(uint8_t((k * 7 + k / 5) % 16));
    distinct_palette(im.palette);
    int32_t lib = open_archive({pcx_member("mid.pcx", encode_pcx16_planar(im))});
    new_buffer(40, 2);
    px_move(-3, 0);
    ASSERT_EQ(px_show_pcx("mid.pcx", PX_PCX_AT_POSITION | PX_PCX_NO_PALETTE, lib), 0);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            int32_t want = x < 34 ? im.pixels[size_t(y * 37 + x + 3)] + 10 : 0;
            ASSERT_EQ(px_get_pixel(x, y), want) << x << "," << y;
        }
    }
}

struct FormatCase {
    const char* what;
    int32_t bits, planes, bpl, width;
    Bytes line;                 // one raw scan line (written uncompressed, all bytes < 0xC0)
    std::vector<int32_t> want;  // the pixels drawn
};

// Each pixel format of the decoder on one hand-built line.
TEST_F(PcxTest, PixelFormats) {
    const FormatCase cases[] = {
        {"2-bit: four pixels a byte, values unchanged", 2, 1, 2, 6, {0x1B, 0x80}, {0, 1, 2, 3, 2, 0}},
        {"4-bit: high nibble first, + 10", 4, 1, 2, 3, {0x1F, 0x20}, {11, 25, 12}},
        {"1-bit one plane: + 10",
         1,
         1,
         2,
         10,
         {0xA0, 0x40},
         {11, 10, 11, 10, 10, 10, 10, 10, 10, 11}},
        {"1-bit one plane, two whole bytes",
         1,
         1,
         2,
         16,
         {0xB1, 0x2E},
         {11, 10, 11, 11, 10, 10, 10, 11, 10, 10, 11, 10, 11, 11, 11, 10}},
        {"1-bit three planes: the missing plane reads 0",
         1,
         3,
         1,
         3,
         {0x80, 0x40, 0x20},
         {11, 12, 14}},
        {"8-bit three planes: the first plane only", 8, 3, 2, 2, {5, 6, 7, 8, 9, 10}, {5, 6}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = pcx_header(2, c.bits, c.planes, c.bpl, 0, 0, c.width - 1, 0);
        file.insert(file.end(), c.line.begin(), c.line.end());
        int32_t lib = open_archive({pcx_member("fmt.pcx", file)}, "fmt.gxi");
        new_buffer(16, 1);
        ASSERT_EQ(px_show_pcx("fmt.pcx", 0, lib), 0);
        for (size_t x = 0; x < c.want.size(); ++x)
            EXPECT_EQ(px_get_pixel(int32_t(x), 0), c.want[x]) << x;
        // Not 256 colours: the header's 16 go to entries 10-25.
        EXPECT_EQ(shown(11), (std::array<uint8_t, 3>{16, 254, 1}));
        plat_file_close(PlatFile(lib));
    }
}

// A run that crosses the end of a scan line continues at the start of the next one, and one
// that covers a whole further line fills it too.
TEST_F(PcxTest, RunsCarryOverIntoTheNextLine) {
    Bytes file = pcx_header(2, 8, 1, 4, 0, 0, 3, 3);
    add_bytes(&file, {0xC6, 0x21, 0x30, 0x31});  // line 0: 21 x4; line 1: 21 21 30 31
    add_bytes(&file, {0xC9, 0x40});              // line 2: 40 x4; line 3: 40 x4; 1 carried
    int32_t lib = open_archive({pcx_member("carry.pcx", file)});
    new_buffer(4, 4);
    ASSERT_EQ(px_show_pcx("carry.pcx", PX_PCX_NO_PALETTE, lib), 0);
    std::vector<uint8_t> want = {0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x30, 0x31,
                                 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
    EXPECT_EQ(active_pixels(), want);
}

// Code streams of every shape (literal stretches of any length, runs of 0 to 63 of any value,
// runs across line ends and past the last line, pieces of more than one transfer buffer) give
// the pixels of a plain byte-at-a-time decoder; and fitted in a buffer of the picture's size,
// where the decoder counts the pixels from the codes, they give what the fit of the decoded
// buffer gives.
TEST_F(PcxTest, CodeStreamsOfEveryShapeDecodeAndFitAsThePlainRule) {
    std::mt19937 rng(25);
    auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
    const struct {
        int32_t width, height, bpl;
    } shapes[] = {{4, 1, 4},      {8, 5, 8},      {64, 3, 64},
                  {200, 60, 200}, {333, 41, 334}, {640, 48, 640}};
    for (const auto& shape : shapes) {
        for (int32_t style = 0; style < 3; ++style) {
            SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height) +
                         " style " + std::to_string(style));
            // The codes, and the lines they make by the plain rule.
            const int32_t length = shape.bpl;
            const size_t total = size_t(length) * size_t(shape.height);
            Bytes codes;
            std::vector<uint8_t> decoded;
            while (decoded.size() < total) {
                // Style 0: mostly literals; 1: mostly short runs; 2: mostly long runs.
                uint32_t roll = below(100);
                bool run = style == 0 ? roll < 20 : (style == 1 ? roll < 60 : roll < 85);
                if (!run) {
                    uint8_t v = uint8_t(below(0xC0));
                    codes.push_back(v);
                    decoded.push_back(v);
                    continue;
                }
                uint32_t count = style == 2 ? 40 + below(24) : below(style == 0 ? 3 : 8);
                uint8_t v = uint8_t(below(256));
                codes.push_back(uint8_t(0xC0 | count));
                codes.push_back(v);
                decoded.insert(decoded.end(), count, v);
            }
            Bytes file = pcx_header(5, 8, 1, length, 0, 0, shape.width - 1, shape.height - 1);
            file.insert(file.end(), codes.begin(), codes.end());
            uint8_t palette[768];
            for (uint8_t& c : palette) c = uint8_t(below(256));
            file.push_back(PCX_TAIL_MARK);
            file.insert(file.end(), palette, palette + 768);
            int32_t lib = open_archive({pcx_member("codes.pcx", file)});
            // On each decoder the processor has: the AVX-512, the AVX2 and the SSE2 one.
            struct Form {
                const char* name;
                bool avx2, avx512;
            };
            for (const Form& form : {Form{"widest forms", true, true}, Form{"AVX2", true, false},
                                     Form{"SSE2", false, false}}) {
                SCOPED_TRACE(form.name);
                px_allow_avx2(form.avx2);
                px_allow_avx512(form.avx512);
                int32_t plain = new_buffer(shape.width, shape.height);
                // Buffers are a whole number of 4 pixels wide; the rest stays 0.
                const size_t wide = size_t(px_active.width);
                std::vector<uint8_t> want(wide * size_t(shape.height));
                for (int32_t y = 0; y < shape.height; ++y) {
                    std::memcpy(&want[size_t(y) * wide], &decoded[size_t(y) * size_t(length)],
                                size_t(shape.width));
                }
                ASSERT_EQ(px_show_pcx("codes.pcx", PX_PCX_NO_FIT, lib), 0);
                ASSERT_EQ(active_pixels(), want);
                // The fit of the decoded buffer, against the fit while decoding, which counts
                // the pixels from the codes where the picture fills whole lines of the buffer.
                uint32_t counts[256];
                px_count_indexes(px_active.pixels, px_active.size, counts);
                uint8_t fitted[768];
                std::memcpy(fitted, palette, 768);
                px_fit_palette(10, 236, fitted);
                std::vector<uint8_t> fitted_pixels = active_pixels();
                int32_t fitted_buffer = new_buffer(shape.width, shape.height);
                ASSERT_EQ(px_show_pcx("codes.pcx", 0, lib), 0);
                ASSERT_EQ(active_pixels(), fitted_pixels);
                const uint32_t* counted = px_pcx_counts();
                ASSERT_EQ(counted != nullptr, size_t(length) == wide);
                if (counted) {
                    for (int32_t v = 0; v < 256; ++v) ASSERT_EQ(counted[v], counts[v]) << v;
                }
                for (int32_t i = 10; i <= 245; ++i) {
                    ASSERT_EQ(shown(i), (std::array<uint8_t, 3>{fitted[3 * i], fitted[3 * i + 1],
                                                                fitted[3 * i + 2]}))
                        << i;
                }
                px_buffer_unselect();
                px_buffer_free(plain);
                px_buffer_free(fitted_buffer);
            }
            px_allow_avx2(true);
            px_allow_avx512(true);
            plat_file_close(PlatFile(lib));
        }
    }
}

// Flags 11 draws at the graphics position and leaves the palette alone.
TEST_F(PcxTest, Flags11DrawsAtThePositionWithoutPalette) {
    IndexedImage im = busy_picture(8, 4, false);
    for (int32_t i = 0; i < 768; ++i) im.palette[i] = 1;
    int32_t lib = open_archive({pcx_member("slothelp.pcx", encode_pcx8(im, 100, 100))});
    new_buffer(32, 16);
    std::array<uint8_t, 3> before = shown(100);
    px_move(20, 10);
    ASSERT_EQ(px_show_pcx("SlotHelp.pcx", 11, lib), 0);
    EXPECT_EQ(px_get_pixel(20, 10), im.pixels[0]);
    EXPECT_EQ(px_get_pixel(27, 13), im.pixels[31]);
    EXPECT_EQ(px_get_pixel(19, 10), 0);
    EXPECT_EQ(shown(100), before);
}

// Data ending early: the line being decoded stops there, is completed from the line before
// (the first line from zeros) and later rows repeat it; in a tall buffer also where the rows
// are decoded in place. A version-5 picture without a readable tail installs its 16 header
// colours instead.
TEST_F(PcxTest, TruncatedDataRepeatsTheLastLineAndFallsBackTo16Colours) {
    const struct {
        // Lines whole, then the line cut short: runs of no bytes, then its first bytes.
        int32_t width, height, whole, empty_runs, cut;
    } cases[] = {{4, 4, 1, 0, 2},   {4, 40, 20, 8, 2},  {16, 40, 10, 0, 2}, {64, 40, 0, 0, 2},
                 {64, 40, 1, 0, 2}, {64, 40, 20, 8, 2}, {64, 40, 38, 0, 2}, {200, 40, 30, 0, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                     std::to_string(c.whole) + " whole");
        Bytes file = pcx_header(5, 8, 1, c.width, 0, 0, c.width - 1, c.height - 1);
        std::vector<uint8_t> want;
        for (int32_t k = 0; k < c.width * c.whole + c.cut; ++k) {
            if (k == c.width * c.whole) {
                for (int32_t e = 0; e < c.empty_runs; ++e) add_bytes(&file, {0xC0, 77});
            }
            uint8_t v = uint8_t(1 + k % 181);  // data bytes, below the run flag
            file.push_back(v);
            want.push_back(v);
        }
        for (int32_t k = c.cut; k < c.width; ++k)
            want.push_back(c.whole ? want[want.size() - size_t(c.width)] : 0);
        const std::vector<uint8_t> last(want.end() - c.width, want.end());
        while (want.size() < size_t(c.width) * size_t(c.height))
            want.insert(want.end(), last.begin(), last.end());
        int32_t lib = open_archive({pcx_member("cut.pcx", file)});
        int32_t buffer = new_buffer(c.width, c.height);
        ASSERT_EQ(px_show_pcx("cut.pcx", 0, lib), 0);
        EXPECT_EQ(active_pixels(), want);
        EXPECT_EQ(shown(11), (std::array<uint8_t, 3>{16, 254, 1}));
        plat_file_close(PlatFile(lib));
        px_buffer_unselect();
        px_buffer_free(buffer);
    }
}

// Pictures that cannot be shown return -3 and leave buffer and palette alone.
TEST_F(PcxTest, UnshowablePicturesChangeNothing) {
    IndexedImage im = busy_picture(8, 8, false);
    Bytes good = encode_pcx8(im);
    Bytes not_pcx = good;
    not_pcx[0] = 11;
    Bytes reversed = pcx_header(5, 8, 1, 8, 8, 0, 1, 7);
    Bytes long_line = pcx_header(5, 8, 2, 6000, 0, 0, 7, 7);  // 12000 bytes a line
    Bytes thin_line = pcx_header(5, 8, 1, 4, 0, 0, 7, 7);     // 4 bytes for 8 pixels
    Bytes far_right = encode_pcx8(im, 64, 0);
    Bytes far_down = encode_pcx8(im, 0, 64);
    std::vector<ArchiveMember> members =
        {pcx_member("notpcx", not_pcx),
         pcx_member("short", Bytes(good.begin(), good.begin() + 100)),
         pcx_member("reversed", reversed),
         pcx_member("longline", long_line),
         pcx_member("thinline", thin_line),
         pcx_member("farright", far_right),
         pcx_member("fardown", far_down)};
    ArchiveMember sound;
    sound.name = "sound";
    sound.data = good;
    sound.kind = 2;
    members.push_back(sound);
    int32_t lib = open_archive(members);
    new_buffer(64, 64);
    std::array<uint8_t, 3> before = shown(20);
    for (const ArchiveMember& m : members) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(px_show_pcx(m.name.c_str(), 0, lib), PX_ERR_NOT_PCX);
        for (uint8_t v : active_pixels()) ASSERT_EQ(v, 0);
        EXPECT_EQ(shown(20), before);
    }
    EXPECT_EQ(px_show_pcx("absent", 0, lib), PX_ERR_NOT_FOUND);
    // No active buffer: success, nothing drawn.
    px_buffer_unselect();
    EXPECT_EQ(px_show_pcx("farright", 0, lib), 0);
}

}  // namespace
