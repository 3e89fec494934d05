// PCX pictures: run-length decoded a scan line at a time through the transfer buffer into the
// active 8-bit buffer, then the palette step (16 header colours, or the 256-colour tail,
// fitted into entries 10 to 245 unless the caller says the art already lives there).
#include <cstring>

#include "gfx/px_internal.h"
#include "platform/byte_order.h"

namespace {

constexpr int32_t HEADER_SIZE = 128;
constexpr int32_t TAIL_SIZE = 769;
constexpr uint8_t TAIL_MARK = 12;
constexpr int32_t FLAG_IGNORED = 4;
// A run may overshoot the line by up to 62 bytes; those wait in the line buffer for the next
// line, so a line may use what is left.
constexpr int32_t MAX_LINE = PX_LINE_BUFFER_SIZE - 63;
// The run decoder stores 64 bytes at any position of a line.
static_assert(MAX_LINE - 1 + 64 <= PX_LINE_BUFFER_SIZE, "line buffer too small for the run stores");
// Decoder status for pcx_decode; px_show_pcx turns any failure into PX_ERR_NOT_PCX.
constexpr int32_t DECODE_FAILED = 2;

struct PcxState {
    uint32_t member_size;  // size of the member being decoded (bounds its reads, finds the tail)
    uint16_t counts[256];  // px_fit_palette: pixels per index, stopping at 65535
    uint8_t map[256];      // px_fit_palette: old index -> new index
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

// Decodes one scan line of length bytes into the line buffer, which already holds `carried`
// bytes of a run that overshot the previous line. Returns how many bytes stand in the line
// buffer afterwards (at least length unless the data ended; never more than length + 62).
int32_t decode_line(ByteSource* s, int32_t length, int32_t carried, uint8_t* saved) {
    int32_t n = carried;
    uint8_t* line = px_line_buffer;
    // The fast loop below stores past the end of a run; whatever it overwrote of the previous
    // line is put back if the data end before this line is complete.
    if (carried < length) std::memcpy(saved + carried, line + carried, size_t(length - carried));
    while (n < length) {
        // While two bytes stand in the transfer buffer no refill can be due: each step takes a
        // data byte or a whole run without a branch on which it is, storing 64 bytes of its
        // value (as many as the longest run; the line buffer has room for them past any
        // line) and moving on by the number of bytes it stands for.
        const uint8_t* data = s->data;
        uint32_t at = s->at, end = s->end;
        while (at + 2 <= end && n < length) {
            // Masks rather than conditions: which kind comes next is not predictable.
            uint32_t b = data[at];
            uint32_t run = (b + 0x40) >> 8;  // 1 for a run byte (192 or more), else 0
            uint32_t mask = 0u - run;
            uint8_t v = uint8_t((b & ~mask) | (data[at + 1] & mask));
            int32_t count = int32_t(((b & 63) & mask) | (1 & ~mask));
#if PX_SSE2
            __m128i x = _mm_set1_epi8(char(v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + n), x);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + n + 16), x);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + n + 32), x);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + n + 48), x);
#else
            uint64_t w = v * 0x0101010101010101ull;
            for (int32_t k = 0; k < count || k == 0; k += 8) std::memcpy(line + n + k, &w, 8);
#endif
            at += 1 + run;
            n += count;
        }
        s->at = at;
        if (n >= length) break;
        // At the end of the buffer: one byte at a time, refilling as needed.
        if (s->at == s->end && !refill(s)) break;
        uint8_t b = s->data[s->at++];
        if (b < 0xC0) {
            line[n++] = b;
            continue;
        }
        int32_t count = b & 63;
        if (s->at == s->end && !refill(s)) break;
        uint8_t v = s->data[s->at++];
        std::memset(line + n, v, size_t(count));
        n += count;
    }
    if (n < length) std::memcpy(line + n, saved + n, size_t(length - n));
    return n;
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

