// FLI/FLC animations: frames of chunks played into the active buffer from the file (through
// the transfer buffer) or from a copy of the whole file installed as the transfer buffer.
// Every pixel of an 8-bit buffer passes through colour_map, which palette chunks rebuild by
// fitting the animation's colours into entries 10 to 245.
#include <cstring>
#include <initializer_list>

#include "image/flic_layout.h"
#include "image/flic_wide.h"
#include "image/image_internal.h"
#include "platform/byte_order.h"

// The AVX-512 path of the 8-bit delta chunks, taken where the processor has it (checked once,
// at run time). The Windows build makes every aligned vector move unaligned, since its stack
// is not aligned for the vectors this path spills.
#if PX_SSE2 && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define PX_WIDE 1
#define PX_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")))
#else
#define PX_WIDE 0
#endif

namespace {

constexpr int32_t FREE_COLOURS = 236;

struct FlicState {
    uint8_t flic_palette[768];  // the animation's colours, 8 bits a component
    uint8_t colour_map[256];    // 8-bit pixel value -> palette entry written
    // Two pixels through the colour map in one look-up: pair_map[w] is the word of the two
    // mapped bytes of the word w, as both lie in memory. Made from the map in pair_map_from
    // (again only when a fit brings another map, so a looped animation does not remake it).
    uint16_t pair_map[65536];
    uint8_t pair_map_from[256];
    uint32_t hicolour_table[256];  // 16-bit: 5-6-5 words; 24-bit: 0xRRGGBB, written b, g, r
    bool map_is_identity;          // colour_map[v] == v for every v: lines are copied as they are
    // The longest stretch lo..hi of values that colour_map moves by one same amount (fitting
    // usually leaves most of the animation's colours where they are): bytes inside it are
    // mapped sixteen or eight at a time by one addition.
    uint8_t stretch_lo, stretch_hi, stretch_add;
    alignas(16) uint8_t stretch_bytes[3][16];  // lo, hi - lo and the amount, sixteen times each
    // The last fit: the palette it was made from, its map and its survivors. An animation
    // played again (the game loops them) brings the same palette, and the same fit follows.
    bool have_fit;
    uint8_t fit_palette[768];
    uint8_t fit_map[256];
    uint8_t fit_survivors[3 * FREE_COLOURS];
};

FlicState flic = {};

#if PX_WIDE
bool processor_has_wide() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("bmi2");
}
const bool HAS_WIDE = processor_has_wide();
#else
constexpr bool HAS_WIDE = false;
#endif
bool use_wide = HAS_WIDE;

// Where one call plays to: the active buffer's rows and columns that lie inside the
// animation's rectangle at its origin (writes outside it could only come from damaged data).
struct Target {
    int64_t x0, y0;       // the animation's top-left corner
    int64_t left, right;  // columns written: left <= x < right
    int64_t top, bottom;  // rows written: top <= y < bottom
    int32_t bytes_per_pixel;
};

// The data of one call: the memory copy from `offset`, or the file read a transfer buffer at a
// time. Reads stop at `limit` (the end of the chunk or frame being read), so a chunk handler
// never sees its neighbours' bytes.
struct Cursor {
    uint8_t* data;     // memory copy from offset, or the transfer buffer
    uint32_t at, end;  // unread bytes data[at..end)
    uint64_t pos;      // bytes taken since the call began
    uint64_t limit;    // no byte at or past this position is taken
    PlatFile file;     // 0 for memory playback
    bool ended;        // the file has no more bytes
};

// Why reading stopped.
enum Stop { STOP_NONE, STOP_ENDED, STOP_OVERRUN };

bool refill(Cursor* c) {
    if (!c->file || c->ended) return false;
    uint32_t got = 0;
    if (!plat_file_read(c->file, c->data, uint32_t(px_transfer_size), &got) || got == 0) {
        c->ended = true;
        return false;
    }
    c->at = 0;
    c->end = got;
    return true;
}

// Makes at least one byte available below the limit.
inline bool ready(Cursor* c) {
    if (c->pos >= c->limit) return false;
    return c->at < c->end || refill(c);
}

inline bool get8(Cursor* c, uint32_t* v) {
    if (!ready(c)) return false;
    *v = c->data[c->at++];
    ++c->pos;
    return true;
}

inline bool get16(Cursor* c, uint32_t* v) {
    if (c->at + 2 <= c->end && c->pos + 2 <= c->limit) {
        *v = uint32_t(c->data[c->at]) | uint32_t(c->data[c->at + 1]) << 8;
        c->at += 2;
        c->pos += 2;
        return true;
    }
    uint32_t lo = 0, hi = 0;
    if (!get8(c, &lo) || !get8(c, &hi)) return false;
    *v = lo | hi << 8;
    return true;
}

inline bool get32(Cursor* c, uint32_t* v) {
    uint32_t lo = 0, hi = 0;
    if (!get16(c, &lo) || !get16(c, &hi)) return false;
    *v = lo | hi << 16;
    return true;
}

// Copies n bytes to dst (dst may be null to pass over them).
bool take(Cursor* c, uint8_t* dst, uint64_t n) {
    while (n > 0) {
        if (!ready(c)) return false;
        uint64_t piece = c->end - c->at;
        if (piece > n) piece = n;
        if (piece > c->limit - c->pos) piece = c->limit - c->pos;
        if (dst) {
            std::memcpy(dst, c->data + c->at, size_t(piece));
            dst += piece;
        }
        c->at += uint32_t(piece);
        c->pos += piece;
        n -= piece;
    }
    return true;
}

// Tells an exhausted source from a handler that wanted more than its chunk holds.
Stop why(const Cursor* c) { return c->pos >= c->limit ? STOP_OVERRUN : STOP_ENDED; }

#if defined(__GNUC__)
#define PX_INLINE inline __attribute__((always_inline))
// The packet loops keep their read position in a register only as functions of their own.
#define PX_NOINLINE __attribute__((noinline))
#else
#define PX_INLINE inline
#define PX_NOINLINE
#endif

// Copies n bytes, sizeof(T) <= n <= 2 sizeof(T), as two possibly overlapping words: the first
// and the last sizeof(T) bytes.
template <typename T>
inline void copy_ends(uint8_t* dst, const uint8_t* src, int64_t n) {
    T a, b;
    std::memcpy(&a, src, sizeof(T));
    std::memcpy(&b, src + n - int64_t(sizeof(T)), sizeof(T));
    std::memcpy(dst, &a, sizeof(T));
    std::memcpy(dst + n - int64_t(sizeof(T)), &b, sizeof(T));
}

// Copies exactly n bytes (no call for the short packets animations are made of).
inline void copy_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    if (n >= 16) {
#if PX_SSE2
        if (n <= 32) {
            copy_ends<__m128i>(dst, src, n);
            return;
        }
#endif
        std::memcpy(dst, src, size_t(n));
    } else if (n >= 8) {
        copy_ends<uint64_t>(dst, src, n);
    } else if (n >= 4) {
        copy_ends<uint32_t>(dst, src, n);
    } else if (n >= 2) {
        copy_ends<uint16_t>(dst, src, n);
    } else if (n == 1) {
        *dst = *src;
    }
}

// Two bytes through the colour map, as one word.
PX_INLINE void map_pair(uint8_t* dst, const uint8_t* src) {
    uint16_t w;
    std::memcpy(&w, src, 2);
    std::memcpy(dst, &flic.pair_map[w], 2);
}

