// The two bitmap fonts, rendered from the free font with FreeType's monochrome hinting.
//
// Every glyph of a font has the same height, from the tallest ink above the baseline down to
// the deepest descender, so that all glyphs share one bottom row (as the text output draws
// them) and a text's vertical centring does not depend on which characters it holds (the
// marquee centres each character on its own).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "tools/assetgen/assetgen.h"

namespace {

// One rendered character: ink rows and columns as 0/1, where its ink sits against the
// baseline, and the width it takes in text.
struct Rendered {
    int32_t ink_w = 0, ink_h = 0;
    int32_t left = 0;  // first ink column within the glyph
    int32_t top = 0;   // ink rows above the baseline (bitmap_top)
    int32_t width = 0;
    std::vector<uint8_t> ink;
};

bool render_char(FT_Face face, int32_t c, Rendered* out) {
    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
        return false;
    FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    out->ink_w = int32_t(b.width);
    out->ink_h = int32_t(b.rows);
    out->left = std::max(0, int32_t(g->bitmap_left));
    out->top = g->bitmap_top;
    out->ink.assign(size_t(out->ink_w) * out->ink_h, 0);
    for (int32_t y = 0; y < out->ink_h; y++)
        for (int32_t x = 0; x < out->ink_w; x++)
            out->ink[size_t(y) * out->ink_w + x] =
                (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1;
    // The hinted advance keeps a bearing on both sides; one of them is enough at this size,
    // so the letters stand one column apart.
    int32_t advance = int32_t(g->advance.x >> 6);
    out->width = std::max(advance - 1, out->left + out->ink_w);
    return true;
}

// Packs a 0/1 picture of w x h into a glyph (top row first, bit 7 leftmost).
Glyph pack(const std::vector<uint8_t>& pix, int32_t w, int32_t h) {
    Glyph g;
    g.width = w;
    g.height = h;
    int32_t row_bytes = (w + 7) / 8;
    g.bits.assign(size_t(row_bytes) * h, 0);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            if (pix[size_t(y) * w + x])
                g.bits[size_t(y) * row_bytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    return g;
}

// Renders the characters 32 to 126 (127 is the escape code and stays empty) on a common grid
// of asc rows above and desc rows below the baseline; space gets space_width.
bool render_grid(FontFace face_id, int32_t pixels, int32_t space_width,
                 std::vector<Rendered>* chars, int32_t* asc, int32_t* desc, std::string* error) {
    FT_Face face = static_cast<FT_Face>(font_ft_face(face_id));
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels))) {
        *error = "the font cannot be set to its size";
        return false;
    }
    chars->assign(96, Rendered());
    *asc = 0;
    *desc = 0;
    for (int32_t c = 32; c < 127; c++) {
        Rendered& r = (*chars)[size_t(c - 32)];
        if (!render_char(face, c, &r)) {
            *error = "the font has no glyph for a character";
            return false;
        }
        if (c == ' ') {
            r.ink_w = 0;
            r.ink_h = 0;
            r.ink.clear();
            r.width = space_width;
            continue;
        }
        *asc = std::max(*asc, r.top);
        *desc = std::max(*desc, r.ink_h - r.top);
    }
    return true;
}

}  // namespace

// marfont: DejaVu Sans Bold at 12 pixels, 13 rows (10 above the baseline, 3 below): the caps
// stand 9 rows tall, so a line centred on row 7 of the 16-row menu bar spans rows 2 to 14.
// The space is 3 columns wide: with it, "MUSIC  ON  OFF" and "SOUND  ON  OFF" centred on
// their menu items put each ON and OFF inside its highlight.
bool build_marfont(Bytes* out, std::string* error) {
    std::vector<Rendered> chars;
    int32_t asc = 0, desc = 0;
    if (!render_grid(FACE_SANS_BOLD, 12, 3, &chars, &asc, &desc, error)) return false;
    int32_t h = asc + desc;
    std::vector<Glyph> glyphs(96);
    for (int32_t j = 0; j < 95; j++) {
        const Rendered& r = chars[size_t(j)];
        std::vector<uint8_t> pix(size_t(r.width) * h, 0);
        for (int32_t y = 0; y < r.ink_h; y++) {
            int32_t row = asc - r.top + y;
            if (row < 0 || row >= h) continue;
            for (int32_t x = 0; x < r.ink_w; x++)
                if (r.ink[size_t(y) * r.ink_w + x]) pix[size_t(row) * r.width + r.left + x] = 1;
        }
        glyphs[size_t(j)] = pack(pix, r.width, h);
    }
    *out = encode_gxf(glyphs, error);
    return !out->empty();
}

// dotfont: DejaVu Sans Bold at 10 pixels on a grid of the 7 capital rows, each grid cell a
// round 5-pixel dot on a 6-pixel pitch: 42 rows, which the marquee's centring on row 25
// places at rows 5 to 46 of its 50-row strip. The comma is lifted onto the grid; descenders
// of letters no message uses are cut.
bool build_dotfont(Bytes* out, std::string* error) {
    const int32_t pitch = 6;
    static const uint8_t dot[5][5] = {{0, 1, 1, 1, 0},
                                      {1, 1, 1, 1, 1},
                                      {1, 1, 1, 1, 1},
                                      {1, 1, 1, 1, 1},
                                      {0, 1, 1, 1, 0}};
    std::vector<Rendered> chars;
    int32_t asc = 0, desc = 0;
    if (!render_grid(FACE_SANS_BOLD, 10, 3, &chars, &asc, &desc, error)) return false;
    const int32_t rows = 7;
    int32_t h = rows * pitch;
    std::vector<Glyph> glyphs(96);
    for (int32_t j = 0; j < 95; j++) {
        const Rendered& r = chars[size_t(j)];
        char c = char(32 + j);
        int32_t lift = (c == ',' || c == ';') ? std::max(0, r.ink_h - r.top) : 0;
        int32_t w = r.width * pitch;
        std::vector<uint8_t> pix(size_t(w) * h, 0);
        for (int32_t y = 0; y < r.ink_h; y++) {
            int32_t row = rows - r.top + y - lift;
            if (row < 0 || row >= rows) continue;
            for (int32_t x = 0; x < r.ink_w; x++) {
                if (!r.ink[size_t(y) * r.ink_w + x]) continue;
                int32_t px = (r.left + x) * pitch, py = row * pitch;
                for (int32_t dy = 0; dy < 5; dy++)
                    for (int32_t dx = 0; dx < 5; dx++)
                        if (dot[dy][dx]) pix[size_t(py + dy) * w + px + dx] = 1;
            }
        }
        glyphs[size_t(j)] = pack(pix, w, h);
    }
    *out = encode_gxf(glyphs, error);
    return !out->empty();
}