// Converts pixels [skip, w) of the decoded line and writes them from dst on.
void write_row(uint8_t* dst, int32_t bits, int32_t planes, int32_t bpl, int32_t skip, int32_t w) {
    const uint8_t* line = px_line_buffer;
    if (bits == 8) {
        std::memcpy(dst, line + skip, size_t(w - skip));
    } else if (bits == 4) {
        for (int32_t x = skip; x < w; ++x)
            *dst++ = uint8_t(((line[x >> 1] >> ((x & 1) ? 0 : 4)) & 15) + 10);
    } else if (bits == 2) {
        for (int32_t x = skip; x < w; ++x)
            *dst++ = uint8_t((line[x >> 2] >> (6 - 2 * (x & 3))) & 3);
    } else if (planes == 1) {
        for (int32_t x = skip; x < w; ++x)
            *dst++ = uint8_t(((line[x >> 3] >> (7 - (x & 7))) & 1) + 10);
    } else {
        // Four bit planes; a picture of 2 or 3 planes lacks the higher ones, read as 0.
        int32_t have = planes < 4 ? planes : 4;
        for (int32_t x = skip; x < w; ++x) {
            int32_t bit = 7 - (x & 7);
            int32_t v = 0;
            for (int32_t k = 0; k < have; ++k) v |= ((line[k * bpl + (x >> 3)] >> bit) & 1) << k;
            *dst++ = uint8_t(v + 10);
        }
    }
}

}  // namespace

void px_pcx_reset() { pcx = PcxState{}; }

void px_count_indexes(const uint8_t* pixels, int64_t size, uint32_t counts[256]) {
    // Four tables taken in turn, so that a run of equal pixels does not make each increment
    // wait for the one before; a block of equal pixels is counted in one step.
    uint32_t sub[4][256];
    std::memset(sub, 0, sizeof sub);
    int64_t i = 0;
#if PX_SSE2
    for (; i + 16 <= size; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        __m128i first = _mm_set1_epi8(char(pixels[i]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, first)) == 0xFFFF) {
            sub[0][pixels[i]] += 16;
            continue;
        }
        for (int32_t k = 0; k < 16; k += 4) {
            ++sub[0][pixels[i + k]];
            ++sub[1][pixels[i + k + 1]];
            ++sub[2][pixels[i + k + 2]];
            ++sub[3][pixels[i + k + 3]];
        }
    }
#else
    for (; i + 8 <= size; i += 8) {
        uint64_t v;
        std::memcpy(&v, pixels + i, 8);
        if (v == pixels[i] * 0x0101010101010101ull) {
            sub[0][pixels[i]] += 8;
            continue;
        }
        for (int32_t k = 0; k < 8; k += 4) {
            ++sub[0][pixels[i + k]];
            ++sub[1][pixels[i + k + 1]];
            ++sub[2][pixels[i + k + 2]];
            ++sub[3][pixels[i + k + 3]];
        }
    }
#endif
    for (; i < size; ++i) ++sub[0][pixels[i]];
    for (int32_t k = 0; k < 256; ++k) counts[k] = sub[0][k] + sub[1][k] + sub[2][k] + sub[3][k];
}

void px_remap_bytes(uint8_t* dst, const uint8_t* src, int64_t n, const uint8_t map[256]) {
    int64_t i = 0;
    // Sixteen (or eight) bytes a step: a block of equal bytes takes one look-up, any other
    // block is looked up byte by byte and stored at once. dst may be src.
#if PX_SSE2
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i first = _mm_set1_epi8(char(src[i]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, first)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_set1_epi8(char(map[src[i]])));
            continue;
        }
        uint64_t lo, hi;
        std::memcpy(&lo, src + i, 8);
        std::memcpy(&hi, src + i + 8, 8);
        uint64_t out_lo = 0, out_hi = 0;
        // x86 is little-endian: the first byte is the lowest.
        for (int32_t k = 0; k < 64; k += 8) {
            out_lo |= uint64_t(map[(lo >> k) & 255]) << k;
            out_hi |= uint64_t(map[(hi >> k) & 255]) << k;
        }
        std::memcpy(dst + i, &out_lo, 8);
        std::memcpy(dst + i + 8, &out_hi, 8);
    }