// Maps n bytes, S <= n <= 2 S (S even), as the first and the last S bytes, each a fixed run
// of pair look-ups (dst is never src, so bytes mapped twice come out the same).
template <int32_t S>
PX_INLINE void map_ends(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int32_t k = 0; k < S; k += 2) map_pair(dst + k, src + k);
    for (int32_t k = 0; k < S; k += 2) map_pair(dst + n - S + k, src + n - S + k);
}

// Maps exactly n bytes, n < 16, with no loop whose length follows n: the short packets
// animations are made of would make such a loop's end a guess.
PX_INLINE void map_short(uint8_t* dst, const uint8_t* src, int64_t n, const uint8_t* map) {
    if (n >= 8) {
        map_ends<8>(dst, src, n);
    } else if (n >= 4) {
        map_ends<4>(dst, src, n);
    } else if (n >= 2) {
        map_ends<2>(dst, src, n);
    } else if (n == 1) {
        *dst = map[*src];
    }
}

// Fills exactly n bytes (n even) with the byte pair p0 p1 repeated.
inline void fill_pairs(uint8_t* dst, uint8_t p0, uint8_t p1, int64_t n) {
    uint64_t w = (uint64_t(p1) << 8 | p0) * 0x0001000100010001ull;
    if (n >= 8) {
        // Every store starts at an even offset, so the pairs stay in step.
        for (int64_t k = 0; k + 8 < n; k += 8) std::memcpy(dst + k, &w, 8);
        std::memcpy(dst + n - 8, &w, 8);
    } else if (n >= 4) {
        std::memcpy(dst, &w, 4);
        std::memcpy(dst + n - 4, &w, 4);
    } else if (n == 2) {
        std::memcpy(dst, &w, 2);
    }
}

// How pixel values become buffer bytes: copied (8 bits, identity map), through the colour
// map (8 bits), or as ready-made 16-bit or 24-bit values.
enum WriteMode { WRITE_COPY, WRITE_MAP, WRITE_16, WRITE_24 };

WriteMode write_mode(int32_t bytes_per_pixel) {
    if (bytes_per_pixel == 2) return WRITE_16;
    if (bytes_per_pixel == 3) return WRITE_24;
    return flic.map_is_identity ? WRITE_COPY : WRITE_MAP;
}

// Writes n pixel values to dst (n pixels of the target's depth); inlined into the packet
// loops, where most packets are a few pixels.
template <WriteMode mode>
PX_INLINE void write_as(uint8_t* dst, const uint8_t* src, int64_t n) {
    if (mode == WRITE_COPY) {
        copy_bytes(dst, src, n);
    } else if (mode == WRITE_MAP) {
        const uint8_t* map = flic.colour_map;
        if (n < 16) {
            map_short(dst, src, n, map);
            return;
        }
#if PX_SSE2
        // Blocks of sixteen whose bytes all lie in the map's stretch take one addition; any
        // other block is looked up in two fixed runs of eight. The last block ends at the
        // packet's end, overlapping the one before it (dst is never src here, so bytes mapped
        // twice come out the same).
        const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(flic.stretch_bytes[0]));
        const __m128i range =
            _mm_load_si128(reinterpret_cast<const __m128i*>(flic.stretch_bytes[1]));
        const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(flic.stretch_bytes[2]));
        const __m128i zero = _mm_setzero_si128();
        for (int64_t i = 0; i < n; i += 16) {
            if (i + 16 > n) i = n - 16;
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            __m128i outside = _mm_subs_epu8(_mm_sub_epi8(v, lo), range);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, zero)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(v, add));
            } else {
                map_ends<8>(dst + i, src + i, 16);
            }
        }
#else
        px_remap_bytes(dst, src, n, map);
#endif
    } else if (mode == WRITE_16) {
        for (int64_t i = 0; i < n; ++i) {
            uint32_t v = flic.hicolour_table[src[i]];
            dst[2 * i] = uint8_t(v);
            dst[2 * i + 1] = uint8_t(v >> 8);
        }
    } else {
        for (int64_t i = 0; i < n; ++i) {
            uint32_t v = flic.hicolour_table[src[i]];
            dst[3 * i] = uint8_t(v);
            dst[3 * i + 1] = uint8_t(v >> 8);
            dst[3 * i + 2] = uint8_t(v >> 16);
        }
    }
}

#if PX_WIDE
void map_wide(uint8_t* dst, const uint8_t* src, int64_t n);
#endif

void write_pixels(uint8_t* dst, const uint8_t* src, int64_t n, int32_t bytes_per_pixel) {
    switch (write_mode(bytes_per_pixel)) {
    case WRITE_COPY: write_as<WRITE_COPY>(dst, src, n); break;
    case WRITE_MAP:
#if PX_WIDE
        if (use_wide) {
            map_wide(dst, src, n);
            break;
        }
#endif
        write_as<WRITE_MAP>(dst, src, n);
        break;
    case WRITE_16: write_as<WRITE_16>(dst, src, n); break;
    case WRITE_24: write_as<WRITE_24>(dst, src, n); break;
    }
}

// The first byte of row y (which must lie inside the target) at column 0.
inline uint8_t* row_start(int64_t y) {
    return px_active.pixels + (px_active.max_row - y) * int64_t(px_active.row_bytes);
}

// Writes n pixel values of row y from column x on, inside the target only.
void put_pixels(const Target& t, int64_t x, int64_t y, const uint8_t* src, int64_t n) {
    if (y < t.top || y >= t.bottom) return;
    if (x < t.left) {
        n -= t.left - x;
        src += t.left - x;
        x = t.left;
    }
    if (x + n > t.right) n = t.right - x;
    if (n <= 0) return;
    write_pixels(row_start(y) + x * t.bytes_per_pixel, src, n, t.bytes_per_pixel);
}

void set_identity_map() {
    for (int32_t i = 0; i < 256; ++i) flic.colour_map[i] = uint8_t(i);
    flic.map_is_identity = true;
}

void find_stretch() {
    int32_t best_lo = 0, best_len = 1;
    for (int32_t lo = 0; lo < 256;) {
        int32_t hi = lo;
        while (hi + 1 < 256 &&
               uint8_t(flic.colour_map[hi + 1] - (hi + 1)) == uint8_t(flic.colour_map[lo] - lo))
            ++hi;
        if (hi - lo + 1 > best_len) best_lo = lo, best_len = hi - lo + 1;
        lo = hi + 1;
    }
    flic.stretch_lo = uint8_t(best_lo);
    flic.stretch_hi = uint8_t(best_lo + best_len - 1);
    flic.stretch_add = uint8_t(flic.colour_map[best_lo] - best_lo);
    std::memset(flic.stretch_bytes[0], flic.stretch_lo, 16);
    std::memset(flic.stretch_bytes[1], uint8_t(flic.stretch_hi - flic.stretch_lo), 16);
    std::memset(flic.stretch_bytes[2], flic.stretch_add, 16);
}

// Makes the pair map again where the colour map has changed since it was made.
void update_pair_map() {
    if (std::memcmp(flic.pair_map_from, flic.colour_map, 256) == 0) return;
    std::memcpy(flic.pair_map_from, flic.colour_map, 256);
    for (int32_t b = 0; b < 256; ++b) {
        for (int32_t a = 0; a < 256; ++a) {
            uint8_t in[2] = {uint8_t(a), uint8_t(b)};
            uint8_t out[2] = {flic.colour_map[a], flic.colour_map[b]};
            uint16_t w, v;
            std::memcpy(&w, in, 2);
            std::memcpy(&v, out, 2);
            flic.pair_map[w] = v;
        }
    }
}

uint32_t scale64(uint32_t v) { return (v % 64) * 255 / 63; }

