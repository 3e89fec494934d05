// Palette fitting of pictures: the colours a picture's pixels use are merged, closest pair
// first, until they fit the free entries, and the pixels renumbered to match; and the pixel
// loops (counting, remapping, distances) that picture and animation fitting share.
#include <cstring>
#include <utility>

#include "image/image_internal.h"

#if PX_AVX2
namespace {

bool avx2_allowed = true;
bool avx512_allowed = true;

// Whether the processor has AVX2 (asked once) and the AVX2 forms are allowed.
bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes && avx2_allowed;
}

#if PX_AVX512
// The same for AVX-512 with the byte instructions (BW) and the byte permutes (VBMI).
bool has_avx512() {
    static const bool yes = __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return yes && avx512_allowed && has_avx2();
}
#endif

}  // namespace
#endif

bool px_allow_avx2(bool allowed) {
#if PX_AVX2
    return std::exchange(avx2_allowed, allowed);
#else
    (void)allowed;
    return false;
#endif
}

bool px_avx2_allowed() {
#if PX_AVX2
    return has_avx2();
#else
    return false;
#endif
}

bool px_avx512_allowed() {
#if PX_AVX512
    return has_avx512();
#else
    return false;
#endif
}

bool px_allow_avx512(bool allowed) {
#if PX_AVX2
    return std::exchange(avx512_allowed, allowed);
#else
    (void)allowed;
    return false;
#endif
}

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

#if PX_AVX2
namespace {

// remap_values 32 bytes a step: the map as 16 tables of 16 entries, each byte looked up in
// every table that holds a value of the bytes at once; a byte's index XOR the table's base is
// below 16 only in its own table, and adding 0x70 (saturating) sets bit 7 of every other,
// which makes the look-up give 0.
__attribute__((target("avx2"))) int64_t remap_avx2(uint8_t* dst, const uint8_t* src, int64_t n,
                                                   const uint8_t map[256], int32_t lowest,
                                                   int32_t highest) {
    __m256i tables[16];
    for (int32_t t = 0; t < 16; ++t)
        tables[t] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + 16 * t)));
    const __m256i bias = _mm256_set1_epi8(0x70);
    const int32_t first_table = lowest >> 4, last_table = highest >> 4;
    const bool all = first_table == 0 && last_table == 15;
    int64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i first = _mm256_set1_epi8(char(src[i]));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(k, first)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                                _mm256_set1_epi8(char(map[src[i]])));
            continue;
        }
        __m256i out = _mm256_setzero_si256();
        if (all) {
            // All 16 tables, in a loop of fixed length that the compiler unrolls.
            for (int32_t t = 0; t < 16; ++t) {
                __m256i v =
                    _mm256_adds_epu8(_mm256_xor_si256(k, _mm256_set1_epi8(char(t << 4))), bias);
                out = _mm256_or_si256(out, _mm256_shuffle_epi8(tables[t], v));
            }
        } else {
            for (int32_t t = first_table; t <= last_table; ++t) {
                __m256i v =
                    _mm256_adds_epu8(_mm256_xor_si256(k, _mm256_set1_epi8(char(t << 4))), bias);
                out = _mm256_or_si256(out, _mm256_shuffle_epi8(tables[t], v));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    return i;
}

}  // namespace
#endif

#if PX_AVX512
namespace {

#define PX_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// map[k] for each byte k, the map as four 64-byte tables: two byte permutes look each byte up
// in a pair of them by its low seven bits, and its top bit chooses between the two.
PX_AVX512_TARGET inline __m512i look_up64(const __m512i t[4], __m512i k) {
    __m512i low = _mm512_permutex2var_epi8(t[0], k, t[1]);
    __m512i high = _mm512_permutex2var_epi8(t[2], k, t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(k), low, high);
}

// remap_values 64 bytes a step, the last bytes through masked loads and stores.
PX_AVX512_TARGET void remap_avx512(uint8_t* dst, const uint8_t* src, int64_t n,
                                   const uint8_t map[256]) {
    __m512i t[4];
    for (int32_t k = 0; k < 4; ++k) t[k] = _mm512_loadu_si512(map + 64 * k);
    int64_t i = 0;
    for (; i + 64 <= n; i += 64)
        _mm512_storeu_si512(dst + i, look_up64(t, _mm512_loadu_si512(src + i)));
    if (i < n) {
        __mmask64 rest = (uint64_t(1) << (n - i)) - 1;
        _mm512_mask_storeu_epi8(dst + i, rest,
                                look_up64(t, _mm512_maskz_loadu_epi8(rest, src + i)));
    }
}

}  // namespace
#endif