#else
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, src + i, 8);
        uint8_t out[8];
        if (v == src[i] * 0x0101010101010101ull) {
            std::memset(out, map[src[i]], 8);
        } else {
            for (int32_t k = 0; k < 8; ++k) out[k] = map[src[i + k]];
        }
        std::memcpy(dst + i, out, 8);
    }
#endif
    for (; i < n; ++i) dst[i] = map[src[i]];
}

void px_palette_components(const uint8_t* palette, PxComponents* c) {
    for (int32_t i = 0; i < 256; ++i) {
        c->r[i] = palette[3 * i];
        c->g[i] = palette[3 * i + 1];
        c->b[i] = palette[3 * i + 2];
        c->rg[2 * i] = int16_t(c->r[i]);
        c->rg[2 * i + 1] = int16_t(c->g[i]);
        c->b0[2 * i] = int16_t(c->b[i]);
        c->b0[2 * i + 1] = 0;
    }
}

void px_distance_row(const PxComponents& c, int32_t i, const int32_t dead[256], int32_t out[256]) {
    // A colour out of use, and every colour up to i, reads as the largest distance.
#if PX_SSE2
    // Four colours a step: (r, g) and (b, 0) pairs of 16-bit differences, squared and summed
    // in pairs into 32 bits by one multiply-add each.
    const __m128i rg_i = _mm_set1_epi32(int32_t(uint32_t(c.g[i]) << 16 | uint32_t(c.r[i])));
    const __m128i b_i = _mm_set1_epi32(c.b[i]);
    const __m128i far = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i last_earlier = _mm_set1_epi32(i);
    // Blocks of four wholly up to i hold no later colour.
    int32_t from = (i + 1) & ~3;
    for (int32_t j = 0; j < from; j += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), far);
    __m128i index = _mm_setr_epi32(from, from + 1, from + 2, from + 3);
    const __m128i four = _mm_set1_epi32(4);
    for (int32_t j = from; j < 256; j += 4) {
        __m128i drg = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.rg + 2 * j)), rg_i);
        __m128i db = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.b0 + 2 * j)), b_i);
        __m128i d = _mm_add_epi32(_mm_madd_epi16(drg, drg), _mm_madd_epi16(db, db));
        d = _mm_or_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dead + j)));
        d = _mm_or_si128(d, _mm_andnot_si128(_mm_cmpgt_epi32(index, last_earlier), far));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), d);
        index = _mm_add_epi32(index, four);
    }
#else
    int32_t r = c.r[i], g = c.g[i], b = c.b[i];
    for (int32_t j = 0; j < 256; ++j) {
        int32_t dr = r - c.r[j], dg = g - c.g[j], db = b - c.b[j];
        int32_t earlier = ~((i - j) >> 31);  // all ones for j <= i
        out[j] = (dr * dr + dg * dg + db * db) | dead[j] | (earlier & 0x7FFFFFFF);
    }
#endif
}

namespace {

constexpr int32_t FAR = 0x7FFFFFFF;

}  // namespace

