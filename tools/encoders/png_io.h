// A small PNG writer and reader on zlib, for the tools: 8-bit indexed pictures (the palette
// indexes kept) and 8-bit RGB. The reader takes its input as hostile and accepts only what the
// tools bring back into the game: 8-bit indexed, not interlaced, and for pictures that are to
// be mapped onto a palette also 8-bit grey, RGB and RGBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/encoders/encoders.h"

// The scan-line filter the writer applies to every row; PNG_FILTER_ADAPTIVE picks, row by
// row, the filter whose output has the smallest sum of absolute byte values.
enum PngFilter : int32_t {
    PNG_FILTER_NONE = 0,
    PNG_FILTER_SUB = 1,
    PNG_FILTER_UP = 2,
    PNG_FILTER_AVERAGE = 3,
    PNG_FILTER_PAETH = 4,
    PNG_FILTER_ADAPTIVE = 5,
};

// The reader's limits: each side at most this many pixels (the PCX bounds are 16-bit), and at
// most PNG_MAX_PIXELS pixels in all.
constexpr uint32_t PNG_MAX_SIDE = 65535;
constexpr uint64_t PNG_MAX_PIXELS = uint64_t(1) << 28;

// An indexed PNG (colour type 3, bit depth 8) of the image with the first palette_entries
// (1 to 256) triples of its palette as PLTE. Empty result for an empty image, sides above
// PNG_MAX_SIDE, a pixel count other than width x height, a palette_entries outside 1 to 256
// or a pixel that indexes past the palette.
Bytes encode_png_indexed(const IndexedImage& image, int32_t palette_entries = 256,
                         PngFilter filter = PNG_FILTER_NONE);
// An RGB PNG (colour type 2, bit depth 8) of width x height pixels, 3 bytes each, top row
// first. Empty result for an empty picture, sides above PNG_MAX_SIDE or the wrong byte count.
Bytes encode_png_rgb(int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                     PngFilter filter = PNG_FILTER_ADAPTIVE);

// Reads an 8-bit indexed PNG: pixels and palette into *image (palette entries past the PLTE
// chunk black), the PLTE entry count into *palette_entries. Checks the signature, every chunk
// length against the bytes left and every CRC, the IHDR fields and sizes, the PLTE length
// (a multiple of 3, at most 256 entries), the inflated size against the one the header
// implies, the row filters and that every pixel indexes into the palette; ancillary chunks
// are skipped, unknown critical ones refused. Returns false with the reason in *error;
// *image is then unchanged.
bool decode_png_indexed(const uint8_t* data, size_t size, IndexedImage* image,
                        int32_t* palette_entries, std::string* error);

// The header of a PNG file: the signature and the IHDR chunk that must come first (its CRC
// is checked by the decoders). False with the reason for anything else. Sizes can be checked
// against a caller's limits with this before any pixel is decoded.
struct PngHeader {
    uint32_t width, height;
    uint8_t bit_depth, colour_type;
};
bool read_png_header(const uint8_t* data, size_t size, PngHeader* header, std::string* error);

// A PNG picture of any kind the reader takes: indexed pictures as decode_png_indexed reads
// them (indexed true), 8-bit grey, RGB and RGBA ones as RGB, 3 bytes a pixel, top row first,
// with the alpha channel dropped (indexed false, image.pixels and palette unused).
struct PngPicture {
    bool indexed = false;
    IndexedImage image;
    int32_t palette_entries = 0;
    std::vector<uint8_t> rgb;
};
bool decode_png(const uint8_t* data, size_t size, PngPicture* picture, std::string* error);