// FLIC_COLOR_256 and FLIC_COLOR_64.
bool palette_chunk(Cursor* c, const Target& t, bool six_bit, int32_t flags) {
    if (flags & PX_FLIC_KEEP_PALETTE) {
        set_identity_map();
        return true;
    }
    uint32_t packets = 0;
    if (!get16(c, &packets)) return false;
    uint32_t index = 0;
    for (uint32_t p = 0; p < packets; ++p) {
        uint32_t skip = 0, count = 0;
        if (!get8(c, &skip) || !get8(c, &count)) return false;
        if (count == 0) count = 256;
        index = (index + skip) & 255;
        // A packet that runs past entry 255 wraps round to entry 0, like the running index.
        for (uint32_t k = 0; k < count; ++k, index = (index + 1) & 255) {
            uint8_t rgb[3];
            if (!take(c, rgb, 3)) return false;
            uint32_t r = rgb[0], g = rgb[1], b = rgb[2];
            if (t.bytes_per_pixel == 2) {
                // 6-bit components are taken modulo 64 at every depth, so none spills over.
                flic.hicolour_table[index] =
                    six_bit ? (r % 64 >> 1) << 11 | (g % 64) << 5 | (b % 64 >> 1)
                            : (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
                continue;
            }
            if (six_bit) r = scale64(r), g = scale64(g), b = scale64(b);
            if (t.bytes_per_pixel == 3) {
                flic.hicolour_table[index] = r << 16 | g << 8 | b;
            } else {
                flic.flic_palette[3 * index] = uint8_t(r);
                flic.flic_palette[3 * index + 1] = uint8_t(g);
                flic.flic_palette[3 * index + 2] = uint8_t(b);
            }
        }
    }
    if (t.bytes_per_pixel == 1) {
        uint8_t survivors[3 * FREE_COLOURS];
        px_flic_fit_palette(flags, survivors);
        px_set_palette_entries(10, FREE_COLOURS, survivors);
    }
    return true;
}

bool byte_run(Cursor* c, const Target& t, int32_t width, int32_t height) {
    uint8_t* line = px_line_buffer;
    for (int32_t row = 0; row < height; ++row) {
        uint32_t ignored = 0;
        if (!get8(c, &ignored)) return false;
        int32_t x = 0;
        while (x < width) {
            uint32_t b = 0;
            if (!get8(c, &b)) return false;
            int32_t count = int8_t(b);
            if (count > 0) {
                uint32_t v = 0;
                if (!get8(c, &v)) return false;
                // A run past the row's end is cut there; rows never run into each other.
                int32_t n = count < width - x ? count : width - x;
                std::memset(line + x, int(v), size_t(n));
                x += n;
            } else if (count < 0) {
                int32_t n = -count < width - x ? -count : width - x;
                if (!take(c, line + x, uint64_t(n))) return false;
                if (!take(c, nullptr, uint64_t(-count - n))) return false;
                x += n;
            }
        }
        put_pixels(t, t.x0, t.y0 + row, line, width);
    }
    return true;
}

bool fli_copy(Cursor* c, const Target& t, int32_t width, int32_t height) {
    for (int32_t row = 0; row < height; ++row) {
        if (!take(c, px_line_buffer, uint64_t(width))) return false;
        put_pixels(t, t.x0, t.y0 + row, px_line_buffer, width);
    }
    return true;
}

// FLIC_BLACK reads no data, so its rows are walked only where the target has them: a six-byte
// chunk of a 65535-row animation must not cost 65535 rows of work.
void black(const Target& t, int32_t width, int32_t height) {
    std::memset(px_line_buffer, 0, size_t(width));
    int64_t first = t.top - t.y0 > 0 ? t.top - t.y0 : 0;
    int64_t end = t.bottom - t.y0 < height ? t.bottom - t.y0 : height;
    for (int64_t row = first; row < end; ++row)
        put_pixels(t, t.x0, t.y0 + row, px_line_buffer, width);
}

bool delta_fli(Cursor* c, const Target& t) {
    uint32_t skip_rows = 0, rows = 0;
    if (!get16(c, &skip_rows) || !get16(c, &rows)) return false;
    int64_t y = t.y0 + skip_rows;
    for (uint32_t r = 0; r < rows; ++r, ++y) {
        uint32_t packets = 0;
        if (!get8(c, &packets)) return false;
        int64_t x = t.x0;
        for (uint32_t p = 0; p < packets; ++p) {
            uint32_t skip = 0, b = 0;
            if (!get8(c, &skip) || !get8(c, &b)) return false;
            x += skip;
            int32_t count = int8_t(b);
            int32_t n = count < 0 ? -count : count;
            if (count > 0) {
                if (!take(c, px_line_buffer, uint64_t(n))) return false;
            } else if (count < 0) {
                uint32_t v = 0;
                if (!get8(c, &v)) return false;
                std::memset(px_line_buffer, int(v), size_t(n));
            }
            put_pixels(t, x, y, px_line_buffer, n);
            x += n;
        }
    }
    return true;
}

bool delta_flc(Cursor* c, const Target& t, int32_t width) {
    uint32_t rows = 0;
    if (!get16(c, &rows)) return false;
    int64_t y = t.y0;
    for (uint32_t r = 0; r < rows; ++r, ++y) {
        uint32_t word = 0;
        // Row skips and the last-pixel word come before the packet count; the chunk's end
        // bounds how many there can be.
        while (true) {
            if (!get16(c, &word)) return false;
            if ((word & 0xC000) == 0xC000) {
                y += 0x10000 - int64_t(word);
            } else if (word & 0x8000) {
                uint8_t last = uint8_t(word);
                put_pixels(t, t.x0 + width - 1, y, &last, 1);
            } else {
                break;
            }
        }
        int64_t x = t.x0;
        for (uint32_t p = 0; p < word; ++p) {
            uint32_t skip = 0, b = 0;
            if (!get8(c, &skip) || !get8(c, &b)) return false;
            x += skip;
            int32_t count = int8_t(b);
            int32_t n = 2 * (count < 0 ? -count : count);
            if (count > 0) {
                if (!take(c, px_line_buffer, uint64_t(n))) return false;
            } else if (count < 0) {
                uint8_t pair[2];
                if (!take(c, pair, 2)) return false;
                for (int32_t k = 0; k < n; k += 2) {
                    px_line_buffer[k] = pair[0];
                    px_line_buffer[k + 1] = pair[1];
                }
            }
            put_pixels(t, x, y, px_line_buffer, n);
            x += n;
        }
    }
    return true;
}

// The drawing chunks again, for a chunk whose bytes all stand in memory from p to e: packets
// are written straight from the chunk into the buffer, a row's visibility is settled once for
// all its packets, and each packet is checked against the chunk's end before it is used. They
// draw exactly what the handlers above draw, and fail (false) where those would overrun.

// Maps a literal packet of 8 <= n <= 16 pixels whose values all lie in the colour map's
// stretch by one addition: false (nothing written) for any other packet. One 16-byte look at
// it, which the chunk's end must allow. (Shorter packets cost less through the pair map than
// the look.)
inline bool map_short_in_stretch(uint8_t* dst, const uint8_t* p, const uint8_t* e, int64_t n) {
#if PX_SSE2
    if (n < 8 || n > 16 || e - p < 16) return false;
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(flic.stretch_bytes[0]));
    const __m128i range = _mm_load_si128(reinterpret_cast<const __m128i*>(flic.stretch_bytes[1]));
    const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(flic.stretch_bytes[2]));
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i outside = _mm_subs_epu8(_mm_sub_epi8(v, lo), range);
    int32_t inside = _mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128()));
    if (((inside | (0xFFFF << n)) & 0xFFFF) != 0xFFFF) return false;
    // The first eight and the last eight (mapped again from where they start).
    __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_add_epi8(v, add));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + n - 8), _mm_add_epi8(last, add));
    return true;
