// The layout of PCX pictures, shared by the decoder, the writer and the tools.
//
// A 128-byte header, then the run-length coded scan lines (each planes x bytes-per-line bytes,
// the planes of a line one after the other), then for version 5 optionally a 769-byte tail: a
// mark byte and 256 RGB triples. All fields are little-endian.
#pragma once

#include <cstdint>

constexpr int32_t PCX_HEADER_SIZE = 128;
constexpr int32_t PCX_TAIL_SIZE = 769;
constexpr uint8_t PCX_TAIL_MARK = 12;
constexpr uint8_t PCX_MANUFACTURER = 10;
// The version whose pictures may carry the 256-colour tail.
constexpr uint8_t PCX_VERSION_TAIL = 5;

// Header fields: offsets.
constexpr int32_t PCX_MANUFACTURER_AT = 0;     // 8 bits: PCX_MANUFACTURER
constexpr int32_t PCX_VERSION_AT = 1;          // 8 bits
constexpr int32_t PCX_ENCODING_AT = 2;         // 8 bits: 1, run-length (not read)
constexpr int32_t PCX_BITS_AT = 3;             // 8 bits: bits per pixel of one plane
constexpr int32_t PCX_XMIN_AT = 4;             // 16 bits
constexpr int32_t PCX_YMIN_AT = 6;             // 16 bits
constexpr int32_t PCX_XMAX_AT = 8;             // 16 bits: width = xmax - xmin + 1
constexpr int32_t PCX_YMAX_AT = 10;            // 16 bits: height = ymax - ymin + 1
constexpr int32_t PCX_HRES_AT = 12;            // 16 bits: resolution (not read)
constexpr int32_t PCX_VRES_AT = 14;            // 16 bits
constexpr int32_t PCX_COLOURS16_AT = 16;       // 16 RGB triples
constexpr int32_t PCX_PLANES_AT = 65;          // 8 bits
constexpr int32_t PCX_BYTES_PER_LINE_AT = 66;  // 16 bits: bytes of one plane of one line
constexpr int32_t PCX_PALETTE_INFO_AT = 68;    // 16 bits: 1 colour (not read)

// Run-length coding: a byte of PCX_RUN_FLAG or more is a run of (byte & PCX_MAX_RUN) copies of
// the byte after it; any other byte stands for itself.
constexpr uint8_t PCX_RUN_FLAG = 0xC0;
constexpr int32_t PCX_MAX_RUN = 63;
