// Internals of Pixmotor's image part (archive.cpp, fit.cpp, pcx.cpp, flic.cpp), beyond those it
// shares with gfx/ in gfx/px_internal.h. Not part of the public interface.
#pragma once

#include <cstdint>

#include "gfx/px_internal.h"

// Archive search shared by px_lib_find and px_show_pcx: 0 with the member's record in
// px_current_member and the file at its first byte, PX_ERR_IO or PX_ERR_NOT_FOUND.
struct DirectoryRecord {
    uint8_t name[12];
    uint32_t offset;
    uint32_t size;
    uint8_t kind;
};
extern DirectoryRecord px_current_member;
int32_t px_lib_locate(const char* name, int32_t library);

// Each module's share of px_image_reset.
void px_pcx_reset();
void px_flic_reset();

// Fits a picture's palette of 256 triples into count entries from start, merging its closest
// colours, and remaps the active 8-bit buffer to match (fit.cpp). Returns 0.
int32_t px_fit_palette(int32_t start, int32_t count, uint8_t* palette);
// The same with the active buffer's pixels already counted: totals[v] pixels hold v.
int32_t px_fit_counted_palette(int32_t start, int32_t count, uint8_t* palette,
                               const uint32_t totals[256]);
// Fits the animation palette into entries 10-245 (with PX_FLIC_NO_FIT in flags: takes its
// entries 10-245 as they are), rebuilding the colour map every 8-bit pixel passes through.
// Writes the 236 resulting triples to survivors (708 bytes).
void px_flic_fit_palette(int32_t flags, uint8_t* survivors);

// Pixel loops shared by the picture and animation code (SSE2 on x86-64, a portable path
// elsewhere or with PX_PORTABLE defined, the same results on both).
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(PX_PORTABLE)
#include <emmintrin.h>
#define PX_SSE2 1
#else
#define PX_SSE2 0
#endif
// A few loops also have an AVX2 form, taken when the processor has it (GCC and clang).
#if PX_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PX_AVX2 1
#else
#define PX_AVX2 0
#endif
// And an AVX-512 form (with BW and VBMI) where the processor has it. (The Windows build makes
// every vector move unaligned, as its stack is only 16-byte aligned.)
#define PX_AVX512 PX_AVX2
// Whether the AVX2 forms may be taken: the processor has them and px_allow_avx2 has not
// forbidden them.
bool px_avx2_allowed();
// Whether the AVX-512 forms may be taken: the processor has them and px_allow_avx512 and
// px_allow_avx2 have not forbidden them.
bool px_avx512_allowed();
// counts[v] = the number of bytes of pixels[0..size) that hold v (not saturated).
void px_count_indexes(const uint8_t* pixels, int64_t size, uint32_t counts[256]);
// dst[k] = map[src[k]] for k < n; dst may be src.
void px_remap_bytes(uint8_t* dst, const uint8_t* src, int64_t n, const uint8_t map[256]);
// A palette of 256 triples split into its components.
struct PxComponents {
    int32_t r[256], g[256], b[256];
    int16_t rg[512];  // (r, g) of each colour, side by side
    int16_t b0[512];  // (b, 0) of each colour
};
void px_palette_components(const uint8_t* palette, PxComponents* c);
// out[j] = squared distance from colour i to colour j, or'ed with dead[j] (0, or 0x7FFFFFFF
// for a colour out of use), for j from i + 1 to 255; 0x7FFFFFFF for j up to i.
void px_distance_row(const PxComponents& c, int32_t i, const int32_t dead[256], int32_t out[256]);
// Colour i's smallest distance to a later colour in use (0x7FFFFFFF when there is none), the
// first and the last later colour at it (-1 when none), and how many lie at it.
struct PxRowMinimum {
    int32_t distance, first, last, ties;
};
PxRowMinimum px_row_minimum(const PxComponents& c, int32_t i, const int32_t dead[256]);
// Only that smallest distance (the cheaper pass, where the colours at it are not needed yet).
int32_t px_row_distance(const PxComponents& c, int32_t i, const int32_t dead[256]);

// ---- Test hooks: read-only views for the tests, the fuzzers and the benchmarks; the library
// itself does not call them.

// The pixels per value that the last picture shown counted while it was decoded (256
// entries), or null when it was not counted so.
const uint32_t* px_pcx_counts();
// Allows or forbids the AVX2 forms of the pixel loops (allowed at start, and taken only where
// the processor has AVX2), so that the SSE2 forms can be checked on any processor; returns
// the setting before. Forbidding them forbids the AVX-512 forms too.
bool px_allow_avx2(bool allowed);
// The same for the AVX-512 forms alone, so that the AVX2 forms can be checked where the
// processor has both.
bool px_allow_avx512(bool allowed);
// The map that 8-bit animation pixels pass through (256 entries).
const uint8_t* px_flic_color_map();