namespace {

// px_remap_bytes where every byte of src lies in [lowest, highest].
void remap_values(uint8_t* dst, const uint8_t* src, int64_t n, const uint8_t map[256],
                  int32_t lowest, int32_t highest) {
    int64_t i = 0;
#if PX_AVX512
    if (has_avx512()) {
        remap_avx512(dst, src, n, map);
        return;
    }
#endif
#if PX_AVX2
    if (has_avx2()) i = remap_avx2(dst, src, n, map, lowest, highest);
#else
    (void)lowest;
    (void)highest;
#endif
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

}  // namespace

void px_remap_bytes(uint8_t* dst, const uint8_t* src, int64_t n, const uint8_t map[256]) {
    remap_values(dst, src, n, map, 0, 255);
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
    for (int32_t j = 0; j < from; j += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), far);
    __m128i index = _mm_setr_epi32(from, from + 1, from + 2, from + 3);
    const __m128i four = _mm_set1_epi32(4);
    for (int32_t j = from; j < 256; j += 4) {
        __m128i drg =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.rg + 2 * j)), rg_i);
        __m128i db =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.b0 + 2 * j)), b_i);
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
        __m128i drg =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.rg + 2 * j)), rg_i);
        __m128i db =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.b0 + 2 * j)), b_i);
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

int32_t px_row_distance(const PxComponents& c, int32_t i, const int32_t dead[256]) {
#if PX_SSE2
    // As px_row_minimum, each lane keeping only its smallest distance: the block that holds
    // i first (its colours up to i masked out), then the later blocks two at a time into two
    // minima, so that each comparison waits on the one two blocks back.
    const __m128i rg_i = _mm_set1_epi32(int32_t(uint32_t(c.g[i]) << 16 | uint32_t(c.r[i])));
    const __m128i b_i = _mm_set1_epi32(c.b[i]);
    const __m128i far = _mm_set1_epi32(FAR);
    auto block = [&](int32_t j) {
        __m128i drg =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.rg + 2 * j)), rg_i);
        __m128i db =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.b0 + 2 * j)), b_i);
        __m128i d = _mm_add_epi32(_mm_madd_epi16(drg, drg), _mm_madd_epi16(db, db));
        return _mm_or_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dead + j)));
    };
    auto keep_lower = [](__m128i low, __m128i d) {
        __m128i lt = _mm_cmplt_epi32(d, low);
        return _mm_or_si128(_mm_and_si128(lt, d), _mm_andnot_si128(lt, low));
    };
    int32_t from = (i + 1) & ~3;
    __m128i low = far, low2 = far;
    if (from < 256) {
        __m128i index = _mm_setr_epi32(from, from + 1, from + 2, from + 3);
        __m128i earlier = _mm_andnot_si128(_mm_cmpgt_epi32(index, _mm_set1_epi32(i)), far);
        low = keep_lower(low, _mm_or_si128(block(from), earlier));
    }
    int32_t j = from + 4;
    for (; j + 8 <= 256; j += 8) {
        low = keep_lower(low, block(j));
        low2 = keep_lower(low2, block(j + 4));
    }
    if (j < 256) low = keep_lower(low, block(j));
    low = keep_lower(low, low2);
    int32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), low);
    int32_t m = FAR;
    for (int32_t k = 0; k < 4; ++k) m = lanes[k] < m ? lanes[k] : m;
    return m;