PxRowMinimum px_row_minimum(const PxComponents& c, int32_t i, const int32_t dead[256]) {
    PxRowMinimum m = {FAR, -1, -1, 0};
#if PX_SSE2
    // One pass over the later colours, four at a time, each lane keeping its smallest
    // distance, the first and last colour at it and how many; the lanes are joined at the end.
    const __m128i rg_i = _mm_set1_epi32(int32_t(uint32_t(c.g[i]) << 16 | uint32_t(c.r[i])));
    const __m128i b_i = _mm_set1_epi32(c.b[i]);
    const __m128i far = _mm_set1_epi32(FAR);
    const __m128i last_earlier = _mm_set1_epi32(i);
    const __m128i four = _mm_set1_epi32(4);
    const __m128i one = _mm_set1_epi32(1);
    int32_t from = (i + 1) & ~3;
    __m128i index = _mm_setr_epi32(from, from + 1, from + 2, from + 3);
    __m128i low = far, first = _mm_set1_epi32(-1), last = first, ties = _mm_setzero_si128();
    for (int32_t j = from; j < 256; j += 4) {
        __m128i drg = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.rg + 2 * j)), rg_i);
        __m128i db = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.b0 + 2 * j)), b_i);
        __m128i d = _mm_add_epi32(_mm_madd_epi16(drg, drg), _mm_madd_epi16(db, db));
        d = _mm_or_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dead + j)));
        d = _mm_or_si128(d, _mm_andnot_si128(_mm_cmpgt_epi32(index, last_earlier), far));
        __m128i lt = _mm_cmplt_epi32(d, low);
        __m128i eq = _mm_cmpeq_epi32(d, low);
        __m128i at = _mm_or_si128(lt, eq);
        low = _mm_or_si128(_mm_and_si128(lt, d), _mm_andnot_si128(lt, low));
        first = _mm_or_si128(_mm_and_si128(lt, index), _mm_andnot_si128(lt, first));
        last = _mm_or_si128(_mm_and_si128(at, index), _mm_andnot_si128(at, last));
        ties = _mm_or_si128(_mm_and_si128(lt, one), _mm_andnot_si128(lt, _mm_sub_epi32(ties, eq)));
        index = _mm_add_epi32(index, four);
    }
    int32_t l_low[4], l_first[4], l_last[4], l_ties[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l_low), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l_first), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l_last), last);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l_ties), ties);
    for (int32_t k = 0; k < 4; ++k) m.distance = l_low[k] < m.distance ? l_low[k] : m.distance;
    if (m.distance == FAR) return m;
    for (int32_t k = 0; k < 4; ++k) {
        if (l_low[k] != m.distance) continue;
        if (m.first < 0 || l_first[k] < m.first) m.first = l_first[k];
        if (l_last[k] > m.last) m.last = l_last[k];
        m.ties += l_ties[k];
    }
#else
    int32_t d[256];
    px_distance_row(c, i, dead, d);
    for (int32_t j = i + 1; j < 256; ++j) m.distance = d[j] < m.distance ? d[j] : m.distance;
    if (m.distance == FAR) return m;
    for (int32_t j = i + 1; j < 256; ++j) {
        if (d[j] != m.distance) continue;
        if (m.first < 0) m.first = j;
        m.last = j;
        ++m.ties;
    }
#endif
    return m;
}

namespace {

int32_t distance(const PxComponents& c, int32_t i, int32_t j) {
    int32_t dr = c.r[i] - c.r[j], dg = c.g[i] - c.g[j], db = c.b[i] - c.b[j];
    return dr * dr + dg * dg + db * db;
}

}  // namespace