#else
    (void)dst, (void)p, (void)e, (void)n;
    return false;
#endif
}

// One word of a literal DELTA_FLC packet, copied or through the colour map.
template <WriteMode mode>
PX_INLINE void put_word(uint8_t* dst, const uint8_t* src) {
    if (mode == WRITE_MAP) {
        map_pair(dst, src);
    } else {
        std::memcpy(dst, src, 2);
    }
}

// Writes a literal DELTA_FLC packet of n = 2, 4, 6 or 8 pixels without a branch on its length
// (which follows no pattern the processor could guess): four word stores at 0, min(2, n - 2),
// max(n - 4, 0) and n - 2 cover exactly its n bytes.
template <WriteMode mode>
PX_INLINE void put_short_words(uint8_t* dst, const uint8_t* src, int64_t n) {
    int64_t d = n - 4;
    int64_t second = 2 + (d & (d >> 63)), third = d & ~(d >> 63), last = n - 2;
    put_word<mode>(dst, src);
    put_word<mode>(dst + second, src + second);
    put_word<mode>(dst + third, src + third);
    put_word<mode>(dst + last, src + last);
}

template <WriteMode mode>
PX_NOINLINE const uint8_t* delta_flc_span(const uint8_t* p, const uint8_t* e, const Target& t,
                                          int32_t width) {
    if (e - p < 2) return nullptr;
    uint32_t rows = get16le(p);
    p += 2;
    const int32_t bpp = mode == WRITE_16 ? 2 : mode == WRITE_24 ? 3 : 1;
    int64_t y = t.y0;
    for (uint32_t r = 0; r < rows; ++r, ++y) {
        uint32_t word = 0;
        while (true) {
            if (e - p < 2) return nullptr;
            word = get16le(p);
            p += 2;
            if ((word & 0xC000) == 0xC000) {
                y += 0x10000 - int64_t(word);
            } else if (word & 0x8000) {
                uint8_t last = uint8_t(word);
                put_pixels(t, t.x0 + width - 1, y, &last, 1);
            } else {
                break;
            }
        }
        bool visible = y >= t.top && y < t.bottom;
        uint8_t* row = visible ? row_start(y) : nullptr;
        int64_t x = t.x0;
        for (uint32_t k = 0; k < word; ++k) {
            if (e - p < 2) return nullptr;
            x += p[0];
            int32_t count = int8_t(p[1]);
            p += 2;
            if (count >= 0) {
                int64_t n = 2 * int64_t(count);
                if (e - p < n) return nullptr;
                if (visible) {
                    if ((mode == WRITE_COPY || mode == WRITE_MAP) && n > 0 && n <= 8 &&
                        x >= t.left && x + n <= t.right) {
                        put_short_words<mode>(row + x, p, n);
                    } else if (x >= t.left && x + n <= t.right) {
                        if (mode != WRITE_MAP || !map_short_in_stretch(row + x, p, e, n))
                            write_as<mode>(row + x * bpp, p, n);
                    } else {
                        put_pixels(t, x, y, p, n);
                    }
                }
                p += n;
                x += n;
                continue;
            }
            int64_t n = -2 * int64_t(count);
            if (e - p < 2) return nullptr;
            if (visible) {
                if (mode == WRITE_COPY && x >= t.left && x + n <= t.right) {
                    fill_pairs(row + x, p[0], p[1], n);
                } else if (mode == WRITE_MAP && x >= t.left && x + n <= t.right) {
                    uint8_t pair[2];
                    map_pair(pair, p);
                    fill_pairs(row + x, pair[0], pair[1], n);
                } else {
                    for (int64_t i = 0; i < n; i += 2) {
                        px_line_buffer[i] = p[0];
                        px_line_buffer[i + 1] = p[1];
                    }
                    put_pixels(t, x, y, px_line_buffer, n);
                }
            }
            p += 2;
            x += n;
        }
    }
    return p;
}

// Writes a literal DELTA_FLI packet of n = 1 to 15 pixels, copied or through the colour map,
// in three classes of length (1 to 3, 4 to 8, 9 to 15) with a fixed run of stores each: fewer
// branches on a length that follows no pattern than a byte copy's five.
template <WriteMode mode>
PX_INLINE void put_short_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    if (n > 8) {
        if (mode == WRITE_MAP) {
            map_ends<8>(dst, src, n);
        } else {
            copy_ends<uint64_t>(dst, src, n);
        }
    } else if (n >= 4) {
        if (mode == WRITE_MAP) {
            map_ends<4>(dst, src, n);
        } else {
            copy_ends<uint32_t>(dst, src, n);
        }
    } else {
        // Bytes 0, n / 2 and n - 1 cover n = 1, 2 or 3.
        for (int64_t at : {int64_t(0), n >> 1, n - 1})
            dst[at] = mode == WRITE_MAP ? flic.colour_map[src[at]] : src[at];
    }
}

template <WriteMode mode>
PX_NOINLINE const uint8_t* delta_fli_span(const uint8_t* p, const uint8_t* e, const Target& t) {
    if (e - p < 4) return nullptr;
    int64_t y = t.y0 + get16le(p);
    uint32_t rows = get16le(p + 2);
    p += 4;
    const int32_t bpp = mode == WRITE_16 ? 2 : mode == WRITE_24 ? 3 : 1;
    for (uint32_t r = 0; r < rows; ++r, ++y) {
        if (e - p < 1) return nullptr;
        uint32_t packets = *p++;
        bool visible = y >= t.top && y < t.bottom;
        uint8_t* row = visible ? row_start(y) : nullptr;
        int64_t x = t.x0;
        for (uint32_t k = 0; k < packets; ++k) {
            if (e - p < 2) return nullptr;
            x += p[0];
            int32_t count = int8_t(p[1]);
            p += 2;
            if (count >= 0) {
                if (e - p < count) return nullptr;
                if (visible) {
                    if ((mode == WRITE_COPY || mode == WRITE_MAP) && count > 0 && count < 16 &&
                        x >= t.left && x + count <= t.right) {
                        put_short_bytes<mode>(row + x, p, count);
                    } else if (x >= t.left && x + count <= t.right) {
                        write_as<mode>(row + x * bpp, p, count);
                    } else {
                        put_pixels(t, x, y, p, count);
                    }
                }
                p += count;
                x += count;
                continue;
            }
            int64_t n = -int64_t(count);
            if (e - p < 1) return nullptr;
            if (visible) {
                if (mode == WRITE_COPY && x >= t.left && x + n <= t.right) {
                    std::memset(row + x, *p, size_t(n));
                } else if (mode == WRITE_MAP && x >= t.left && x + n <= t.right) {
                    std::memset(row + x, flic.colour_map[*p], size_t(n));
                } else {
                    std::memset(px_line_buffer, *p, size_t(n));
                    put_pixels(t, x, y, px_line_buffer, n);
                }
            }
            ++p;
            x += n;
        }
    }
    return p;
}

#if PX_WIDE
// The delta chunks again on AVX-512 (with BMI2, and VBMI for the colour map), for 8-bit
// buffers: a packet of up to 64 pixels is one masked load of exactly its data bytes and one
// masked store of exactly its pixels, a run packet the same load broadcast, with no branch on
// the packet's kind or length; through the colour map, 64 pixels are looked up at once by two
// 128-entry byte permutes. Packets are checked against the chunk's end and the target's
// columns as above, and the bytes drawn are the same.

