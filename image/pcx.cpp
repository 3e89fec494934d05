// PCX pictures: run-length decoded a scan line at a time through the transfer buffer into the
// active 8-bit buffer, then the palette step (16 header colours, or the 256-colour tail,
// fitted into entries 10 to 245 unless the caller says the art already lives there).
#include <cstring>
#include <utility>

#include "image/image_internal.h"
#include "image/pcx_layout.h"
#include "platform/byte_order.h"

namespace {

constexpr int32_t HEADER_SIZE = PCX_HEADER_SIZE;
constexpr int32_t TAIL_SIZE = PCX_TAIL_SIZE;
constexpr int32_t FLAG_IGNORED = 4;
// A run may overshoot the line by up to 62 bytes; those wait in the line buffer for the next
// line, so a line may use what is left.
constexpr int32_t MAX_LINE = PX_LINE_BUFFER_SIZE - 63;
// The run decoder stores 64 bytes at any position of a line.
static_assert(MAX_LINE - 1 + 64 <= PX_LINE_BUFFER_SIZE, "line buffer too small for the run stores");
// Decoder status for pcx_decode; px_show_pcx turns any failure into PX_ERR_NOT_PCX.
constexpr int32_t DECODE_FAILED = 2;

struct PcxState {
    uint32_t member_start;  // where the member being decoded starts in its file
    uint32_t member_size;   // its size (bounds its reads, finds the tail)
    // The pixels per value counted while decoding; the literal bytes of a block go to the
    // two halves in turn (summed at the end), so that increments of one value seldom wait
    // on each other.
    uint32_t counts[2 * 256];
    bool counted;  // whether counts belong to the picture decoded last
};

PcxState pcx = {};

// Bytes of the member, read a transfer buffer at a time but never past the member's end.
struct ByteSource {
    PlatFile file;
    uint8_t* data;       // the transfer buffer
    uint32_t at, end;    // unread bytes data[at..end)
    uint64_t remaining;  // member bytes not yet read from the file
    bool ended;          // a refill brought nothing: the data are exhausted
};

bool refill(ByteSource* s) {
    if (s->ended) return false;
    uint32_t want = uint32_t(px_transfer_size);
    if (want > s->remaining) want = uint32_t(s->remaining);
    uint32_t got = 0;
    if (want == 0 || !plat_file_read(s->file, s->data, want, &got) || got == 0) {
        s->ended = true;
        return false;
    }
    s->remaining -= got;
    s->at = 0;
    s->end = got;
    return true;
}

// Copies count bytes of the member to out; false if the member ends first.
bool read_bytes(ByteSource* s, uint8_t* out, uint32_t count) {
    while (count > 0) {
        if (s->at == s->end && !refill(s)) return false;
        uint32_t k = s->end - s->at < count ? s->end - s->at : count;
        std::memcpy(out, s->data + s->at, k);
        s->at += k;
        out += k;
        count -= k;
    }
    return true;
}

#if PX_SSE2
constexpr uint32_t STEP_BYTES = 16;
#else
constexpr uint32_t STEP_BYTES = 8;
#endif

// Copies STEP_BYTES bytes from from to to and returns how many of the first of them are data
// bytes (below the run flag); from[0] is one.
inline int32_t copy_data_bytes(uint8_t* to, const uint8_t* from) {
#if PX_SSE2
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
    const __m128i below = _mm_set1_epi8(char(PCX_RUN_FLAG - 1));
    uint32_t data = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, below), below)));
    return __builtin_ctz(~data);
#else
    uint64_t v;
    std::memcpy(&v, from, 8);
    std::memcpy(to, &v, 8);
    // Bit 7 of each byte of 0xC0 and up: its top two bits both set.
    uint64_t runs = v & (v << 1) & 0x8080808080808080ull;
    if (!runs) return 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_clzll(runs) / 8;
#else
    return __builtin_ctzll(runs) / 8;
#endif
#endif
}

#if PX_SSE2
// Sixteen copies of each byte value.
struct Splat {
    alignas(16) uint8_t bytes[256][16];
};

