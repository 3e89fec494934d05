// PCX writers: run-length encoded scan lines, each line encoded on its own (no run crosses a
// line or a plane), with bytes per line rounded up to an even count as the format asks.
#include <algorithm>
#include <cstdint>

#include "image/pcx_layout.h"
#include "platform/byte_order.h"
#include "tools/encoders/encoders.h"
#include "tools/encoders/put_le.h"

namespace {

constexpr uint8_t RUN_FLAG = PCX_RUN_FLAG;
constexpr size_t MAX_RUN = PCX_MAX_RUN;

bool image_valid(const IndexedImage& image, int32_t xmin, int32_t ymin) {
    if (image.width <= 0 || image.height <= 0) return false;
    if (xmin < 0 || ymin < 0) return false;
    // xmax and ymax are 16-bit fields.
    if (int64_t(xmin) + image.width - 1 > 0xFFFF || int64_t(ymin) + image.height - 1 > 0xFFFF)
        return false;
    return image.pixels.size() == size_t(image.width) * size_t(image.height);
}

// The 128-byte header; the 16-colour palette field takes the first 16 triples.
void put_header(Bytes* out, const IndexedImage& image, int32_t xmin, int32_t ymin, uint8_t version,
                uint8_t bits, uint8_t planes, uint32_t bytes_per_line) {
    uint8_t h[PCX_HEADER_SIZE] = {};
    h[PCX_MANUFACTURER_AT] = PCX_MANUFACTURER;
    h[PCX_VERSION_AT] = version;
    h[PCX_ENCODING_AT] = 1;
    h[PCX_BITS_AT] = bits;
    put16le(h + PCX_XMIN_AT, uint32_t(xmin));
    put16le(h + PCX_YMIN_AT, uint32_t(ymin));
    put16le(h + PCX_XMAX_AT, uint32_t(xmin + image.width - 1));
    put16le(h + PCX_YMAX_AT, uint32_t(ymin + image.height - 1));
    put16le(h + PCX_HRES_AT, 72);
    put16le(h + PCX_VRES_AT, 72);
    std::copy(image.palette, image.palette + 48, h + PCX_COLOURS16_AT);
    h[PCX_PLANES_AT] = planes;
    put16le(h + PCX_BYTES_PER_LINE_AT, bytes_per_line);
    put16le(h + PCX_PALETTE_INFO_AT, 1);
    out->insert(out->end(), h, h + PCX_HEADER_SIZE);
}

void put_rle(Bytes* out, const uint8_t* line, size_t n) {
    size_t i = 0;
    while (i < n) {
        uint8_t v = line[i];
        size_t run = 1;
        while (i + run < n && run < MAX_RUN && line[i + run] == v) ++run;
        // A lone byte below 0xC0 is its own code; anything else needs a run code.
        if (run == 1 && v < RUN_FLAG) {
            put8(out, v);
        } else {
            put8(out, RUN_FLAG | uint32_t(run));
            put8(out, v);
        }
        i += run;
    }
}

}  // namespace

Bytes encode_pcx8(const IndexedImage& image, int32_t xmin, int32_t ymin) {
    if (!image_valid(image, xmin, ymin)) return Bytes();
    uint32_t bpl = uint32_t(image.width + 1) & ~1u;
    Bytes out;
    put_header(&out, image, xmin, ymin, 5, 8, 1, bpl);
    Bytes line(bpl, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = &image.pixels[size_t(y) * size_t(image.width)];
        std::copy(row, row + image.width, line.begin());
        put_rle(&out, line.data(), bpl);
    }
    put8(&out, PCX_TAIL_MARK);
    out.insert(out.end(), image.palette, image.palette + 768);
    return out;
}

Bytes encode_pcx16_planar(const IndexedImage& image, int32_t xmin, int32_t ymin) {
    if (!image_valid(image, xmin, ymin)) return Bytes();
    for (uint8_t p : image.pixels) {
        if (p > 15) return Bytes();
    }
    uint32_t bpl = (uint32_t(image.width + 7) / 8 + 1) & ~1u;
    Bytes out;
    put_header(&out, image, xmin, ymin, 2, 1, 4, bpl);
    Bytes plane(bpl);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = &image.pixels[size_t(y) * size_t(image.width)];
        // Plane k holds bit k of every pixel, most significant bit leftmost.
        for (int k = 0; k < 4; ++k) {
            std::fill(plane.begin(), plane.end(), 0);
            for (int32_t x = 0; x < image.width; ++x) {
                if (row[x] & (1 << k)) plane[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            }
            put_rle(&out, plane.data(), bpl);
        }
    }
    return out;
}
