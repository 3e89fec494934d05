// The layout of a bitmap font (".gxf"), shared by the reader, the writer and the tools: two
// cell factors (their product is the bytes of one glyph cell), the 96 glyph widths, the 96
// heights, then the 96 cells of characters 32 to 127 in order, each glyph's rows top first,
// (width + 7) / 8 bytes a row, bit 7 the leftmost pixel.
#pragma once

#include <cstdint>

constexpr int32_t FONT_GLYPH_COUNT = 96;  // characters 32 to 127
constexpr int32_t FONT_WIDTHS_AT = 2;
constexpr int32_t FONT_HEIGHTS_AT = FONT_WIDTHS_AT + FONT_GLYPH_COUNT;
constexpr int32_t FONT_HEADER_SIZE = FONT_HEIGHTS_AT + FONT_GLYPH_COUNT;  // 194: the cells start here