#else
    int32_t r = c.r[i], g = c.g[i], b = c.b[i];
    int32_t m = FAR;
    for (int32_t j = i + 1; j < 256; ++j) {
        int32_t dr = r - c.r[j], dg = g - c.g[j], db = b - c.b[j];
        int32_t d = (dr * dr + dg * dg + db * db) | dead[j];
        m = d < m ? d : m;
    }
    return m;
#endif
}

namespace {

// The smallest of 256 distances.
int32_t smallest(const int32_t v[256]) {
#if PX_SSE2
    // Four minima side by side, so that each comparison waits only on the one four blocks
    // back.
    auto keep_lower = [](__m128i low, __m128i d) {
        __m128i lt = _mm_cmplt_epi32(d, low);
        return _mm_or_si128(_mm_and_si128(lt, d), _mm_andnot_si128(lt, low));
    };
    auto at = [v](int32_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k)); };
    __m128i low[4] = {at(0), at(4), at(8), at(12)};
    for (int32_t k = 16; k < 256; k += 16) {
        for (int32_t q = 0; q < 4; ++q) low[q] = keep_lower(low[q], at(k + 4 * q));
    }
    __m128i all = keep_lower(keep_lower(low[0], low[1]), keep_lower(low[2], low[3]));
    int32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), all);
    int32_t m = lanes[0];
    for (int32_t k = 1; k < 4; ++k) m = lanes[k] < m ? lanes[k] : m;
    return m;
#else
    int32_t m = v[0];
    for (int32_t k = 1; k < 256; ++k) m = v[k] < m ? v[k] : m;
    return m;
#endif
}

// Bit k of word k / 64 set where v[k] == x[k], for k below limit (and some above it, up to
// the next multiple of 64).
void equal_bits(const int32_t v[256], const int32_t x[256], int32_t limit, uint64_t bits[4]) {
    for (int32_t w = 0; w < 4; ++w) {
        uint64_t b = 0;
        if (64 * w < limit) {
#if PX_SSE2
            for (int32_t k = 0; k < 64; k += 4) {
                __m128i eq = _mm_cmpeq_epi32(_mm_loadu_si128(
                                                 reinterpret_cast<const __m128i*>(v + 64 * w + k)),
                                             _mm_loadu_si128(
                                                 reinterpret_cast<const __m128i*>(x + 64 * w + k)));
                b |= uint64_t(uint32_t(_mm_movemask_ps(_mm_castsi128_ps(eq)))) << k;
            }
#else
            for (int32_t k = 0; k < 64; ++k) b |= uint64_t(v[64 * w + k] == x[64 * w + k]) << k;
#endif
        }
        bits[w] = b;
    }
}

// out[j] = squared distance from colour k to colour j, for every j.
void distances_from(const PxComponents& c, int32_t k, int32_t out[256]) {
#if PX_SSE2
    const __m128i rg_k = _mm_set1_epi32(int32_t(uint32_t(c.g[k]) << 16 | uint32_t(c.r[k])));
    const __m128i b_k = _mm_set1_epi32(c.b[k]);
    for (int32_t j = 0; j < 256; j += 4) {
        __m128i drg =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.rg + 2 * j)), rg_k);
        __m128i db =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.b0 + 2 * j)), b_k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                         _mm_add_epi32(_mm_madd_epi16(drg, drg), _mm_madd_epi16(db, db)));
    }
#else
    for (int32_t j = 0; j < 256; ++j) {
        int32_t dr = c.r[k] - c.r[j], dg = c.g[k] - c.g[j], db = c.b[k] - c.b[j];
        out[j] = dr * dr + dg * dg + db * db;
    }
#endif
}

#if PX_SSE2
// The palette's components and the colours out of use as 16-bit lanes, eight colours a step:
// squared differences fit 16 bits, and their sum saturates at 65535, so a smallest distance
// below that is exact and only rows whose colours all lie that far need the 32-bit pass.
struct Narrow {
    int16_t r[256], g[256], b[256];
    uint16_t dead[256];  // 0xFFFF for a colour out of use
};