// map[v] for each byte v of the vector; the map in four vectors of 64 entries.
PX_WIDE_TARGET inline __m512i map64(__m512i v, const __m512i table[4]) {
    __m512i low = _mm512_permutex2var_epi8(table[0], v, table[1]);
    __m512i high = _mm512_permutex2var_epi8(table[2], v, table[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

// Writes n pixels to dst: the taken data bytes of src as they are (literal), or the first
// `unit` bytes of src repeated (a run of byte pairs or single bytes); through the map if mapped.
// Most packets are at most 32 pixels, which take 32-byte loads and stores; away from the
// chunk's end (e) the load is a plain one, waiting for nothing but the address, which takes
// some of the chunk's next bytes too, unused.
template <bool mapped, int32_t unit>
PX_WIDE_TARGET inline void put_packet(uint8_t* dst, const uint8_t* src, const uint8_t* e, int64_t n,
                                      int64_t taken, bool literal, const __m512i table[4]) {
    if (n <= 32) {
        __m256i v = e - src >= 32 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src))
                                  : _mm256_maskz_loadu_epi8(_bzhi_u32(~0u, uint32_t(taken)), src);
        // A run's first pair or byte everywhere: a permute by zero indexes, in one step with
        // the choice of the kind.
        v = unit == 2 ? _mm256_mask_permutexvar_epi16(v, __mmask16(literal) - 1,
                                                      _mm256_setzero_si256(), v)
                      : _mm256_mask_permutexvar_epi8(v, __mmask32(literal) - 1,
                                                     _mm256_setzero_si256(), v);
        if (mapped) {
            __m512i w = map64(_mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), v, 0), table);
            v = _mm512_maskz_extracti64x4_epi64(0xFF, w, 0);
        }
        _mm256_mask_storeu_epi8(dst, _bzhi_u32(~0u, uint32_t(n)), v);
        return;
    }
    __m512i v = e - src >= 64 ? _mm512_loadu_si512(src)
                              : _mm512_maskz_loadu_epi8(_bzhi_u64(~0ull, uint32_t(taken)), src);
    __m512i run = unit == 2
                      ? _mm512_permutexvar_epi16(_mm512_setzero_si512(), v)
                      : _mm512_maskz_permutexvar_epi8(~__mmask64(0), _mm512_setzero_si512(), v);
    v = _mm512_mask_mov_epi8(run, __mmask64(0) - __mmask64(literal), v);
    if (mapped) v = map64(v, table);
    if (n <= 64) {
        _mm512_mask_storeu_epi8(dst, _bzhi_u64(~0ull, uint32_t(n)), v);
        return;
    }
    // Longer packets (up to 254 pixels): 64 at a time, the last piece masked.
    int64_t i = 0;
    for (; i + 64 < n; i += 64) {
        if (literal) {
            v = _mm512_loadu_si512(src + i);
            if (mapped) v = map64(v, table);
        }
        _mm512_storeu_si512(dst + i, v);
    }
    if (literal) {
        v = _mm512_maskz_loadu_epi8(_bzhi_u64(~0ull, uint32_t(n - i)), src + i);
        if (mapped) v = map64(v, table);
    }
    _mm512_mask_storeu_epi8(dst + i, _bzhi_u64(~0ull, uint32_t(n - i)), v);
}

PX_WIDE_TARGET inline void load_map(__m512i table[4]) {
    for (int32_t k = 0; k < 4; ++k) table[k] = _mm512_loadu_si512(flic.colour_map + 64 * k);
}

// Whole lines (BYTE_RUN and COPY chunks, clipped packets) through the colour map.
PX_WIDE_TARGET void map_wide(uint8_t* dst, const uint8_t* src, int64_t n) {
    __m512i table[4];
    load_map(table);
    int64_t i = 0;
    for (; i + 64 <= n; i += 64)
        _mm512_storeu_si512(dst + i, map64(_mm512_loadu_si512(src + i), table));
    __mmask64 rest = _bzhi_u64(~0ull, uint32_t(n - i));
    _mm512_mask_storeu_epi8(dst + i, rest, map64(_mm512_maskz_loadu_epi8(rest, src + i), table));
}

// A packet outside the target's columns (damaged data), through the line buffer.
void put_clipped(const Target& t, int64_t x, int64_t y, const uint8_t* src, int64_t n, bool literal,
                 int32_t unit) {
    if (!literal) {
        for (int64_t i = 0; i < n; i += unit) std::memcpy(px_line_buffer + i, src, size_t(unit));
        src = px_line_buffer;
    }
    put_pixels(t, x, y, src, n);
}

// One delta packet of a visible row, through the line buffer where it lies outside the
// target's columns.
template <bool mapped, int32_t unit, bool literal>
PX_WIDE_TARGET PX_INLINE void draw_packet(const Target& t, uint8_t* row, int64_t x, int64_t y,
                                          const uint8_t* src, const uint8_t* e, int64_t n,
                                          int64_t taken, const __m512i table[4]) {
    if (x >= t.left && x + n <= t.right) {
        put_packet<mapped, unit>(row + x, src, e, n, taken, literal, table);
    } else {
        put_clipped(t, x, y, src, n, literal, unit);
    }
}

// Where a visible DELTA_FLC row's walk through the colour map stands: its next packet, the
// column it starts from (before its skip) and the packets left.
struct RowWalk {
    const uint8_t* p;
    int64_t x;
    uint32_t packets;
};

// Walks a visible DELTA_FLC row through the colour map with no call in the loop, so that the
// map stays in registers. Stops before a packet outside the target's columns (damaged data),
// and leaves it and the rest to the caller: returns 1 then, 0 once every packet is drawn, and
// -1 where the chunk ends first.
PX_WIDE_TARGET PX_NOINLINE int32_t mapped_flc_row(RowWalk* w, const uint8_t* e, uint8_t* row,
                                                  const Target& t, const __m512i* map) {
    __m512i table[4] = {map[0], map[1], map[2], map[3]};
    const uint8_t* p = w->p;
    int64_t x = w->x;
    for (uint32_t k = w->packets; k > 0; --k) {
        if (e - p < 2) return -1;
        int64_t at = x + p[0];
        int64_t count = p[1];
        const uint8_t* src = p + 2;
        // A branch on the packet's kind, which the processor guesses ahead: where the kinds
        // follow a pattern (most animations) the next packet's place is known sooner than
        // bit operations on the count would tell it.
        bool literal = count < 128;
        int64_t n = literal ? 2 * count : 2 * (256 - count);
        int64_t taken = literal ? n : 2;
        if (e - src < taken) return -1;
        if (at < t.left || at + n > t.right) {
            *w = RowWalk{p, x, k};
            return 1;
        }
        // (The next packet's place as in delta_flc_wide.)
        if (literal) {
            p = src + 2 * count;
            put_packet<true, 2>(row + at, src, e, n, taken, true, table);
        } else {
            p = src + 2;
            put_packet<true, 2>(row + at, src, e, n, taken, false, table);
        }
        x = at + n;
    }
    *w = RowWalk{p, x, 0};
    return 0;
}