Splat make_splat() {
    Splat t = {};
    for (int32_t v = 0; v < 256; ++v) std::memset(t.bytes[v], v, 16);
    return t;
}

const Splat splat = make_splat();
#endif

// Stores count (0 to 63) bytes of v at to in whole 16-byte (8-byte) stores, one or four
// (one or more).
inline void store_run(uint8_t* to, uint8_t v, int32_t count) {
#if PX_SSE2
    // Most runs of a dithered picture are of one byte: the first store is made whatever the
    // count, without a test. The sixteen copies of v come from a table, in one load.
    __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(splat.bytes[v]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), x);
    if (count > 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), x);
    }
#else
    uint64_t w = v * 0x0101010101010101ull;
    std::memcpy(to, &w, 8);
    for (int32_t k = 8; k < count; k += 8) std::memcpy(to + k, &w, 8);
#endif
}

// Copies count (0 to 64) bytes from from to to in whole 16-byte (8-byte) stores, one or four
// (one or more).
inline void copy_bytes(uint8_t* to, const uint8_t* from, int32_t count) {
#if PX_SSE2
    auto copy16 = [to, from](int32_t k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
    };
    copy16(0);
    if (count > 16) {
        copy16(16);
        copy16(32);
        copy16(48);
    }
#else
    std::memcpy(to, from, 8);
    for (int32_t k = 8; k < count; k += 8) std::memcpy(to + k, from + k, 8);
#endif
}

// The block decoder reads 64 bytes of codes at once, plus the value of a run whose flag is the
// last of them, plus what the whole-store copies of literal bytes read past them (up to 64
// bytes from any of its bytes).
constexpr uint32_t BLOCK = 64;
constexpr uint32_t BLOCK_READ = 2 * BLOCK;

// Bit k set where p[k] is PCX_RUN_FLAG or more (its top two bits set).
inline uint64_t flag_bits(const uint8_t* p) {
    uint64_t bits;
#if PX_SSE2
    auto sixteen = [p](int32_t k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        return uint64_t(uint32_t(_mm_movemask_epi8(_mm_and_si128(v, _mm_add_epi8(v, v)))));
    };
    bits = sixteen(0) | sixteen(1) << 16 | sixteen(2) << 32 | sixteen(3) << 48;
#else
    bits = 0;
    for (int32_t k = 0; k < 8; ++k) {
        uint64_t v;
        std::memcpy(&v, p + 8 * k, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        v = __builtin_bswap64(v);
#endif
        // Bit 7 of each byte whose top two bits are set, gathered into the top byte in order.
        uint64_t top = v & (v << 1) & 0x8080808080808080ull;
        bits |= ((top >> 7) * 0x0102040810204080ull) >> 56 << (8 * k);
    }
#endif
    return bits;
}

// Of a block that starts with a code (not with a run's value), the bytes that are run values:
// each follows a flag byte that starts a run. In a stretch of flag bytes the first, third and
// so on start runs and the others are their values, so the stretches are told apart by whether
// they start on an even or an odd bit (adding a stretch's odd start to it carries out of it).
inline uint64_t value_bits(uint64_t flags) {
    const uint64_t even = 0x5555555555555555ull;
    uint64_t follows = flags << 1;
    uint64_t odd_starts = flags & ~even & ~follows;
    uint64_t even_stretches = odd_starts + flags;
    return (even ^ (even_stretches << 1)) & follows;
}

// The block decoder's steps: the 16-byte (8-byte) forms above, or on AVX2 two 32-byte loads
// or stores each and on AVX-512 one 64-byte, which cover any run or stretch of literal bytes a
// block holds.
struct NarrowSteps {
    static uint64_t flag_bits(const uint8_t* p) { return ::flag_bits(p); }
    static void copy_bytes(uint8_t* to, const uint8_t* from, int32_t count) {
        ::copy_bytes(to, from, count);
    }
    static void store_run(uint8_t* to, uint8_t v, int32_t count) { ::store_run(to, v, count); }
};

#if PX_AVX2
#define PX_AVX2_TARGET __attribute__((target("avx2,bmi")))
struct Avx2Steps {
    PX_AVX2_TARGET static uint64_t flag_bits(const uint8_t* p) {
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        uint32_t low =
            uint32_t(_mm256_movemask_epi8(_mm256_and_si256(lo, _mm256_add_epi8(lo, lo))));
        uint32_t high =
            uint32_t(_mm256_movemask_epi8(_mm256_and_si256(hi, _mm256_add_epi8(hi, hi))));
        return uint64_t(low) | uint64_t(high) << 32;
    }
    PX_AVX2_TARGET static void copy_bytes(uint8_t* to, const uint8_t* from, int32_t) {
        for (int32_t k = 0; k < 64; k += 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k)));
        }
    }
    PX_AVX2_TARGET static void store_run(uint8_t* to, uint8_t v, int32_t) {
        __m256i x = _mm256_set1_epi8(char(v));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), x);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), x);
    }
};
#endif

