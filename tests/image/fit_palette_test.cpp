// The palette fit against a plain implementation of its rule kept here: every pair of colours
// in use scanned for each merge, counters that stop at 65535 one pixel at a time. Both run on
// the same generated buffers and palettes (random ones, palettes full of equal colours and
// equal distances, colours with equal pixel counts, and colours whose counts saturate), and
// must agree on every palette byte and every pixel.
#include "tests/image/image_session.h"

#include <cstring>
#include <random>

namespace {

using FitPaletteTest = ImageTest;

void reference_fit(int32_t start, int32_t count, uint8_t* palette, std::vector<uint8_t>* pixels) {
    uint16_t counts[256] = {};
    uint8_t map[256];
    for (uint8_t p : *pixels) {
        if (counts[p] != 0xFFFF) ++counts[p];
    }
    int32_t used = 0;
    for (int32_t i = 0; i < 256; ++i) {
        map[i] = uint8_t(i);
        if (counts[i]) ++used;
    }
    while (used > count) {
        int32_t best = -1, bi = -1, bj = -1;
        for (int32_t i = 0; i < 255; ++i) {
            for (int32_t j = i + 1; j < 256; ++j) {
                if (!counts[i] || !counts[j]) continue;
                int32_t dr = palette[3 * i] - palette[3 * j];
                int32_t dg = palette[3 * i + 1] - palette[3 * j + 1];
                int32_t db = palette[3 * i + 2] - palette[3 * j + 2];
                int32_t d = dr * dr + dg * dg + db * db;
                bool take = best < 0 || d < best ||
                            (d == best && counts[j] < std::min(counts[bi], counts[bj]));
                if (take) best = d, bi = i, bj = j;
            }
        }
        int32_t removed = counts[bj] < counts[bi] ? bj : bi;
        int32_t kept = removed == bi ? bj : bi;
        for (uint8_t& m : map) {
            if (m == removed) m = uint8_t(kept);
        }
        counts[kept] =
            uint16_t(std::min<uint32_t>(0xFFFF, uint32_t(counts[kept]) + counts[removed]));
        counts[removed] = 0;
        --used;
    }
    uint8_t number[256] = {};
    uint8_t compact[768];
    std::memcpy(compact, palette, 768);
    int32_t n = 0;
    for (int32_t k = 0; k < 256; ++k) {
        if (!counts[k]) continue;
        std::memcpy(compact + 3 * n, compact + 3 * k, 3);
        number[k] = uint8_t(n++);
    }
    uint8_t out[768] = {};
    if (start > 0) {
        std::memcpy(out + 3 * start, compact, size_t(3 * count));
    } else {
        std::memcpy(out, compact, 768);
    }
    std::memcpy(palette, out, 768);
    for (uint8_t& p : *pixels) p = uint8_t((counts[map[p]] ? number[map[p]] : 0) + start);
}

enum Kind { RANDOM, COARSE, DUPLICATES, EQUAL_COUNTS, SATURATED };

struct Case {
    Kind kind;
    int32_t width, height;
    int32_t start, count;
    std::vector<uint8_t> pixels;  // memory order of the buffer
    uint8_t palette[768];
};

Case generate(std::mt19937* rng, int32_t number) {
    auto below = [&](int32_t n) { return int32_t((*rng)() % uint32_t(n)); };
    Case c;
    c.kind = Kind(number % 5);
    c.width = c.kind == SATURATED ? 400 : 4 * (4 + below(30));
    c.height = c.kind == SATURATED ? 400 : 8 + below(100);
    // Mostly the game's window of entries 10 to 245, else any window.
    if (number % 3) {
        c.start = 10, c.count = 236;
    } else {
        c.start = below(64);
        c.count = 1 + below(256 - c.start);
    }
    for (int32_t i = 0; i < 768; ++i) {
        switch (c.kind) {
        case COARSE: c.palette[i] = uint8_t(20 * below(3)); break;  // equal colours and distances
        default: c.palette[i] = uint8_t(below(256)); break;
        }
    }
    if (c.kind == DUPLICATES) {
        for (int32_t k = 0; k < 80; ++k)
            std::memcpy(c.palette + 3 * below(256), c.palette + 3 * below(256), 3);
    }
    // The colours in use, then the pixels.
    // Mostly more colours than the window holds, so that they merge.
    int32_t colours = c.kind == SATURATED ? 240 + below(17)
                      : below(4)          ? std::min(256, c.count + 1 + below(60))
                                          : 1 + below(256);
    std::vector<uint8_t> in_use(256);
    for (int32_t i = 0; i < 256; ++i) in_use[size_t(i)] = uint8_t(i);
    std::shuffle(in_use.begin(), in_use.end(), *rng);
    in_use.resize(size_t(colours));
    size_t size = size_t(c.width) * size_t(c.height);
    c.pixels.resize(size);
    if (c.kind == EQUAL_COUNTS) {
        // As many pixels of each colour as the buffer allows, the rest in the first colour.
        for (size_t k = 0; k < size; ++k)
            c.pixels[k] = in_use[k < size / colours * colours ? k % colours : 0];
    } else if (c.kind == SATURATED) {
        // Two or three colours with more than 65535 pixels each, the others a few; in runs.
        int32_t big = 2 + below(2);
        size_t at = 0;
        for (int32_t k = big; k < colours; ++k) {
            for (int32_t n = 1 + below(40); n > 0 && at < size; --n)
                c.pixels[at++] = in_use[size_t(k)];
        }
        for (size_t k = at; k < size; ++k)
            c.pixels[k] = in_use[size_t((k - at) * size_t(big) / (size - at))];
    } else {
        // Runs of random lengths, as pictures have.
        for (size_t k = 0; k < size;) {
            uint8_t v = in_use[size_t(below(colours))];
            for (int32_t n = 1 + below(below(4) ? 4 : 60); n > 0 && k < size; --n)
                c.pixels[k++] = v;
        }
    }
    return c;
}

// On the AVX-512, the AVX2 and the SSE2 forms of the loops in turn (the same where the
// processor lacks the wider ones).
TEST_F(FitPaletteTest, MatchesThePlainRuleOnGeneratedPalettes) {
    std::mt19937 rng(17);
    int32_t merged_cases = 0;
    for (int32_t number = 0; number < 800; ++number) {
        // In turn the widest forms, the AVX2 forms and the SSE2 forms.
        px_allow_avx512(number % 3 == 0);
        px_allow_avx2(number % 3 != 2);
        Case c = generate(&rng, number / 2);
        SCOPED_TRACE(testing::Message() << "case " << number << " kind " << c.kind << " window "
                                        << c.start << "+" << c.count);
        int32_t handle = new_buffer(c.width, c.height);
        ASSERT_GE(handle, 0);
        ASSERT_EQ(size_t(px_active.size), c.pixels.size());
        std::memcpy(px_active.pixels, c.pixels.data(), c.pixels.size());
        uint8_t palette[768];
        std::memcpy(palette, c.palette, 768);
        EXPECT_EQ(px_fit_palette(c.start, c.count, palette), 0);

        std::vector<uint8_t> expected = c.pixels;
        uint8_t expected_palette[768];
        std::memcpy(expected_palette, c.palette, 768);
        reference_fit(c.start, c.count, expected_palette, &expected);
        std::vector<uint8_t> got(px_active.pixels, px_active.pixels + px_active.size);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(0, std::memcmp(palette, expected_palette, 768));
        std::vector<bool> seen(256);
        int32_t distinct = 0;
        for (uint8_t p : c.pixels) {
            if (!seen[p]) seen[p] = true, ++distinct;
        }
        if (distinct > c.count) ++merged_cases;
        px_buffer_unselect();
        px_buffer_free(handle);
        if (HasFailure()) break;
    }
    px_allow_avx2(true);
    px_allow_avx512(true);
    // Most cases must have had to merge, or the comparison proves little.
    EXPECT_GT(merged_cases, 400);
}

}  // namespace