// Starts on a 64-byte boundary: how fast its packet loop runs follows where the loop lies in
// the code (by up to 15 % on animations of many short packets), and a fixed start keeps it from
// moving with the code around it.
template <bool mapped>
__attribute__((aligned(64))) PX_WIDE_TARGET PX_NOINLINE const uint8_t* delta_flc_wide(
    const uint8_t* p, const uint8_t* e, const Target& t, int32_t width) {
    if (e - p < 2) return nullptr;
    uint32_t rows = get16le(p);
    p += 2;
    __m512i table[4] = {};
    if (mapped) load_map(table);
    int64_t y = t.y0;
    for (uint32_t r = 0; r < rows; ++r, ++y) {
        uint32_t word = 0;
        while (true) {
            if (e - p < 2) return nullptr;
            word = get16le(p);
            p += 2;
            if ((word & 0xC000) == 0xC000) {
                y += 0x10000 - int64_t(word);
            } else if (word & 0x8000) {
                uint8_t last = uint8_t(word);
                put_pixels(t, t.x0 + width - 1, y, &last, 1);
            } else {
                break;
            }
        }
        bool visible = y >= t.top && y < t.bottom;
        uint8_t* row = visible ? row_start(y) : nullptr;
        int64_t x = t.x0;
        uint32_t k = 0;
        if (mapped && visible) {
            RowWalk w = {p, x, word};
            int32_t status = mapped_flc_row(&w, e, row, t, table);
            if (status < 0) return nullptr;
            // Done, or stopped at a packet outside the target's columns: the loop below draws
            // the rest.
            p = w.p;
            x = w.x;
            k = word - w.packets;
        }
        for (; k < word; ++k) {
            if (e - p < 2) return nullptr;
            x += p[0];
            int64_t count = p[1];
            const uint8_t* src = p + 2;
            if (!mapped) {
                // Copied packets cost so little that a branch on their kind, which the
                // processor guesses ahead, beats waiting for the kind to be known.
                bool literal = count < 128;
                int64_t n = literal ? 2 * count : 2 * (256 - count);
                int64_t taken = literal ? n : 2;
                if (e - src < taken) return nullptr;
                // The next packet's place, written apart for each kind: a run's is four bytes
                // on whatever its count says, so it need not wait for the count to be read.
                if (literal) {
                    p = src + 2 * count;
                    if (visible) {
                        draw_packet<mapped, 2, true>(t, row, x, y, src, e, n, taken, table);
                    }
                } else {
                    p = src + 2;
                    if (visible) {
                        draw_packet<mapped, 2, false>(t, row, x, y, src, e, n, taken, table);
                    }
                }
                x += n;
                continue;
            }
            // Mapped packets cost more, so their kind is worked out without a branch, and no
            // wrong guess undoes their work (bit operations: compilers make a branch of a
            // choice between two values).
            int64_t run = -(count >> 7);  // 0 for a literal packet, -1 for a run
            int64_t taken = (2 * count & ~run) | (2 & run);
            int64_t n = 2 * ((count & ~run) | ((256 - count) & run));
            if (e - src < taken) return nullptr;
            p = src + taken;
            if (visible) {
                if (x >= t.left && x + n <= t.right) {
                    put_packet<mapped, 2>(row + x, src, e, n, taken, run == 0, table);
                } else {
                    put_clipped(t, x, y, src, n, run == 0, 2);
                }
            }
            x += n;
        }
    }
    return p;
}

// The packet loop is written out again here for bytes rather than shared with
// delta_flc_wide's: one template for both, and a helper for the line words, measured 50 % and
// 7 % slower on animations of many short packets (GCC 12 then inlines less of the packet
// writers).
template <bool mapped>
PX_WIDE_TARGET PX_NOINLINE const uint8_t* delta_fli_wide(const uint8_t* p, const uint8_t* e,
                                                         const Target& t) {
    if (e - p < 4) return nullptr;
    int64_t y = t.y0 + get16le(p);
    uint32_t rows = get16le(p + 2);
    p += 4;
    __m512i table[4] = {};
    if (mapped) load_map(table);
    for (uint32_t r = 0; r < rows; ++r, ++y) {
        if (e - p < 1) return nullptr;
        uint32_t packets = *p++;
        bool visible = y >= t.top && y < t.bottom;
        uint8_t* row = visible ? row_start(y) : nullptr;
        int64_t x = t.x0;
        for (uint32_t k = 0; k < packets; ++k) {
            if (e - p < 2) return nullptr;
            x += p[0];
            int64_t count = p[1];
            const uint8_t* src = p + 2;
            if (!mapped) {
                // (As in delta_flc_wide.)
                bool literal = count < 128;
                int64_t n = literal ? count : 256 - count;
                int64_t taken = literal ? n : 1;
                if (e - src < taken) return nullptr;
                if (literal) {
                    p = src + count;
                    if (visible) {
                        draw_packet<mapped, 1, true>(t, row, x, y, src, e, n, taken, table);
                    }
                } else {
                    p = src + 1;
                    if (visible) {
                        draw_packet<mapped, 1, false>(t, row, x, y, src, e, n, taken, table);
                    }
                }
                x += n;
                continue;
            }
            int64_t run = -(count >> 7);  // 0 for a literal packet, -1 for a run
            int64_t taken = (count & ~run) | (1 & run);
            int64_t n = (count & ~run) | ((256 - count) & run);
            if (e - src < taken) return nullptr;
            p = src + taken;
            if (visible) {
                if (x >= t.left && x + n <= t.right) {
                    put_packet<mapped, 1>(row + x, src, e, n, taken, run == 0, table);
                } else {
                    put_clipped(t, x, y, src, n, run == 0, 1);
                }
            }
            x += n;
        }
    }
    return p;
}
#endif

bool byte_run_span(const uint8_t*& p, const uint8_t* e, const Target& t, int32_t width,
                   int32_t height) {
    uint8_t* line = px_line_buffer;
    for (int32_t row = 0; row < height; ++row) {
        if (e - p < 1) return false;
        ++p;
        int32_t x = 0;
        while (x < width) {
            if (e - p < 1) return false;
            int32_t count = int8_t(*p++);
            if (count > 0) {
                if (e - p < 1) return false;
                int32_t n = count < width - x ? count : width - x;
                std::memset(line + x, *p++, size_t(n));
                x += n;
            } else if (count < 0) {
                if (e - p < -count) return false;
                int32_t n = -count < width - x ? -count : width - x;
                copy_bytes(line + x, p, n);
                p += -count;
                x += n;
            }
        }
        put_pixels(t, t.x0, t.y0 + row, line, width);
    }
    return true;
}

bool fli_copy_span(const uint8_t*& p, const uint8_t* e, const Target& t, int32_t width,
                   int32_t height) {
    for (int32_t row = 0; row < height; ++row) {
        if (e - p < width) return false;
        put_pixels(t, t.x0, t.y0 + row, p, width);
        p += width;
    }
    return true;
}