#if PX_AVX512
#define PX_WIDE_TARGET __attribute__((target("avx512f,avx512bw,bmi,bmi2,avx2")))
struct WideSteps {
    PX_WIDE_TARGET static uint64_t flag_bits(const uint8_t* p) {
        return _mm512_cmpge_epu8_mask(_mm512_loadu_si512(p), _mm512_set1_epi8(char(PCX_RUN_FLAG)));
    }
    PX_WIDE_TARGET static void copy_bytes(uint8_t* to, const uint8_t* from, int32_t) {
        _mm512_storeu_si512(to, _mm512_loadu_si512(from));
    }
    PX_WIDE_TARGET static void store_run(uint8_t* to, uint8_t v, int32_t) {
        _mm512_storeu_si512(to, _mm512_set1_epi8(char(v)));
    }
};
#endif

// Decodes one scan line of length bytes into line, which already holds `carried` bytes of a
// run that overshot the previous line; if the data end before the line is complete, the rest
// is taken from the previous line. Returns how many bytes stand in line afterwards (at least
// length unless the data ended; never more than length + 62). With COUNT, adds the pixels
// that the line's codes produce to counts (512 entries: see PcxState), each run in one step.
template <bool COUNT, class Steps>
int32_t decode_line(ByteSource* s, uint8_t* line, const uint8_t* previous, int32_t length,
                    int32_t carried, uint32_t counts[512]) {
    int32_t n = carried;
    while (n < length) {
        // While a step's bytes stand in the transfer buffer no refill can be due. A stretch of
        // data bytes is copied many at a time, a run stored 16 (8) bytes at a time; both may
        // store past what they produce (the line buffer has room for 64 bytes past any line),
        // and the next step or line writes over it.
        const uint8_t* data = s->data;
        uint32_t at = s->at, end = s->end;
        // 64 bytes of codes a step: their runs are found at once, and each run and the
        // literal bytes before it are stored without a test on the bytes themselves.
        uint8_t* const line_end = line + length;
        while (at + BLOCK_READ <= end && n < length) {
            const uint8_t* block = data + at;
            const uint8_t* next = block;  // the block's next code
            uint8_t* out = line + n;
            uint64_t flags = Steps::flag_bits(block);
            uint64_t runs = flags & ~value_bits(flags);
            const uint64_t all_runs = runs;
            for (; runs; runs &= runs - 1) {
                const uint8_t* run = block + __builtin_ctzll(runs);
                int32_t literal = int32_t(run - next);
                Steps::copy_bytes(out, next, literal);
                out += literal;
                next = run;
                if (out >= line_end) {
                    // Literal bytes past the line's end are left for the next line.
                    next -= out - line_end;
                    out = line_end;
                    break;
                }
                int32_t count = run[0] & PCX_MAX_RUN;
                Steps::store_run(out, run[1], count);
                if (COUNT) counts[run[1]] += uint32_t(count);
                out += count;
                next = run + 2;
                if (out >= line_end) break;
            }
            // Literal bytes after the block's last run (none when its value lies past the
            // block).
            int32_t literal = int32_t(block + BLOCK - next);
            if (out < line_end && literal > 0) {
                Steps::copy_bytes(out, next, literal);
                if (literal > line_end - out) literal = int32_t(line_end - out);
                out += literal;
                next += literal;
            }
            n = int32_t(out - line);
            int32_t used = int32_t(next - block);
            at += uint32_t(used);
            if (COUNT) {
                // The literal bytes among the codes used: neither a run's flag nor its value.
                uint64_t literals = ~(all_runs | all_runs << 1);
                if (used < 64) literals &= (uint64_t(1) << used) - 1;
                while (literals) {
                    ++counts[block[__builtin_ctzll(literals)]];
                    literals &= literals - 1;
                    if (!literals) break;
                    ++counts[256 + block[__builtin_ctzll(literals)]];
                    literals &= literals - 1;
                }
            }
        }
        while (at + STEP_BYTES <= end && n < length) {
            uint32_t b = data[at];
            if (b < PCX_RUN_FLAG) {
                int32_t k = copy_data_bytes(line + n, data + at);
                if (k > length - n) k = length - n;
                if (COUNT) {
                    for (int32_t j = 0; j < k; ++j) ++counts[data[at + uint32_t(j)]];
                }
                at += uint32_t(k);
                n += k;
                continue;
            }
            int32_t count = int32_t(b & PCX_MAX_RUN);
            store_run(line + n, data[at + 1], count);
            if (COUNT) counts[data[at + 1]] += uint32_t(count);
            at += 2;
            n += count;
        }
        s->at = at;
        if (n >= length) break;
        // At the end of the buffer: one byte at a time, refilling as needed.
        if (s->at == s->end && !refill(s)) break;
        uint8_t b = s->data[s->at++];
        if (b < PCX_RUN_FLAG) {
            line[n++] = b;
            if (COUNT) ++counts[b];
            continue;
        }
        int32_t count = b & PCX_MAX_RUN;
        if (s->at == s->end && !refill(s)) break;
        uint8_t v = s->data[s->at++];
        std::memset(line + n, v, size_t(count));
        if (COUNT) counts[v] += uint32_t(count);
        n += count;
    }
    if (n < length) std::memcpy(line + n, previous + n, size_t(length - n));
    return n;
}