void make_narrow(const PxComponents& c, const int32_t dead[256], Narrow* n) {
    for (int32_t i = 0; i < 256; ++i) {
        n->r[i] = int16_t(c.r[i]);
        n->g[i] = int16_t(c.g[i]);
        n->b[i] = int16_t(c.b[i]);
        n->dead[i] = dead[i] ? 0xFFFF : 0;
    }
}

inline __m128i min_u16(__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }

// Row i's minimum when its distance d lies below 65535, with the later colours in use at it
// as bits (bit j % 64 of bits[j / 64]).
PxRowMinimum narrow_row_at(const Narrow& n, int32_t i, int32_t d, uint64_t bits[4]) {
    const __m128i r_i = _mm_set1_epi16(n.r[i]), g_i = _mm_set1_epi16(n.g[i]),
                  b_i = _mm_set1_epi16(n.b[i]);
    const __m128i want = _mm_set1_epi16(int16_t(d));
    auto equal = [&](int32_t j) {
        auto square = [j](const int16_t* v, __m128i x) {
            __m128i e = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j)), x);
            return _mm_mullo_epi16(e, e);
        };
        __m128i e =
            _mm_adds_epu16(_mm_adds_epu16(square(n.r, r_i), square(n.g, g_i)), square(n.b, b_i));
        e = _mm_or_si128(e, _mm_loadu_si128(reinterpret_cast<const __m128i*>(n.dead + j)));
        return _mm_cmpeq_epi16(e, want);
    };
    for (int32_t w = 0; w < 4; ++w) {
        uint64_t b = 0;
        for (int32_t k = 0; k < 64; k += 16) {
            int32_t j = 64 * w + k;
            __m128i both = _mm_packs_epi16(equal(j), equal(j + 8));
            b |= uint64_t(uint32_t(_mm_movemask_epi8(both))) << k;
        }
        bits[w] = b;
    }
    // Only the later colours.
    for (int32_t w = 0; w < 4; ++w) {
        int32_t below = i + 1 - 64 * w;
        if (below >= 64)
            bits[w] = 0;
        else if (below > 0)
            bits[w] &= ~uint64_t(0) << below;
    }
    PxRowMinimum m = {d, -1, -1, 0};
    for (int32_t w = 0; w < 4; ++w) {
        if (!bits[w]) continue;
        if (m.first < 0) m.first = 64 * w + __builtin_ctzll(bits[w]);
        m.last = 64 * w + 63 - __builtin_clzll(bits[w]);
        m.ties += __builtin_popcountll(bits[w]);
    }
    return m;
}

#if PX_AVX2
// narrow_row_distance's 16-bit pass sixteen colours a step.
__attribute__((target("avx2"))) int32_t narrow_row_avx2(const Narrow& n, int32_t i) {
    const __m256i r_i = _mm256_set1_epi16(n.r[i]), g_i = _mm256_set1_epi16(n.g[i]),
                  b_i = _mm256_set1_epi16(n.b[i]);
    int32_t from = (i + 1) & ~15;
    // The colours up to i in the first block read as out of use.
    __m256i index = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i earlier = _mm256_cmpgt_epi16(_mm256_set1_epi16(int16_t(i - from + 1)), index);
    __m256i low = _mm256_set1_epi16(-1);
    for (int32_t j = from; j < 256; j += 16) {
        __m256i dr =
            _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(n.r + j)), r_i);
        __m256i dg =
            _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(n.g + j)), g_i);
        __m256i db =
            _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(n.b + j)), b_i);
        __m256i d = _mm256_adds_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(dr, dr),
                                                        _mm256_mullo_epi16(dg, dg)),
                                      _mm256_mullo_epi16(db, db));
        d = _mm256_or_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n.dead + j)));
        low = _mm256_min_epu16(low, _mm256_or_si256(d, earlier));
        earlier = _mm256_setzero_si256();
    }
    __m128i half = _mm_min_epu16(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
    return _mm_cvtsi128_si32(_mm_minpos_epu16(half)) & 0xFFFF;
}
#endif