// Runs the in-memory form of a drawing chunk whose bytes are all in the cursor's buffer and
// moves the cursor past what it read. *handled is false for a chunk it leaves to run_chunk.
bool run_chunk_in_memory(Cursor* c, uint32_t type, const FlicContext* ctx, const Target& t,
                         bool* handled) {
    *handled = true;
    const uint8_t* start = c->data + c->at;
    const uint8_t* p = start;
    const uint8_t* e = start + (c->limit - c->pos);
    bool ok = true;
#if PX_WIDE
    if (use_wide && t.bytes_per_pixel == 1 && (type == FLIC_DELTA_FLC || type == FLIC_DELTA_FLI)) {
        bool mapped = !flic.map_is_identity;
        if (type == FLIC_DELTA_FLC) {
            p = mapped ? delta_flc_wide<true>(p, e, t, ctx->width)
                       : delta_flc_wide<false>(p, e, t, ctx->width);
        } else {
            p = mapped ? delta_fli_wide<true>(p, e, t) : delta_fli_wide<false>(p, e, t);
        }
        if (!p) return false;
        c->at += uint32_t(p - start);
        c->pos += uint64_t(p - start);
        return true;
    }
#endif
    switch (type) {
    case FLIC_DELTA_FLC:
        switch (write_mode(t.bytes_per_pixel)) {
        case WRITE_COPY: p = delta_flc_span<WRITE_COPY>(p, e, t, ctx->width); break;
        case WRITE_MAP: p = delta_flc_span<WRITE_MAP>(p, e, t, ctx->width); break;
        case WRITE_16: p = delta_flc_span<WRITE_16>(p, e, t, ctx->width); break;
        case WRITE_24: p = delta_flc_span<WRITE_24>(p, e, t, ctx->width); break;
        }
        if (!p) return false;
        break;
    case FLIC_DELTA_FLI:
        switch (write_mode(t.bytes_per_pixel)) {
        case WRITE_COPY: p = delta_fli_span<WRITE_COPY>(p, e, t); break;
        case WRITE_MAP: p = delta_fli_span<WRITE_MAP>(p, e, t); break;
        case WRITE_16: p = delta_fli_span<WRITE_16>(p, e, t); break;
        case WRITE_24: p = delta_fli_span<WRITE_24>(p, e, t); break;
        }
        if (!p) return false;
        break;
    case FLIC_BYTE_RUN: ok = byte_run_span(p, e, t, ctx->width, ctx->height); break;
    case FLIC_COPY: ok = fli_copy_span(p, e, t, ctx->width, ctx->height); break;
    default: *handled = false; return true;
    }
    c->at += uint32_t(p - start);
    c->pos += uint64_t(p - start);
    return ok;
}

// Runs one chunk's handler; unknown types (PSTAMP and the rest) read nothing.
bool run_chunk(Cursor* c, const Target& t, uint32_t type, const FlicContext* ctx, int32_t flags) {
    switch (type) {
    case FLIC_COLOR_256: return palette_chunk(c, t, false, flags);
    case FLIC_COLOR_64: return palette_chunk(c, t, true, flags);
    case FLIC_BYTE_RUN: return byte_run(c, t, ctx->width, ctx->height);
    case FLIC_COPY: return fli_copy(c, t, ctx->width, ctx->height);
    case FLIC_BLACK: black(t, ctx->width, ctx->height); return true;
    case FLIC_DELTA_FLI: return delta_fli(c, t);
    case FLIC_DELTA_FLC: return delta_flc(c, t, ctx->width);
    default: return true;
    }
}

// Waits until the tick count has moved on by `ticks`, counting in 16 bits, sleeping to each
// tick boundary in between instead of spinning.
void wait_ticks(uint32_t ticks) {
    uint32_t start = plat_get_ticks();
    // A program asked to close does not finish its wait.
    while (!plat_close_requested()) {
        uint32_t now = plat_get_ticks();
        if (uint16_t(now - start) >= ticks) return;
        plat_sleep_until_us(plat_tick_time_us(now + 1));
    }
}

// Plays one frame (or passes over a prefix chunk). Returns STOP_NONE when it was complete;
// *counted says whether it was a frame.
Stop play_frame(Cursor* c, const Target& t, const FlicContext* ctx, int32_t flags, bool* counted) {
    *counted = false;
    c->limit = UINT64_MAX;
    uint64_t frame_start = c->pos;
    uint32_t size = 0, type = 0;
    if (!get32(c, &size) || !get16(c, &type)) return STOP_ENDED;
    if (type == FLIC_PREFIX_TYPE) {
        if (size < FLIC_CHUNK_HEADER_SIZE) return STOP_ENDED;
        return take(c, nullptr, size - FLIC_CHUNK_HEADER_SIZE) ? STOP_NONE : STOP_ENDED;
    }
    if (type != FLIC_FRAME_TYPE || size < FLIC_FRAME_HEADER_SIZE) return STOP_ENDED;
    uint64_t frame_end = frame_start + size;
    uint32_t chunks = 0;
    if (!get16(c, &chunks) || !take(c, nullptr, 8)) return STOP_ENDED;
    for (uint32_t k = 0; k < chunks; ++k) {
        // Chunks that add up to more than their frame are damaged like an overrun chunk.
        c->limit = frame_end;
        uint64_t chunk_start = c->pos;
        uint32_t chunk_size = 0, chunk_type = 0;
        if (!get32(c, &chunk_size) || !get16(c, &chunk_type)) return why(c);
        uint64_t chunk_end = chunk_start + chunk_size;
        if (chunk_size < FLIC_CHUNK_HEADER_SIZE || chunk_end > frame_end) return STOP_OVERRUN;
        c->limit = chunk_end;
        // A chunk wholly in the buffer (always so from memory) is decoded in place.
        bool handled = false;
        if (c->end - c->at >= chunk_end - c->pos) {
            if (!run_chunk_in_memory(c, chunk_type, ctx, t, &handled)) return STOP_OVERRUN;
        }
        if (!handled && !run_chunk(c, t, chunk_type, ctx, flags)) return why(c);
        if (!take(c, nullptr, chunk_end - c->pos)) return STOP_ENDED;
    }
    c->limit = frame_end;
    if (!take(c, nullptr, frame_end - c->pos)) return STOP_ENDED;
    *counted = true;
    return STOP_NONE;
}

}  // namespace

// Cleared in place: a fresh state made and copied would stand on the stack, which is small in
// some builds, for the pair map's 128 KB.
void px_flic_reset() { std::memset(&flic, 0, sizeof flic); }

bool px_flic_wide_path(bool on) {
    use_wide = on && HAS_WIDE;
    return HAS_WIDE;
}

const uint8_t* px_flic_color_map() { return flic.colour_map; }

void px_flic_fit_palette(int32_t flags, uint8_t* survivors) {
    uint8_t work[768];
    std::memcpy(work, flic.flic_palette, sizeof work);
    bool in_use[256];
    for (int32_t i = 0; i < 256; ++i) in_use[i] = true;
    set_identity_map();
    if (flags & PX_FLIC_NO_FIT) {
        std::memcpy(survivors, work + 30, 3 * FREE_COLOURS);
        return;
    }
    if (flic.have_fit && std::memcmp(flic.fit_palette, work, sizeof work) == 0) {
        std::memcpy(flic.colour_map, flic.fit_map, 256);
        flic.map_is_identity = false;
        find_stretch();
        update_pair_map();
        std::memcpy(survivors, flic.fit_survivors, 3 * FREE_COLOURS);
        return;
    }
    std::memcpy(flic.fit_palette, work, sizeof work);
    // Each colour's closest later colour in use (ties: the later one), kept up to date as
    // colours go, so a merge needs no new scan of all pairs. Taking the smallest of these
    // (ties: the later colour) picks the same pair as a scan of all pairs in order that lets
    // the last of equally close pairs win.
    PxComponents comp;
    px_palette_components(work, &comp);
    int32_t dead[256] = {};
    int32_t near_d[256];
    int32_t near_j[256];
    auto nearest = [&](int32_t i) {
        PxRowMinimum m = px_row_minimum(comp, i, dead);
        near_d[i] = m.distance;
        near_j[i] = m.last;
    };
    for (int32_t i = 0; i < 255; ++i) nearest(i);
    for (int32_t used = 256; used > FREE_COLOURS; --used) {
        int32_t best_i = -1;
        for (int32_t i = 0; i < 255; ++i) {
            if (in_use[i] && near_j[i] >= 0 && (best_i < 0 || near_d[i] <= near_d[best_i]))
                best_i = i;
        }
        int32_t best_j = near_j[best_i];
        // Merge colour best_i into best_j.
        for (int32_t k = 0; k < 256; ++k) {
            if (flic.colour_map[k] == best_i) flic.colour_map[k] = uint8_t(best_j);
        }
        in_use[best_i] = false;
        dead[best_i] = 0x7FFFFFFF;
        for (int32_t i = 0; i < best_i; ++i) {
            if (in_use[i] && near_j[i] == best_i) nearest(i);
        }
    }
    // Survivors are renumbered in ascending order; a merged colour then takes its survivor's
    // new number (the survivor always lies above it, so it is numbered in a pass of its own).
    uint8_t renumber[256] = {};
    int32_t n = 0;
    for (int32_t k = 0; k < 256; ++k) {
        if (!in_use[k]) continue;
        std::memmove(work + 3 * n, work + 3 * k, 3);
        renumber[k] = uint8_t(n++);
    }
    for (int32_t k = 0; k < 256; ++k)
        flic.colour_map[k] = uint8_t(renumber[flic.colour_map[k]] + 10);
    flic.map_is_identity = false;
    find_stretch();
    update_pair_map();
    std::memcpy(survivors, work, 3 * FREE_COLOURS);
    std::memcpy(flic.fit_map, flic.colour_map, 256);
    std::memcpy(flic.fit_survivors, survivors, 3 * FREE_COLOURS);
    flic.have_fit = true;
}