// decode_line on the widest steps the processor allows (COUNT as count is not null).
enum class Steps { NARROW, AVX2, WIDE };

#if PX_AVX2
PX_AVX2_TARGET __attribute__((flatten)) int32_t decode_line_avx2(ByteSource* s, uint8_t* line,
                                                                 const uint8_t* previous,
                                                                 int32_t length, int32_t carried,
                                                                 uint32_t counts[512]) {
    return counts ? decode_line<true, Avx2Steps>(s, line, previous, length, carried, counts)
                  : decode_line<false, Avx2Steps>(s, line, previous, length, carried, nullptr);
}
#endif

#if PX_AVX512
PX_WIDE_TARGET __attribute__((flatten)) int32_t decode_line_wide(ByteSource* s, uint8_t* line,
                                                                 const uint8_t* previous,
                                                                 int32_t length, int32_t carried,
                                                                 uint32_t counts[512]) {
    return counts ? decode_line<true, WideSteps>(s, line, previous, length, carried, counts)
                  : decode_line<false, WideSteps>(s, line, previous, length, carried, nullptr);
}
#endif

int32_t decode_any_line(Steps steps, ByteSource* s, uint8_t* line, const uint8_t* previous,
                        int32_t length, int32_t carried, uint32_t counts[512]) {
#if PX_AVX512
    if (steps == Steps::WIDE) return decode_line_wide(s, line, previous, length, carried, counts);
#endif
#if PX_AVX2
    if (steps == Steps::AVX2) return decode_line_avx2(s, line, previous, length, carried, counts);
#endif
    (void)steps;
    return counts ? decode_line<true, NarrowSteps>(s, line, previous, length, carried, counts)
                  : decode_line<false, NarrowSteps>(s, line, previous, length, carried, nullptr);
}

