// Palettes through libimagequant. The library runs single-threaded here (main.cpp starts the
// tool with OMP_NUM_THREADS=1) and with fixed settings, so its results repeat exactly.
#include <libimagequant.h>

#include <cstring>

#include "platform/static_colors.h"
#include "tools/assetgen/assetgen.h"

namespace {

// The system's static colours, entries 0-9 then 246-255.
const auto& STATIC = STATIC_COLORS;

// The lower quality bound of 0 means a result is not refused for being too coarse. The caller owns
// the returned attr and destroys it.
liq_attr* new_attr(int32_t colours) {
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, colours);
    liq_set_speed(attr, 3);
    liq_set_quality(attr, 0, 100);
    return attr;
}

// Squared, with no root, since only the order of distances matters. The largest value, 3 * 255 *
// 255 = 195075, stays well below the 1 << 30 that searches start from.
int32_t distance(const uint8_t* a, const uint8_t* b) {
    int32_t dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

// The index first..last of pal closest to the colour.
int32_t nearest(const Palette& pal, int32_t first, int32_t last, const uint8_t* rgb) {
    int32_t best = first;
    int32_t best_d = 1 << 30;
    for (int32_t i = first; i <= last; i++) {
        int32_t d = distance(pal.rgb + 3 * i, rgb);
        // The strict comparison keeps the lowest index when two entries are equally close.
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// Fills raw with one byte per pixel in the library's own colour numbering, which each caller then
// translates to its palette indexes. The result and attr stay the caller's; the image made here is
// released whether or not the remap succeeds.
bool remap_with(liq_result* result, liq_attr* attr, const std::vector<uint8_t>& rgba, int32_t width,
                int32_t height, float dither, std::vector<uint8_t>* raw, std::string* error) {
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), width, height, 0);
    if (!image) {
        *error = "libimagequant refused the image";
        return false;
    }
    liq_set_dithering_level(result, dither);
    raw->assign(size_t(width) * height, 0);
    liq_error e = liq_write_remapped_image(result, image, raw->data(), raw->size());
    liq_image_destroy(image);
    if (e != LIQ_OK) {
        *error = "libimagequant could not remap an image";
        return false;
    }
    return true;
}

}  // namespace

// Writes only entries 0-9 and 246-255, leaving 10-245 for the caller to fill.
void static_colours(Palette* pal) {
    for (int32_t i = 0; i < 10; i++) memcpy(pal->rgb + 3 * i, STATIC[i], 3);
    for (int32_t i = 0; i < 10; i++) memcpy(pal->rgb + 3 * (246 + i), STATIC[10 + i], 3);
}