int32_t px_flic_open(const char* name, FlicContext* context) {
    if (!name || !context) return PX_ERR_CANNOT_OPEN;
    PlatFile file = plat_file_open(name);
    if (file == 0) return PX_ERR_CANNOT_OPEN;
    uint8_t* h = px_line_buffer;
    uint32_t got = 0;
    if (!plat_file_read(file, h, FLIC_HEADER_SIZE, &got) || got < FLIC_HEADER_SIZE) {
        plat_file_close(file);
        return PX_ERR_BAD_FLIC;
    }
    uint32_t magic = get16le(h + FLIC_MAGIC_AT);
    uint32_t speed16 = get16le(h + FLIC_SPEED_AT);
    uint32_t speed32 = get32le(h + FLIC_SPEED_AT);
    uint32_t ticks = 0;
    if (magic == FLI_MAGIC) {
        ticks = speed16 * 1429 / 5500;
    } else if (magic == FLC_MAGIC) {
        ticks = speed32 / 55;
        // 3,604,480 ms or more cannot be told in 16 bits: wait the longest it can.
        if (ticks > 0xFFFF) ticks = 0xFFFF;
    } else {
        plat_file_close(file);
        return PX_ERR_BAD_FLIC;
    }
    context->handle = uint16_t(file);
    context->offset = FLIC_HEADER_SIZE;
    context->frames = uint16_t(get16le(h + FLIC_FRAMES_AT));
    context->width = uint16_t(get16le(h + FLIC_WIDTH_AT));
    context->height = uint16_t(get16le(h + FLIC_HEIGHT_AT));
    context->ticks = uint16_t(ticks);
    context->from_memory = 0;
    return PX_OK;
}

int32_t px_flic_close(FlicContext* context) {
    // The handle is forgotten, so a second close cannot close a file opened since.
    if (!context || context->handle == 0) return PX_OK;
    plat_file_close(context->handle);
    context->handle = 0;
    return PX_OK;
}

int32_t px_flic_buffer(void* block, int32_t count) {
    // A count of 0 (or a block that cannot be one) brings back the library's own buffer.
    if (count > 0 && block) {
        px_transfer_buffer = static_cast<uint8_t*>(block);
        px_transfer_size = count;
    } else {
        px_transfer_buffer = px_own_transfer;
        px_transfer_size = PX_OWN_TRANSFER_SIZE;
    }
    return PX_OK;
}

int32_t px_flic_skip(FlicContext* context, int32_t count) {
    if (!context) return 0;
    if (count < 0) {
        context->offset = FLIC_HEADER_SIZE;
        if (!context->from_memory) plat_file_seek(context->handle, FLIC_HEADER_SIZE, 0);
        return 0;
    }
    int32_t passed = 0;
    for (; passed < count; ++passed) {
        uint8_t h[6];
        if (context->from_memory) {
            uint64_t at = context->offset;
            if (at + 6 > uint64_t(px_transfer_size)) break;
            std::memcpy(h, px_transfer_buffer + at, 6);
        } else {
            uint32_t got = 0;
            if (context->handle == 0 || !plat_file_read(context->handle, h, 6, &got) || got < 6)
                break;
        }
        uint32_t size = get32le(h);
        uint32_t type = get16le(h + 4);
        if (type != FLIC_FRAME_TYPE && type != FLIC_PREFIX_TYPE) break;
        // A size smaller than its own header would not move on: damaged.
        if (size < (type == FLIC_FRAME_TYPE ? FLIC_FRAME_HEADER_SIZE : FLIC_CHUNK_HEADER_SIZE))
            break;
        if (context->from_memory) {
            uint64_t next = uint64_t(context->offset) + size;
            context->offset = next > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(next);
        } else if (plat_file_seek(context->handle, int64_t(size) - 6, 1) < 0) {
            break;
        }
    }
    return passed;
}

int32_t px_flic_play(FlicContext* context, int32_t n, int32_t flags) {
    if (px_active.slot < 0 || n == 0 || !context) return 0;
    int32_t depth = px_active.depth;
    if (depth != 8 && depth != 16 && depth != 24) return 0;
    // One decoded line is staged in the line buffer.
    if (context->width > PX_LINE_BUFFER_SIZE) return 0;
    bool memory = (flags & PX_FLIC_FROM_MEMORY) != 0;
    context->from_memory = memory ? 1 : 0;

    Target t = {};
    t.x0 = (flags & PX_FLIC_AT_POSITION) ? px_position_x() : 0;
    t.y0 = (flags & PX_FLIC_AT_POSITION) ? px_position_y() : 0;
    t.left = t.x0 < 0 ? 0 : t.x0;
    t.right = t.x0 + context->width < px_active.width ? t.x0 + context->width : px_active.width;
    t.top = t.y0 < 0 ? 0 : t.y0;
    t.bottom =
        t.y0 + context->height < px_active.height ? t.y0 + context->height : px_active.height;
    t.bytes_per_pixel = depth / 8;

    Cursor c = {};
    if (memory) {
        // An offset at or past the block's end leaves nothing to play.
        if (context->offset >= uint32_t(px_transfer_size)) return 0;
        c.data = px_transfer_buffer + context->offset;
        c.end = uint32_t(px_transfer_size) - context->offset;
    } else {
        if (context->handle == 0) return 0;
        c.data = px_transfer_buffer;
        c.file = context->handle;
    }

    int32_t played = 0;
    Stop stop = STOP_NONE;
    while (n < 0 || played < n) {
        c.limit = UINT64_MAX;
        if (!ready(&c)) {
            stop = STOP_ENDED;
            break;
        }
        bool counted = false;
        stop = play_frame(&c, t, context, flags, &counted);
        if (stop != STOP_NONE) break;
        if (!(flags & PX_FLIC_NO_DELAY) && context->ticks) wait_ticks(context->ticks);
        if (counted) ++played;
    }
    if (stop == STOP_OVERRUN) return played > 0 ? played - 1 : 0;
    if (stop != STOP_NONE) return played;
    if (memory) {
        context->offset += uint32_t(c.pos);
    } else {
        // Give back what was read ahead, so the file stands at the next frame.
        plat_file_seek(c.file, -int64_t(c.end - c.at), 1);
    }
    return played;
}
