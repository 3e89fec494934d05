// Writers for Pixmotor's file formats: image library archives, PCX pictures, FLC animations
// and bitmap fonts. Build-time and tool code only; the game itself never writes these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// An 8-bit picture: width x height palette indexes, top row first, and 256 RGB triples.
struct IndexedImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    uint8_t palette[768] = {};
};

struct ArchiveMember {
    std::string name;  // stored upper-cased, at most 12 characters
    Bytes data;
    uint8_t kind = 0;  // 1 for PCX pictures
};

// An archive holding the members in order; more than 32 members chain directory blocks.
// Fails (empty result, message in *error) for a name longer than 12 characters or a file
// that would pass 4 GiB.
Bytes encode_archive(const std::vector<ArchiveMember>& members, std::string* error);

// A version-5 PCX picture: 8 bits, one plane, run-length encoded, with the 769-byte palette
// tail. (xmin, ymin) is the picture's default origin.
Bytes encode_pcx8(const IndexedImage& image, int32_t xmin = 0, int32_t ymin = 0);
// A 16-colour PCX picture: 1 bit per pixel in four planes (pixel values 0 to 15), the header
// holding the first 16 triples of the palette; version 2, no palette tail.
Bytes encode_pcx16_planar(const IndexedImage& image, int32_t xmin = 0, int32_t ymin = 0);

// An FLC animation of equally sized frames (palette indexes, top row first) sharing one
// palette: COLOR_256 and BYTE_RUN for the first frame, DELTA_FLC for the others, and the
// ring frame (last picture back to the first) at the end. speed_ms is the frame time.
Bytes encode_flc(int32_t width, int32_t height, uint32_t speed_ms, const uint8_t palette[768],
                 const std::vector<std::vector<uint8_t>>& frames);

// One glyph of a bitmap font: ((width + 7) / 8) bytes a row, top row first, bit 7 leftmost,
// 1 = ink.
struct Glyph {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bits;
};
// A ".gxf" font of the 96 glyphs of characters 32 to 127. The cell size is the largest glyph's
// byte count, stored as two factors whose product it is.
Bytes encode_gxf(const std::vector<Glyph>& glyphs, std::string* error);