// Quantises all the pictures together through one histogram, so a picture listed twice weighs
// double. The three vectors run in parallel, one width and height per image. The 236 colours asked
// for are exactly the slots 10-245. If quantising fails, out is left untouched.
bool build_machine_palette(const std::vector<const std::vector<uint8_t>*>& images,
                           const std::vector<int32_t>& widths, const std::vector<int32_t>& heights,
                           uint32_t emblem_rgb, MachinePalette* out, std::string* error) {
    liq_attr* attr = new_attr(236);
    liq_histogram* hist = liq_histogram_create(attr);
    for (size_t i = 0; i < images.size(); i++) {
        liq_image* image = liq_image_create_rgba(attr, images[i]->data(), widths[i], heights[i], 0);
        if (image) liq_histogram_add_image(hist, attr, image);
        if (image) liq_image_destroy(image);
    }
    liq_color black = {0, 0, 0, 255}, white = {255, 255, 255, 255};
    // Unpacks 0xRRGGBB: 0x00ff80 becomes red 0, green 255, blue 128.
    liq_color emblem = {uint8_t(emblem_rgb >> 16), uint8_t(emblem_rgb >> 8), uint8_t(emblem_rgb),
                        255};
    liq_histogram_add_fixed_color(hist, black, 0);
    liq_histogram_add_fixed_color(hist, white, 0);
    liq_histogram_add_fixed_color(hist, emblem, 0);
    liq_result* result = nullptr;
    liq_error e = liq_histogram_quantize(hist, attr, &result);
    liq_histogram_destroy(hist);
    liq_attr_destroy(attr);
    if (e != LIQ_OK) {
        *error = "libimagequant could not build the machine palette";
        return false;
    }
    // This palette belongs to result, so its colours must be copied out before liq_result_destroy.
    const liq_palette* lp = liq_get_palette(result);

    // The emblem's colour goes to 245, which no animation pixel may use; the rest fill 10-244.
    // Fixed colours may come back a step off after the library's gamma round trip, so the
    // three fixed entries are taken as the nearest and set exactly.
    Palette pal;
    static_colours(&pal);
    uint8_t want[3][3] = {{0, 0, 0}, {255, 255, 255}, {emblem.r, emblem.g, emblem.b}};
    int32_t fixed_at[3] = {-1, -1, -1};
    for (int32_t f = 0; f < 3; f++) {
        int32_t best_d = 1 << 30;
        for (uint32_t i = 0; i < lp->count; i++) {
            uint8_t c[3] = {lp->entries[i].r, lp->entries[i].g, lp->entries[i].b};
            int32_t d = distance(c, want[f]);
            // Black, white and emblem choose in that order, and an entry already taken is passed
            // over, so one entry cannot stand for two fixed colours.
            if (d < best_d && int32_t(i) != fixed_at[0] && int32_t(i) != fixed_at[1]) {
                best_d = d;
                fixed_at[f] = int32_t(i);
            }
        }
    }
    int32_t next = 10;
    for (uint32_t i = 0; i < lp->count && next <= 244; i++) {
        // Leaving out the emblem's entry makes a full set fit: 236 colours less one is 235, the
        // number of slots from 10 to 244.
        if (int32_t(i) == fixed_at[2]) continue;
        uint8_t* p = pal.rgb + 3 * next;
        p[0] = lp->entries[i].r;
        p[1] = lp->entries[i].g;
        p[2] = lp->entries[i].b;
        if (int32_t(i) == fixed_at[0]) {
            memcpy(p, want[0], 3);
            out->black_index = uint8_t(next);
        }
        if (int32_t(i) == fixed_at[1]) {
            memcpy(p, want[1], 3);
            out->white_index = uint8_t(next);
        }
        next++;
    }
    liq_result_destroy(result);
    // Fewer colours than slots: fill the rest with greys of odd levels no picture draws.
    for (int32_t grey = 1; next <= 244; grey += 2) {
        // The fillers run (1,1,2), (3,3,4) and so on. The casts wrap above 255, so a 129th filler
        // would repeat the first; the passes below separate such repeats.
        uint8_t g[3] = {uint8_t(grey), uint8_t(grey), uint8_t(grey + 1)};
        memcpy(pal.rgb + 3 * next, g, 3);
        next++;
    }
    memcpy(pal.rgb + 3 * 245, want[2], 3);
    out->emblem_index = 245;

    // The 236 colours must be distinct, or fitting the animations would merge two of them.
    // A duplicate (not one of the three exact colours) moves by one blue step; passes repeat
    // until none is left, capped because each pass removes at least one.
    for (int32_t pass = 0; pass < 300; pass++) {
        bool changed = false;
        for (int32_t i = 10; i <= 245; i++) {
            for (int32_t j = i + 1; j <= 245; j++) {
                if (distance(pal.rgb + 3 * i, pal.rgb + 3 * j) != 0) continue;
                // The entry that moves must not be an exact colour: if j is one, i moves instead.
                // With equal entries at 20 and 30 and blue 90, entry 30 gets blue 91. That may
                // match a third entry, which is why the scan repeats.
                bool j_fixed = j == out->black_index || j == out->white_index || j == 245;
                uint8_t* p = pal.rgb + 3 * (j_fixed ? i : j);
                p[2] = uint8_t(p[2] < 255 ? p[2] + 1 : p[2] - 1);
                changed = true;
            }
        }
        if (!changed) break;
    }
    out->palette = pal;
    return true;
}

