// ".gxf" font writer: two cell factors, 96 widths, 96 heights, then 96 cells of cell size
// bytes each, every glyph's rows top row first at the start of its cell.
#include <cstdint>
#include <string>

#include "gfx/font_layout.h"
#include "tools/encoders/encoders.h"
#include "tools/encoders/put_le.h"

namespace {

constexpr size_t GLYPHS = FONT_GLYPH_COUNT;
constexpr int32_t MAX_WIDTH = 248;
constexpr int32_t MAX_HEIGHT = 255;

}  // namespace

Bytes encode_gxf(const std::vector<Glyph>& glyphs, std::string* error) {
    if (glyphs.size() != GLYPHS) {
        if (error) *error = "a font needs exactly 96 glyphs (characters 32 to 127)";
        return Bytes();
    }
    // The cell is the largest glyph's byte count, stored as that glyph's bytes per row and
    // height (both fit a byte); a cell size of 0 would mark a free font, so at least 1 x 1.
    int32_t f1 = 1, f2 = 1;
    for (size_t j = 0; j < GLYPHS; ++j) {
        const Glyph& g = glyphs[j];
        if (g.width < 0 || g.width > MAX_WIDTH || g.height < 0 || g.height > MAX_HEIGHT) {
            if (error) *error = "glyph " + std::to_string(32 + j) + " is larger than 248 x 255";
            return Bytes();
        }
        int32_t bytes = (g.width + 7) / 8 * g.height;
        if (g.bits.size() != size_t(bytes)) {
            if (error)
                *error = "glyph " + std::to_string(32 + j) + " has the wrong number of bytes";
            return Bytes();
        }
        if (bytes > f1 * f2) {
            f1 = (g.width + 7) / 8;
            f2 = g.height;
        }
    }
    size_t cell = size_t(f1) * size_t(f2);

    Bytes out;
    put8(&out, uint32_t(f1));
    put8(&out, uint32_t(f2));
    for (const Glyph& g : glyphs) put8(&out, uint32_t(g.width));
    for (const Glyph& g : glyphs) put8(&out, uint32_t(g.height));
    for (const Glyph& g : glyphs) {
        size_t at = out.size();
        out.insert(out.end(), g.bits.begin(), g.bits.end());
        out.resize(out.size() + cell - g.bits.size(), 0);
        // Bits past the glyph's width would still be drawn: clear them.
        int32_t row_bytes = (g.width + 7) / 8;
        if (g.width % 8 == 0) continue;
        uint8_t keep = uint8_t(0xFF00 >> (g.width % 8));
        for (int32_t y = 0; y < g.height; ++y)
            out[at + size_t(y * row_bytes + row_bytes - 1)] &= keep;
    }
    return out;
}