int32_t px_fit_palette(int32_t start, int32_t count, uint8_t* palette) {
    if (px_active.slot < 0 || px_active.depth != 8) return 0;
    if (!palette || start < 0 || count < 1 || start + count > 256) return 0;
    uint8_t* pixels = px_active.pixels;
    int32_t size = px_active.size;

    uint32_t totals[256];
    px_count_indexes(pixels, size, totals);
    int32_t used = 0;
    int32_t dead[256];
    for (int32_t i = 0; i < 256; ++i) {
        pcx.counts[i] = uint16_t(totals[i] > 0xFFFF ? 0xFFFF : totals[i]);
        pcx.map[i] = uint8_t(i);
        dead[i] = pcx.counts[i] ? 0 : FAR;
        if (pcx.counts[i]) ++used;
    }

    // The pair merged each time is the closest pair of colours in use, the first such pair in
    // the order i < j, replaced by a later pair at the same distance whose j is rarer than
    // both colours of the pair held so far. Distances never change and colours only go, so
    // each colour keeps its smallest distance to a later colour in use (and the first colour
    // at it, and how many are); the closest distance is the smallest of these, and only the
    // rows that hold it with more than one colour are walked again to settle ties.
    // When a colour goes, only the rows whose smallest distance may have been to it are
    // computed again.
    PxComponents comp;
    px_palette_components(palette, &comp);
    PxRowMinimum rows[256];
    for (int32_t i = 0; i < 256; ++i) rows[i] = PxRowMinimum{FAR, -1, -1, 0};
    if (used > count) {
        for (int32_t i = 0; i < 255; ++i) {
            if (!dead[i]) rows[i] = px_row_minimum(comp, i, dead);
        }
    }
    while (used > count) {
        int32_t best = FAR;
        for (int32_t i = 0; i < 255; ++i) best = rows[i].distance < best ? rows[i].distance : best;
        if (best == FAR) break;
        int32_t best_i = -1, best_j = -1;
        auto consider = [&](int32_t i, int32_t j) {
            if (best_i >= 0) {
                // A tie replaces the best pair only for a rarer second colour.
                uint16_t low = pcx.counts[best_i] < pcx.counts[best_j] ? pcx.counts[best_i] : pcx.counts[best_j];
                if (pcx.counts[j] >= low) return;
            }
            best_i = i;
            best_j = j;
        };
        for (int32_t i = 0; i < 255; ++i) {
            if (rows[i].distance != best) continue;
            if (rows[i].ties == 1) {
                consider(i, rows[i].first);
                continue;
            }
            int32_t d[256];
            px_distance_row(comp, i, dead, d);
            for (int32_t j = rows[i].first; j < 256; ++j) {
                if (d[j] == best) consider(i, j);
            }
        }
        int32_t removed = best_i, kept = best_j;
        if (pcx.counts[best_j] < pcx.counts[best_i]) removed = best_j, kept = best_i;
        for (int32_t k = 0; k < 256; ++k) {
            if (pcx.map[k] == removed) pcx.map[k] = uint8_t(kept);
        }
        uint32_t sum = uint32_t(pcx.counts[kept]) + pcx.counts[removed];
        pcx.counts[kept] = uint16_t(sum > 0xFFFF ? 0xFFFF : sum);
        pcx.counts[removed] = 0;
        dead[removed] = FAR;
        rows[removed] = PxRowMinimum{FAR, -1, -1, 0};
        --used;
        for (int32_t i = 0; i < removed; ++i) {
            if (!dead[i] && rows[i].distance == distance(comp, i, removed)) rows[i] = px_row_minimum(comp, i, dead);
        }
    }

    // Compact: survivors are renumbered in ascending order. A merged colour takes the new
    // number of the colour it went into, which may lie above it, so survivors are numbered
    // first and the merged ones looked up afterwards.
    uint8_t renumber[256];
    int32_t n = 0;
    for (int32_t k = 0; k < 256; ++k) {
        if (!pcx.counts[k]) continue;
        std::memmove(palette + 3 * n, palette + 3 * k, 3);
        renumber[k] = uint8_t(n++);
    }
    uint8_t shifted[256];
    for (int32_t k = 0; k < 256; ++k) {
        // Indexes no pixel holds keep number 0; they never occur below.
        pcx.map[k] = pcx.counts[pcx.map[k]] ? renumber[pcx.map[k]] : 0;
        shifted[k] = uint8_t(pcx.map[k] + start);
    }

    if (start > 0) {
        std::memmove(palette + 3 * start, palette, size_t(3 * count));
        std::memset(palette, 0, size_t(3 * start));
        std::memset(palette + 3 * (start + count), 0, size_t(3 * (256 - start - count)));
    }
    px_remap_bytes(pixels, pixels, size, shifted);
    return 0;
}