// Offers the library just the palette's own colours in first..last, both ends included, then
// translates its numbering back. A range of 10 to 244 gives 235 colours. On failure indexes keeps
// its old contents.
bool remap_to_palette(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                      const Palette& pal, int32_t first, int32_t last, float dither,
                      std::vector<uint8_t>* indexes, std::string* error) {
    int32_t count = last - first + 1;
    liq_attr* attr = new_attr(count);
    liq_histogram* hist = liq_histogram_create(attr);
    std::vector<liq_histogram_entry> entries(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* c = pal.rgb + 3 * (first + i);
        liq_color colour = {c[0], c[1], c[2], 255};
        // Each colour goes in twice: as a fixed colour, so that the quantiser keeps it, and as a
        // histogram entry of count 1, so that all weigh the same.
        liq_histogram_add_fixed_color(hist, colour, 0);
        entries[size_t(i)].color = colour;
        entries[size_t(i)].count = 1;
    }
    liq_histogram_add_colors(hist, attr, entries.data(), count, 0);
    liq_result* result = nullptr;
    liq_error e = liq_histogram_quantize(hist, attr, &result);
    liq_histogram_destroy(hist);
    // The attr outlives the histogram because remap_with still needs it to create the image, so
    // each exit from here on destroys it.
    if (e != LIQ_OK) {
        liq_attr_destroy(attr);
        *error = "libimagequant could not take the palette";
        return false;
    }
    // The library's own order of the colours, back to the palette's indexes.
    const liq_palette* lp = liq_get_palette(result);
    uint8_t to_index[256] = {};
    for (uint32_t i = 0; i < lp->count; i++) {
        uint8_t c[3] = {lp->entries[i].r, lp->entries[i].g, lp->entries[i].b};
        // Nearest rather than equal, as the colours may come back slightly rounded. Searching only
        // first..last also keeps the output in range: with last at 244, no pixel can get the
        // emblem's 245.
        to_index[i] = uint8_t(nearest(pal, first, last, c));
    }
    std::vector<uint8_t> raw;
    bool ok = remap_with(result, attr, rgba, width, height, dither, &raw, error);
    liq_result_destroy(result);
    liq_attr_destroy(attr);
    if (!ok) return false;
    indexes->resize(raw.size());
    for (size_t i = 0; i < raw.size(); i++) (*indexes)[i] = to_index[raw[i]];
    return true;
}

// Makes a palette for one picture alone and stores it from entry first onwards. first + count must
// not exceed 256: 10 with 236 fills up to 245, and 0 with 256 fills the whole palette.
bool quantize_own(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, int32_t first,
                  int32_t count, float dither, IndexedImage* out, std::string* error) {
    liq_attr* attr = new_attr(count);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), width, height, 0);
    liq_result* result = nullptr;
    if (!image || liq_image_quantize(image, attr, &result) != LIQ_OK) {
        // Either the image was refused, leaving nothing to free, or quantising failed and the
        // image still has to be released.
        if (image) liq_image_destroy(image);
        liq_attr_destroy(attr);
        *error = "libimagequant could not quantise a picture";
        return false;
    }
    liq_image_destroy(image);
    std::vector<uint8_t> raw;
    // The outcome is tested only after result and attr are freed, so both exits release them. A
    // failed remap has by then already replaced the size and palette in out, but not its pixels.
    bool ok = remap_with(result, attr, rgba, width, height, dither, &raw, error);
    const liq_palette* lp = liq_get_palette(result);
    out->width = width;
    out->height = height;
    // Entries outside the stored range, and those the library did not need, stay black.
    memset(out->palette, 0, sizeof out->palette);
    for (uint32_t i = 0; i < lp->count; i++) {
        out->palette[3 * (first + i)] = lp->entries[i].r;
        out->palette[3 * (first + i) + 1] = lp->entries[i].g;
        out->palette[3 * (first + i) + 2] = lp->entries[i].b;
    }
    liq_result_destroy(result);
    liq_attr_destroy(attr);
    if (!ok) return false;
    out->pixels.resize(raw.size());
    // Pixels shift by the same offset as the colours: with first = 10, raw value 3 becomes 13,
    // whose colour was stored at byte 39.
    for (size_t i = 0; i < raw.size(); i++) out->pixels[i] = uint8_t(raw[i] + first);
    return true;
}