#if PX_AVX512
// narrow_row_distance's 16-bit pass 32 colours a step.
PX_AVX512_TARGET int32_t narrow_row_avx512(const Narrow& n, int32_t i) {
    const __m512i r_i = _mm512_set1_epi16(n.r[i]), g_i = _mm512_set1_epi16(n.g[i]),
                  b_i = _mm512_set1_epi16(n.b[i]);
    int32_t from = (i + 1) & ~31;
    // The colours up to i in the first block read as out of use.
    __mmask32 earlier = __mmask32((uint64_t(1) << (i - from + 1)) - 1);
    __m512i low = _mm512_set1_epi16(-1);
    for (int32_t j = from; j < 256; j += 32) {
        __m512i dr = _mm512_sub_epi16(_mm512_loadu_si512(n.r + j), r_i);
        __m512i dg = _mm512_sub_epi16(_mm512_loadu_si512(n.g + j), g_i);
        __m512i db = _mm512_sub_epi16(_mm512_loadu_si512(n.b + j), b_i);
        __m512i d = _mm512_adds_epu16(_mm512_adds_epu16(_mm512_mullo_epi16(dr, dr),
                                                        _mm512_mullo_epi16(dg, dg)),
                                      _mm512_mullo_epi16(db, db));
        d = _mm512_or_si512(d, _mm512_loadu_si512(n.dead + j));
        low = _mm512_min_epu16(low, _mm512_mask_mov_epi16(d, earlier, _mm512_set1_epi16(-1)));
        earlier = 0;
    }
    // The lanes through memory (GCC 12 warns wrongly on the extracts and shuffles of halves).
    alignas(64) uint16_t lanes[32];
    _mm512_store_si512(lanes, low);
    auto at = [&lanes](int32_t k) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 8 * k));
    };
    __m128i quarter = _mm_min_epu16(_mm_min_epu16(at(0), at(1)), _mm_min_epu16(at(2), at(3)));
    return _mm_cvtsi128_si32(_mm_minpos_epu16(quarter)) & 0xFFFF;
}
#endif

// As px_row_distance.
int32_t narrow_row_distance(const PxComponents& c, const Narrow& n, int32_t i,
                            const int32_t dead[256]) {
    const __m128i r_i = _mm_set1_epi16(n.r[i]), g_i = _mm_set1_epi16(n.g[i]),
                  b_i = _mm_set1_epi16(n.b[i]);
    auto block = [&](int32_t j) {
        auto square = [j](const int16_t* v, __m128i x) {
            __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j)), x);
            return _mm_mullo_epi16(d, d);
        };
        __m128i d =
            _mm_adds_epu16(_mm_adds_epu16(square(n.r, r_i), square(n.g, g_i)), square(n.b, b_i));
        return _mm_or_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(n.dead + j)));
    };
    if (i >= 255) return FAR;
#if PX_AVX512
    if (has_avx512()) {
        int32_t m = narrow_row_avx512(n, i);
        return m < 0xFFFF ? m : px_row_distance(c, i, dead);
    }
#endif
#if PX_AVX2
    if (has_avx2()) {
        int32_t m = narrow_row_avx2(n, i);
        return m < 0xFFFF ? m : px_row_distance(c, i, dead);
    }
#endif
    int32_t from = (i + 1) & ~7;
    // The colours up to i in the first block read as out of use.
    __m128i index = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    __m128i earlier = _mm_cmpgt_epi16(_mm_set1_epi16(int16_t(i - from + 1)), index);
    __m128i low = _mm_or_si128(block(from), earlier), low2 = _mm_set1_epi16(-1);
    int32_t j = from + 8;
    for (; j + 16 <= 256; j += 16) {
        low = min_u16(low, block(j));
        low2 = min_u16(low2, block(j + 8));
    }
    if (j < 256) low = min_u16(low, block(j));
    low = min_u16(low, low2);
    low = min_u16(low, _mm_srli_si128(low, 8));
    low = min_u16(low, _mm_srli_si128(low, 4));
    low = min_u16(low, _mm_srli_si128(low, 2));
    int32_t m = _mm_extract_epi16(low, 0);
    return m < 0xFFFF ? m : px_row_distance(c, i, dead);
}
#endif

}  // namespace

