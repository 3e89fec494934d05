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
// that would pass 4 GiB; also for an empty name, a name holding a zero byte or starting with
// 0xFF (it would read as the end record), and two members of the same stored name (only the
// first could ever be found). Layout: all directory blocks from offset 0, then the data.
Bytes encode_archive(const std::vector<ArchiveMember>& members, std::string* error);

// A version-5 PCX picture: 8 bits, one plane, run-length encoded, with the 769-byte palette
// tail. (xmin, ymin) is the picture's default origin. Empty result for an empty picture, a
// pixel count other than width x height, a negative origin or one that overflows the 16-bit
// bounds.
Bytes encode_pcx8(const IndexedImage& image, int32_t xmin = 0, int32_t ymin = 0);
// A 16-colour PCX picture: 1 bit per pixel in four planes (pixel values 0 to 15), the header
// holding the first 16 triples of the palette; version 2, no palette tail. Empty result as
// for encode_pcx8, and for a pixel value above 15.
Bytes encode_pcx16_planar(const IndexedImage& image, int32_t xmin = 0, int32_t ymin = 0);

// An FLC animation of equally sized frames (palette indexes, top row first) sharing one
// palette: COLOR_256 and BYTE_RUN for the first frame, DELTA_FLC for the others, and the
// ring frame (last picture back to the first) at the end. speed_ms is the frame time. A frame
// equal to the one before is a frame without chunks. Empty result for a size outside 1 to
// 65535, no frames or more than 65535, or a frame of the wrong size.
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
// byte count, stored as that glyph's bytes per row and height (at most 31 x 255 = 7905 bytes).
// Bits past a glyph's width are cleared. Fails (empty result, message in *error) for other
// than 96 glyphs, or a glyph larger than 248 x 255 or with the wrong number of bytes.
Bytes encode_gxf(const std::vector<Glyph>& glyphs, std::string* error);