// Decodes the picture at the archive's position into the active buffer (0 when done).
static int32_t pcx_decode(int32_t file, int32_t flags) {
    if (px_active.slot < 0) return 0;
    // Pixels are single bytes: a deeper buffer is not a picture target.
    if (px_active.depth != 8) return DECODE_FAILED;
    PlatFile f = PlatFile(file);
    int64_t member_start = plat_file_seek(f, 0, 1);
    if (member_start < 0) return DECODE_FAILED;
    if (pcx.member_size < uint32_t(HEADER_SIZE)) return DECODE_FAILED;

    uint8_t header[HEADER_SIZE];
    uint32_t got = 0;
    if (!plat_file_read(f, header, HEADER_SIZE, &got) || got < uint32_t(HEADER_SIZE)) return DECODE_FAILED;
    if (header[0] != 10) return DECODE_FAILED;

    int32_t version = header[1];
    int32_t bits = header[3];
    int32_t xmin = int32_t(get16le(header + 4)), ymin = int32_t(get16le(header + 6));
    int32_t xmax = int32_t(get16le(header + 8)), ymax = int32_t(get16le(header + 10));
    int32_t planes = header[65];
    int32_t bpl = int32_t(get16le(header + 66));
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

    ByteSource src = {};
    src.file = f;
    src.data = px_transfer_buffer;
    src.remaining = pcx.member_size - uint32_t(HEADER_SIZE);

    static uint8_t saved[PX_LINE_BUFFER_SIZE];
    // A first line whose data end early is completed from zeros, not from whatever the line
    // buffer held before.
    std::memset(px_line_buffer, 0, PX_LINE_BUFFER_SIZE);
    int32_t carried = 0;
    for (int64_t r = 0; r < h; ++r) {
        int32_t n = decode_line(&src, length, carried, saved);
        int64_t y = y0 + r;
        if (y >= 0) {
            uint8_t* row = px_active.pixels + int64_t(px_active.max_row - y) * px_active.row_bytes;
            write_row(row + x0 + skip_x, bits, planes, bpl, skip_x, int32_t(w));
        }
        // Bytes of a run past the line's end start the next line.
        carried = n > length ? n - length : 0;
        if (carried) std::memmove(px_line_buffer, px_line_buffer + length, size_t(carried));
    }

    if (flags & PX_PCX_NO_PALETTE) return 0;
    const uint8_t* colours16 = header + 16;
    // The tail cannot overlap the header.
    bool tail = false;
    if (version == 5 && pcx.member_size >= uint32_t(HEADER_SIZE + TAIL_SIZE)) {
        int64_t at = member_start + int64_t(pcx.member_size) - TAIL_SIZE;
        got = 0;
        tail = plat_file_seek(f, at, 0) >= 0 && plat_file_read(f, px_line_buffer, TAIL_SIZE, &got) &&
               got == uint32_t(TAIL_SIZE) && px_line_buffer[0] == TAIL_MARK;
    }
    if (!tail) {
        px_set_palette_entries(10, 16, colours16);
        return 0;
    }
    uint8_t* colours = px_line_buffer + 1;
    if (!(flags & PX_PCX_NO_FIT)) px_fit_palette(10, 236, colours);
    px_set_palette_entries(10, 236, colours + 30);
    return 0;
}

int32_t px_show_pcx(const char* name, int32_t flags, int32_t library) {
    int32_t rc = px_lib_locate(name, library);
    if (rc != PX_OK) return rc;
    flags &= ~FLAG_IGNORED;
    pcx.member_size = px_current_member.size;
    if (px_current_member.kind != MEMBER_PCX) return PX_ERR_NOT_PCX;
    return pcx_decode(library, flags) == 0 ? PX_OK : PX_ERR_NOT_PCX;
}