namespace {

// Every entry of map that reads removed reads kept instead.
void merge_index(uint8_t map[256], uint8_t removed, uint8_t kept) {
#if PX_SSE2
    const __m128i from = _mm_set1_epi8(char(removed)), to = _mm_set1_epi8(char(kept));
    for (int32_t k = 0; k < 256; k += 16) {
        __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + k));
        __m128i eq = _mm_cmpeq_epi8(m, from);
        m = _mm_or_si128(_mm_and_si128(eq, to), _mm_andnot_si128(eq, m));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(map + k), m);
    }
#else
    for (int32_t k = 0; k < 256; ++k) map[k] = map[k] == removed ? kept : map[k];
#endif
}

}  // namespace

int32_t px_fit_palette(int32_t start, int32_t count, uint8_t* palette) {
    if (px_active.slot < 0 || px_active.depth != 8) return 0;
    uint32_t totals[256];
    px_count_indexes(px_active.pixels, px_active.size, totals);
    return px_fit_counted_palette(start, count, palette, totals);
}

int32_t px_fit_counted_palette(int32_t start, int32_t count, uint8_t* palette,
                               const uint32_t totals[256]) {
    if (px_active.slot < 0 || px_active.depth != 8) return 0;
    if (!palette || start < 0 || count < 1 || start + count > 256) return 0;
    uint8_t* pixels = px_active.pixels;
    int32_t size = px_active.size;

    // Pixels per index, stopping at 65535, and each index's colour as merging goes on.
    uint16_t counts[256];
    uint8_t map[256];
    int32_t used = 0;
    int32_t dead[256];
    for (int32_t i = 0; i < 256; ++i) {
        counts[i] = uint16_t(totals[i] > 0xFFFF ? 0xFFFF : totals[i]);
        map[i] = uint8_t(i);
        dead[i] = counts[i] ? 0 : FAR;
        if (counts[i]) ++used;
    }

    // The pair merged each time is the closest pair of colours in use, the first such pair in
    // the order i < j, replaced by a later pair at the same distance whose j is rarer than
    // both colours of the pair held so far. Distances never change and colours only go, so
    // each colour keeps its smallest distance to a later colour in use (and the first colour
    // at it, and how many are); the closest distance is the smallest of these, and only the
    // rows that hold it with more than one colour are walked again to settle ties.
    // When a colour goes, only the rows whose smallest distance may have been to it are
    // computed again, and a row's colours at its distance are found only once it holds the
    // closest distance (ties 0 until then). The distances stand in an array of their own, so
    // that the smallest is found many rows a step.
    PxComponents comp;
    px_palette_components(palette, &comp);
    int32_t row_distance[256];
    PxRowMinimum rows[256];
    for (int32_t i = 0; i < 256; ++i) {
        row_distance[i] = FAR;
        rows[i].ties = 0;
    }
#if PX_SSE2
    Narrow narrow;
    uint64_t row_bits[256][4];  // the colours at each row's distance, where ties is not 0
    auto row_distance_of = [&](int32_t i) { return narrow_row_distance(comp, narrow, i, dead); };
#else
    auto row_distance_of = [&](int32_t i) { return px_row_distance(comp, i, dead); };
#endif
    if (used > count) {
#if PX_SSE2
        make_narrow(comp, dead, &narrow);
#endif
        for (int32_t i = 0; i < 255; ++i) {
            if (!dead[i]) row_distance[i] = row_distance_of(i);
        }
    }
    while (used > count) {
        int32_t best = smallest(row_distance);
        if (best == FAR) break;
        int32_t best_i = -1, best_j = -1;
        auto consider = [&](int32_t i, int32_t j) {
            if (best_i >= 0) {
                // A tie replaces the best pair only for a rarer second colour.
                uint16_t low = counts[best_i] < counts[best_j] ? counts[best_i] : counts[best_j];
                if (counts[j] >= low) return;
            }
            best_i = i;
            best_j = j;
        };
        uint64_t at_best[4];
        int32_t bests[256];
        for (int32_t& x : bests) x = best;
        equal_bits(row_distance, bests, 256, at_best);
        for (int32_t w = 0; w < 4; ++w) {
            for (uint64_t b = at_best[w]; b; b &= b - 1) {
                int32_t i = 64 * w + __builtin_ctzll(b);
#if PX_SSE2
                // Below 65535 the colours at the distance are found in 16-bit lanes and kept
                // as bits; a colour among them cannot go without the row being computed again.
                if (best < 0xFFFF) {
                    if (rows[i].ties == 0) rows[i] = narrow_row_at(narrow, i, best, row_bits[i]);
                    for (int32_t v = 0; v < 4; ++v) {
                        for (uint64_t c = row_bits[i][v]; c; c &= c - 1)
                            consider(i, 64 * v + __builtin_ctzll(c));
                    }
                    continue;
                }
#endif
                if (rows[i].ties == 0) rows[i] = px_row_minimum(comp, i, dead);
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
        }
        int32_t removed = best_i, kept = best_j;
        if (counts[best_j] < counts[best_i]) removed = best_j, kept = best_i;
        merge_index(map, uint8_t(removed), uint8_t(kept));
        uint32_t sum = uint32_t(counts[kept]) + counts[removed];
        counts[kept] = uint16_t(sum > 0xFFFF ? 0xFFFF : sum);
        counts[removed] = 0;
        dead[removed] = FAR;
#if PX_SSE2
        narrow.dead[removed] = 0xFFFF;
#endif
        row_distance[removed] = FAR;
        rows[removed].ties = 0;
        --used;
        // The rows above that may have had their smallest distance to the colour that went
        // (rows out of use hold FAR, which no distance equals).
        int32_t to_removed[256];
        distances_from(comp, removed, to_removed);
        uint64_t hit[4];
        equal_bits(row_distance, to_removed, removed, hit);
        for (int32_t w = 0; w < 4; ++w) {
            for (uint64_t b = hit[w]; b; b &= b - 1) {
                int32_t i = 64 * w + __builtin_ctzll(b);
                if (i >= removed) break;
                row_distance[i] = row_distance_of(i);
                rows[i].ties = 0;
            }
        }
    }

    // Compact: survivors are renumbered in ascending order. A merged colour takes the new
    // number of the colour it went into, which may lie above it, so survivors are numbered
    // first and the merged ones looked up afterwards.
    uint8_t renumber[256];
    int32_t n = 0;
    for (int32_t k = 0; k < 256; ++k) {
        if (!counts[k]) continue;
        palette[3 * n] = palette[3 * k];
        palette[3 * n + 1] = palette[3 * k + 1];
        palette[3 * n + 2] = palette[3 * k + 2];
        renumber[k] = uint8_t(n++);
    }
    uint8_t shifted[256];
    for (int32_t k = 0; k < 256; ++k) {
        // Indexes no pixel holds keep number 0; they never occur below.
        map[k] = counts[map[k]] ? renumber[map[k]] : 0;
        shifted[k] = uint8_t(map[k] + start);
    }

    if (start > 0) {
        std::memmove(palette + 3 * start, palette, size_t(3 * count));
        std::memset(palette, 0, size_t(3 * start));
        std::memset(palette + 3 * (start + count), 0, size_t(3 * (256 - start - count)));
    }
    // The pixels hold only the values counted.
    int32_t lowest = 0, highest = 255;
    while (lowest < 255 && !totals[lowest]) ++lowest;
    while (highest > lowest && !totals[highest]) --highest;
    remap_values(pixels, pixels, size, shifted, lowest, highest);
    return 0;
}
