// The tools' PNG writer and reader: every filter round-trips, and damaged or unsupported files
// are refused with their reason before anything is taken from them.
#include "tools/encoders/png_io.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// A repeatable picture: the product term changes the step between neighbours from row to row, so
// the filters get varied differences to undo. Pixel (2, 3) is 14 + 39 + 6 = 59.
IndexedImage test_image(int32_t width, int32_t height) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.pixels.push_back(uint8_t((x * 7 + y * 13 + x * y) % 256));
    // The conversion wraps at 256, so byte 51 becomes 0. Byte 9 is 46, which lets the short
    // palette test tell a cleared entry from one carried over.
    for (int32_t i = 0; i < 768; ++i) image.palette[i] = uint8_t(i * 5 + 1);
    return image;
}

// High byte first, as PNG stores its numbers: 13 becomes 0, 0, 0, 13.
void put32be(Bytes* out, uint32_t v) {
    for (int32_t shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// A chunk as the format lays it out: length, type, body, CRC over type and body.
void chunk(Bytes* out, const char* type, const Bytes& body) {
    // The length counts the body alone. An empty IEND therefore takes 4 + 4 + 0 + 4 = 12 bytes,
    // which is what the case without IEND cuts off.
    put32be(out, uint32_t(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out->insert(out->end(), typed.begin(), typed.end());
    put32be(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

Bytes ihdr(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colour = 3,
           uint8_t interlace = 0) {
    Bytes b;
    put32be(&b, width);
    put32be(&b, height);
    // The two fixed zeros are the compression and filter methods. With them the body has its 13
    // bytes, and dropping one gives the 12-byte case.
    b.insert(b.end(), {depth, colour, 0, 0, interlace});
    return b;
}

Bytes deflated(const Bytes& raw) {
    // compressBound gives the worst case; compress then overwrites size with the length really
    // used, so the resize must follow it or stray zeros would trail the stream.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

// A PNG built chunk by chunk: a 4 x 2 picture with a 4-entry palette unless changed.
struct Build {
    Bytes header = ihdr(4, 2);
    // Twelve bytes make four entries, so colours 0 to 3 are valid and 4 is the first one past the
    // palette.
    Bytes palette = Bytes(12, 9);
    // Each row is a filter byte and four pixels, 2 * (1 + 4) = 10 bytes. Index 0 and 5 are the
    // filters, and index 4 is pixel (3, 0); the cases below change these positions.
    Bytes raw = {0, 0, 1, 2, 3, 0, 3, 2, 1, 0};
    std::function<void(Bytes*)> extra_before_data;

    Bytes png() const {
        // The cases rely on these offsets: signature 0 to 7, IHDR chunk 8 to 32 with its height at
        // 20 to 23, PLTE from 33. Cutting at 40 thus ends the file within PLTE's type.
        Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        chunk(&out, "IHDR", header);
        // An empty palette leaves the chunk out altogether instead of writing one of length 0.
        if (!palette.empty()) chunk(&out, "PLTE", palette);
        if (extra_before_data) extra_before_data(&out);
        chunk(&out, "IDAT", deflated(raw));
        chunk(&out, "IEND", {});
        return out;
    }
};

// Gives the reader's reason, or "accepted" when it takes the picture. The width starts at -1,
// which no decoded picture has, so a refusal that had already written its header to the output
// shows up.
std::string decode_error(const Bytes& png) {
    IndexedImage image;
    image.width = -1;
    int32_t entries = -1;
    std::string error;
    if (decode_png_indexed(png.data(), png.size(), &image, &entries, &error)) return "accepted";
    EXPECT_EQ(image.width, -1) << "a refused picture changed the output";
    return error;
}

TEST(PngIo, EveryFilterRoundTripsPixelsAndPalette) {
    IndexedImage image = test_image(37, 11);
    for (PngFilter filter : {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVERAGE,
                             PNG_FILTER_PAETH, PNG_FILTER_ADAPTIVE}) {
        SCOPED_TRACE(filter);
        Bytes png = encode_png_indexed(image, 256, filter);
        ASSERT_FALSE(png.empty());
        IndexedImage back;
        int32_t entries = 0;
        std::string error;
        ASSERT_TRUE(decode_png_indexed(png.data(), png.size(), &back, &entries, &error)) << error;
        EXPECT_EQ(back.width, 37);
        EXPECT_EQ(back.height, 11);
        EXPECT_EQ(back.pixels, image.pixels);
        EXPECT_EQ(entries, 256);
        EXPECT_EQ(0, std::memcmp(back.palette, image.palette, 768));
    }
}

TEST(PngIo, ShortPaletteIsKeptAndTheRestIsBlack) {
    IndexedImage image = test_image(5, 3);
    // Only colours 0 to 2 remain, so that three palette entries are enough for the writer.
    for (uint8_t& v : image.pixels) v %= 3;
    Bytes png = encode_png_indexed(image, 3);
    IndexedImage back;
    int32_t entries = 0;
    std::string error;
    ASSERT_TRUE(decode_png_indexed(png.data(), png.size(), &back, &entries, &error)) << error;
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(0, std::memcmp(back.palette, image.palette, 9));
    for (int32_t i = 9; i < 768; ++i) ASSERT_EQ(back.palette[i], 0) << i;
    // A pixel past the palette cannot be written.
    image.pixels[4] = 3;
    EXPECT_TRUE(encode_png_indexed(image, 3).empty());
}

TEST(PngIo, ImageDataInSeveralChunksAndAncillaryChunksAreRead) {
    Build b;
    // The small first letter marks the chunk as ancillary, so a reader that does not know it may
    // skip it.
    b.extra_before_data = [](Bytes* out) { chunk(out, "tEXt", {'a', 0, 'b'}); };
    EXPECT_EQ(decode_error(b.png()), "accepted");
    // The same stream split over two IDAT chunks.
    Bytes packed = deflated(b.raw);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(&png, "IHDR", b.header);
    chunk(&png, "PLTE", b.palette);
    // The cut falls inside the compressed stream, so neither part can be unpacked alone: the
    // reader has to join the bodies before inflating.
    chunk(&png, "IDAT", Bytes(packed.begin(), packed.begin() + 5));
    chunk(&png, "IDAT", Bytes(packed.begin() + 5, packed.end()));
    chunk(&png, "IEND", {});
    EXPECT_EQ(decode_error(png), "accepted");
}

TEST(PngIo, RgbOutputHasItsHeader) {
    std::vector<uint8_t> rgb(3 * 4 * 2, 200);
    Bytes png = encode_png_rgb(4, 2, rgb);
    // The signature's 8 bytes and the 25 of the IHDR chunk make 33. Past the signature, length,
    // type, width and height, the depth is at 8 + 4 + 4 + 4 + 4 = 24 and the colour type follows
    // it.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png[25], 2);  // colour type RGB
    EXPECT_EQ(png[24], 8);  // bit depth
    // The reader takes indexed pictures only.
    EXPECT_NE(decode_error(png).find("not an 8-bit indexed picture (colour type 2"),
              std::string::npos);
    // A 4 x 2 picture needs 24 bytes; five are refused with an empty result.
    EXPECT_TRUE(encode_png_rgb(4, 2, std::vector<uint8_t>(5)).empty());
}

struct BadCase {
    const char* what;
    std::function<Bytes()> make;
    const char* error;  // a part of the reason given
};

// Works on its own copy and leaves the chunk's CRC as it was. The cases use it on byte 8, the top
// byte of the IHDR length, which the CRC does not cover.
Bytes with_byte(Bytes png, size_t at, uint8_t v) {
    png[at] = v;
    return png;
}

// clang-format off
const BadCase bad_cases[] = {
    {"no signature", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}; }, "not a PNG picture"},
    {"cut inside a chunk", [] { Bytes p = Build{}.png(); p.resize(40); return p; }, "truncated at byte 40"},
    {"no IEND", [] { Bytes p = Build{}.png(); p.resize(p.size() - 12); return p; }, "IEND is missing"},
    {"length past the end",
     [] { return with_byte(Build{}.png(), 8, 0x7F); },  // IHDR length 0x7F00000D
     "says 2130706445 bytes"},
    {"length above 2^31", [] { return with_byte(Build{}.png(), 8, 0x80); }, "truncated"},
    {"bad CRC", [] { Bytes p = Build{}.png(); p[20] ^= 1; return p; }, "bad CRC"},
    {"IHDR of 12 bytes", [] { Build b; b.header.pop_back(); return b.png(); }, "IHDR chunk is 12 bytes"},
    {"RGB", [] { Build b; b.header = ihdr(4, 2, 8, 2); return b.png(); }, "colour type 2, bit depth 8"},
    {"4-bit indexed", [] { Build b; b.header = ihdr(4, 2, 4, 3); return b.png(); }, "bit depth 4"},
    {"grey with alpha", [] { Build b; b.header = ihdr(4, 2, 8, 4); return b.png(); }, "not an 8-bit indexed"},
    {"interlaced", [] { Build b; b.header = ihdr(4, 2, 8, 3, 1); return b.png(); }, "interlaced"},
    {"width 0", [] { Build b; b.header = ihdr(0, 2); return b.png(); }, "no pixels"},
    {"width above 65535", [] { Build b; b.header = ihdr(70000, 2); return b.png(); }, "too large (70000 x 2)"},
    {"sides whose product overflows 32 bits",
     [] { Build b; b.header = ihdr(0xFFFFFFFFu, 0xFFFFFFFFu); return b.png(); }, "too large"},
    // 65535 x 4096 pixels promised by a few bytes of data: refused before the pixels' memory.
    {"huge picture, tiny data", [] { Build b; b.header = ihdr(65535, 4096); return b.png(); },
     "cannot hold 65535 x 4096 pixels"},
    {"257 palette entries", [] { Build b; b.palette = Bytes(771, 1); return b.png(); }, "257 entries; at most 256"},
    {"palette of 5 bytes", [] { Build b; b.palette = Bytes(5, 1); return b.png(); }, "not a multiple of 3"},
    {"no palette", [] { Build b; b.palette.clear(); return b.png(); }, "no PLTE chunk"},
    {"pixel past the palette", [] { Build b; b.raw[4] = 4; return b.png(); }, "pixel (3, 0) is colour 4"},
    {"too little data", [] { Build b; b.raw.pop_back(); return b.png(); }, "ends before the picture"},
    {"too much data", [] { Build b; b.raw.push_back(0); return b.png(); }, "more than the picture's size"},
    {"unknown row filter", [] { Build b; b.raw[5] = 5; return b.png(); }, "row 1 has an unknown filter 5"},
    {"damaged stream", [] {
         Build b;
         Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
         chunk(&out, "IHDR", b.header);
         chunk(&out, "PLTE", b.palette);
         // The first two bytes are a valid zlib header, but the next ones start a block of the
         // reserved type 3. The chunk's CRC is right, so the refusal has to come from inflating.
         chunk(&out, "IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF});
         chunk(&out, "IEND", {});
         return out;
     }, "damaged"},
    {"unknown critical chunk", [] {
         Build b;
         // A capital first letter marks a chunk as critical, so it may not be skipped as tEXt is.
         // Its CRC is correct, which leaves the type as the only reason to refuse.
         b.extra_before_data = [](Bytes* out) { chunk(out, "XYZW", {1}); };
         return b.png();
     }, "unknown critical chunk XYZW"},
    {"two headers", [] {
         Build b;
         // The second header equals the first, so the repetition alone must be refused, not a
         // contradiction between the two.
         b.extra_before_data = [](Bytes* out) { chunk(out, "IHDR", ihdr(4, 2)); };
         return b.png();
     }, "more than one IHDR"},
};
// clang-format on

TEST(PngIo, DamagedAndUnsupportedFilesAreRefusedWithTheirReason) {
    for (const BadCase& c : bad_cases) {
        SCOPED_TRACE(c.what);
        // A file taken by mistake yields "accepted", which contains none of the expected reasons,
        // so the case fails and prints it.
        std::string error = decode_error(c.make());
        EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error;
    }
}

}  // namespace