// Bytes of the decoded line that the pixel format needs for w pixels.
int32_t bytes_needed(int32_t bits, int32_t planes, int32_t bpl, int32_t w) {
    if (bits == 8) return w;
    if (bits == 4) return (w + 1) / 2;
    if (bits == 2) return (w + 3) / 4;
    if (planes == 1) return (w + 7) / 8;
    // Planar: every plane that exists must cover the row.
    return (w + 7) / 8 > bpl ? PX_LINE_BUFFER_SIZE + 1 : 0;
}

// Eight pixels a byte: spread[b][k] is bit 7 - k of b (the leftmost pixel first).
struct BitSpread {
    uint8_t bits[256][8];
};

BitSpread make_spread() {
    BitSpread t = {};
    for (int32_t b = 0; b < 256; ++b)
        for (int32_t k = 0; k < 8; ++k) t.bits[b][k] = uint8_t((b >> (7 - k)) & 1);
    return t;
}

const BitSpread spread = make_spread();

inline uint64_t spread8(uint8_t b) {
    uint64_t v;
    std::memcpy(&v, spread.bits[b], 8);
    return v;
}

// The pixel of a 1-bit or planar line at column x (planes bit planes of bpl bytes each).
inline uint8_t bit_pixel(const uint8_t* line, int32_t planes, int32_t bpl, int32_t x) {
    int32_t v = 0;
    for (int32_t k = 0; k < planes; ++k)
        v |= ((line[k * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << k;
    return uint8_t(v + 10);
}

// Converts pixels [skip, w) of the decoded line and writes them from dst on.
void write_row(uint8_t* dst, const uint8_t* line, int32_t bits, int32_t planes, int32_t bpl,
               int32_t skip, int32_t w) {
    int32_t x = skip;
    if (bits == 8) {
        std::memcpy(dst, line + skip, size_t(w - skip));
    } else if (bits == 4) {
        for (; x < w; ++x) *dst++ = uint8_t(((line[x >> 1] >> ((x & 1) ? 0 : 4)) & 15) + 10);
    } else if (bits == 2) {
        for (; x < w; ++x) *dst++ = uint8_t((line[x >> 2] >> (6 - 2 * (x & 3))) & 3);
    } else {
        // One bit plane, or four (a picture of 2 or 3 planes lacks the higher ones, read as
        // 0): eight pixels from each byte of each plane at once, every pixel's bits in its
        // own byte lane, so that shifts and the + 10 never carry into a neighbour.
        int32_t have = planes == 1 ? 1 : (planes < 4 ? planes : 4);
        for (; x < w && (x & 7); ++x) *dst++ = bit_pixel(line, have, bpl, x);
        const uint64_t ten = 0x0A0A0A0A0A0A0A0Aull;
        if (have == 1) {
            for (; x + 8 <= w; x += 8, dst += 8) {
                uint64_t v = spread8(line[x >> 3]) + ten;
                std::memcpy(dst, &v, 8);
            }
        } else if (have == 4) {
            for (; x + 8 <= w; x += 8, dst += 8) {
                int32_t i = x >> 3;
                uint64_t v = spread8(line[i]) | spread8(line[bpl + i]) << 1 |
                             spread8(line[2 * bpl + i]) << 2 | spread8(line[3 * bpl + i]) << 3;
                v += ten;
                std::memcpy(dst, &v, 8);
            }
        } else {
            for (; x + 8 <= w; x += 8, dst += 8) {
                int32_t i = x >> 3;
                uint64_t v = 0;
                for (int32_t k = 0; k < have; ++k) v |= spread8(line[k * bpl + i]) << k;
                v += ten;
                std::memcpy(dst, &v, 8);
            }
        }
        for (; x < w; ++x) *dst++ = bit_pixel(line, have, bpl, x);
    }
}

}  // namespace

void px_pcx_reset() { pcx = PcxState{}; }

const uint32_t* px_pcx_counts() { return pcx.counted ? pcx.counts : nullptr; }

// Decodes the picture at the archive's position into the active buffer (0 when done).
static int32_t pcx_decode(int32_t file, int32_t flags) {
    if (px_active.slot < 0) return 0;
    // Pixels are single bytes: a deeper buffer is not a picture target.
    if (px_active.depth != 8) return DECODE_FAILED;
    PlatFile f = PlatFile(file);
    if (pcx.member_size < uint32_t(HEADER_SIZE)) return DECODE_FAILED;

    // The header comes with the first piece of the member that is read.
    ByteSource src = {};
    src.file = f;
    src.data = px_transfer_buffer;
    src.remaining = pcx.member_size;
    uint8_t header[HEADER_SIZE];
    if (!read_bytes(&src, header, HEADER_SIZE)) return DECODE_FAILED;
    if (header[PCX_MANUFACTURER_AT] != PCX_MANUFACTURER) return DECODE_FAILED;

    int32_t version = header[PCX_VERSION_AT];
    int32_t bits = header[PCX_BITS_AT];
    int32_t xmin = int32_t(get16le(header + PCX_XMIN_AT)),
            ymin = int32_t(get16le(header + PCX_YMIN_AT));
    int32_t xmax = int32_t(get16le(header + PCX_XMAX_AT)),
            ymax = int32_t(get16le(header + PCX_YMAX_AT));
    int32_t planes = header[PCX_PLANES_AT];
    int32_t bpl = int32_t(get16le(header + PCX_BYTES_PER_LINE_AT));
    // Reversed bounds describe no picture.
    if (xmax < xmin || ymax < ymin) return DECODE_FAILED;

    int64_t x0 = xmin, y0 = ymin;
    if (flags & PX_PCX_AT_POSITION) {
        x0 = px_position_x();
        y0 = px_position_y();
    }
    // Clip at the bottom and right edges as the format's readers always did, and also at the
    // top and left (rows and columns there are decoded but not written).
    int64_t h = int64_t(ymax) - ymin + 1;
    if (y0 + h > px_active.height) h = px_active.height - y0;
    int64_t w = int64_t(xmax) - xmin + 1;
    if (x0 + w > px_active.width) w = px_active.width - x0;
    if (h <= 0 || w <= 0 || y0 + h <= 0 || x0 + w <= 0) return DECODE_FAILED;
    int32_t skip_x = x0 < 0 ? int32_t(-x0) : 0;

    // The decoded line must fit the line buffer and hold every pixel the row needs.
    int32_t length = planes * bpl;
    if (length > MAX_LINE) return DECODE_FAILED;
    if (bytes_needed(bits, planes, bpl, int32_t(w)) > length) return DECODE_FAILED;

    // Lines of single-byte pixels are decoded straight into their rows where the whole line
    // fits the row, others into the line buffer and a second one in turn and then written to
    // the row. The decoder stores up to 64 bytes past a line's end: in a row, what they cover
    // (pixels right of the picture, the start of the next row in memory) is saved before and
    // put back after, and a row whose stores would pass the buffer's end takes the line buffer.
    // The rest of a line whose data end early comes from the line before (for the first line,
    // zeros), of which only the pixels shown count.
    static uint8_t second_line[PX_LINE_BUFFER_SIZE];
    uint8_t* const spare[2] = {px_line_buffer, second_line};
    std::memset(second_line, 0, size_t(length));
    const uint8_t* previous = second_line;
    // Rows of 64 bytes or more: what the decoder stores past a line then never reaches the
    // row before, from which a line whose data end early takes its rest.
    const bool into_rows = bits == 8 && x0 >= 0 && px_active.row_bytes >= 64 &&
                           length <= px_active.row_bytes - x0 && length - w <= 64;
    const uint8_t* const pixels_end = px_active.pixels + px_active.size;
    // A picture that fills the whole buffer with whole lines of single-byte pixels is counted
    // for the fit while it is decoded, from its codes (each run in one step). Lines whose data
    // end early leave the counting to the fit.
    uint32_t* counts = pcx.counts;
    bool counted = !(flags & (PX_PCX_NO_PALETTE | PX_PCX_NO_FIT)) && version == PCX_VERSION_TAIL &&
                   bits == 8 && planes == 1 && x0 == 0 && y0 == 0 && length == px_active.width &&
                   w == px_active.width && h == px_active.height &&
                   px_active.row_bytes == px_active.width && int64_t(px_active.size) == w * h;
    if (counted) std::memset(counts, 0, sizeof pcx.counts);
    uint8_t carry[64];  // bytes of a run past a line's end, which start the next line
    int32_t carried = 0;
    const Steps steps = px_avx512_allowed() ? Steps::WIDE
                        : px_avx2_allowed() ? Steps::AVX2
                                            : Steps::NARROW;
    for (int64_t r = 0; r < h; ++r) {
        int64_t y = y0 + r;
        // The row's first pixel shown (column x0 + skip_x, never left of the buffer).
        uint8_t* row = y >= 0 ? px_active.pixels +
                                    int64_t(px_active.max_row - y) * px_active.row_bytes +
                                    (x0 + skip_x)
                              : nullptr;
        bool direct = into_rows && row && pixels_end - row >= length + 64;
        uint8_t* line = direct ? row : (previous == spare[0] ? spare[1] : spare[0]);
        uint8_t saved[128];
        const int32_t saved_size = int32_t(length - w + 64);
        if (direct) std::memcpy(saved, row + w, size_t(saved_size));
        std::memcpy(line, carry, size_t(carried));
        int32_t n = decode_any_line(steps, &src, line, previous, length, carried,
                                    counted ? counts : nullptr);
        if (n < length) counted = false;
        carried = n > length ? n - length : 0;
        std::memcpy(carry, line + length, size_t(carried));
        if (direct) {
            std::memcpy(row + w, saved, size_t(saved_size));
        } else if (row) {
            write_row(row, line, bits, planes, bpl, skip_x, int32_t(w));
        }
        previous = line;
    }
    // What the last line's codes produced past its end is not in the picture.
    if (counted) {
        for (int32_t k = 0; k < 256; ++k) counts[k] += counts[256 + k];
        for (int32_t k = 0; k < carried; ++k) --counts[carry[k]];
    }
    pcx.counted = counted;

    if (flags & PX_PCX_NO_PALETTE) return 0;
    const uint8_t* colours16 = header + PCX_COLOURS16_AT;
    // The tail cannot overlap the header.
    bool tail = false;
    if (version == PCX_VERSION_TAIL && pcx.member_size >= uint32_t(HEADER_SIZE + TAIL_SIZE)) {
        // The last piece read may hold it whole already.
        int64_t at = int64_t(pcx.member_start) + int64_t(pcx.member_size) - TAIL_SIZE;
        uint32_t got = 0;
        if (src.remaining == 0 && src.end >= uint32_t(TAIL_SIZE)) {
            std::memcpy(px_line_buffer, src.data + src.end - TAIL_SIZE, size_t(TAIL_SIZE));
            tail = px_line_buffer[0] == PCX_TAIL_MARK;
        } else {
            tail = plat_file_seek(f, at, 0) >= 0 &&
                   plat_file_read(f, px_line_buffer, TAIL_SIZE, &got) &&
                   got == uint32_t(TAIL_SIZE) && px_line_buffer[0] == PCX_TAIL_MARK;
        }
    }
    if (!tail) {
        px_set_palette_entries(10, 16, colours16);
        return 0;
    }
    uint8_t* colours = px_line_buffer + 1;
    if (counted) {
        px_fit_counted_palette(10, 236, colours, counts);
    } else if (!(flags & PX_PCX_NO_FIT)) {
        px_fit_palette(10, 236, colours);
    }
    px_set_palette_entries(10, 236, colours + 30);
    return 0;
}

int32_t px_show_pcx(const char* name, int32_t flags, int32_t library) {
    int32_t rc = px_lib_locate(name, library);
    if (rc != PX_OK) return rc;
    flags &= ~FLAG_IGNORED;
    pcx.member_start = px_current_member.offset;
    pcx.member_size = px_current_member.size;
    if (px_current_member.kind != MEMBER_PCX) return PX_ERR_NOT_PCX;
    return pcx_decode(library, flags) == 0 ? PX_OK : PX_ERR_NOT_PCX;
}
