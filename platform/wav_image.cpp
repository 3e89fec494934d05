#include "platform/wav_image.h"

#include <cstring>

namespace {

// A byte cursor over the image: a read past the end returns 0 and leaves
// the cursor at the end.
struct Cursor {
    const uint8_t* at;
    const uint8_t* end;
};

uint32_t get16le(Cursor* c) {
    if (c->end - c->at < 2) {
        c->at = c->end;
        return 0;
    }
    uint32_t v = uint32_t{c->at[0]} | uint32_t{c->at[1]} << 8;
    c->at += 2;
    return v;
}

uint32_t get32le(Cursor* c) {
    if (c->end - c->at < 4) {
        c->at = c->end;
        return 0;
    }
    uint32_t v = uint32_t{c->at[0]} | uint32_t{c->at[1]} << 8 | uint32_t{c->at[2]} << 16 |
                 uint32_t{c->at[3]} << 24;
    c->at += 4;
    return v;
}

bool tag_is(Cursor* c, const char* tag) {
    if (c->end - c->at < 4) {
        c->at = c->end;
        return false;
    }
    bool same = memcmp(c->at, tag, 4) == 0;
    c->at += 4;
    return same;
}

// A real sound has a handful of chunks; this bounds the walk over hostile sizes.
constexpr int32_t MAX_CHUNKS = 64;

// 32-bit IEEE float samples that are no numbers (NaN, infinite) have no sample value, and a
// player's conversion of one to an integer sample is undefined.
bool float_samples_finite(const uint8_t* data, uint32_t length) {
    for (uint32_t at = 0; at + 4 <= length; at += 4) {
        uint32_t v = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 |
                     uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
        if (((v >> 23) & 0xFFu) == 0xFFu) return false;
    }
    return true;
}

// Format tags: IEEE float samples, and the extensible format whose sub-format (the first two
// bytes of its GUID, 24 bytes into the format chunk) is the tag it stands for.
constexpr uint32_t FORMAT_IEEE_FLOAT = 3;
constexpr uint32_t FORMAT_EXTENSIBLE = 0xFFFE;

// The check of wav_image_valid; *rate gets the format's sample rate.
int32_t check_image(const void* image, size_t size, uint32_t* rate_out) {
    if (image == nullptr || size < 12) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    Cursor c = {bytes, bytes + size};
    if (!tag_is(&c, "RIFF")) return 0;
    uint32_t riff_size = get32le(&c);
    if (!tag_is(&c, "WAVE")) return 0;
    // The RIFF size counts from the "WAVE" tag; an image cut short of it is damaged.
    if (riff_size < 4 || riff_size > size - 8) return 0;
    c.end = bytes + 8 + riff_size;
    bool have_format = false;
    bool float_samples = false;
    for (int32_t chunk = 0; chunk < MAX_CHUNKS && c.end - c.at >= 8; chunk++) {
        const uint8_t* id = c.at;
        c.at += 4;
        uint32_t length = get32le(&c);
        bool is_format = memcmp(id, "fmt ", 4) == 0;
        bool is_data = memcmp(id, "data", 4) == 0;
        if (static_cast<uint64_t>(length) > static_cast<uint64_t>(c.end - c.at)) return 0;
        if (is_format) {
            if (length < 16) return 0;
            Cursor f = {c.at, c.at + length};
            uint32_t tag = get16le(&f);  // the player knows which it can decode
            uint32_t channels = get16le(&f);
            uint32_t rate = get32le(&f);
            get32le(&f);  // bytes a second
            uint32_t block_align = get16le(&f);
            uint32_t bits = get16le(&f);
            if (channels < 1 || channels > 8 || rate == 0 || block_align == 0 || bits == 0) {
                return 0;
            }
            if (tag == FORMAT_EXTENSIBLE && length >= 26)
                tag = uint32_t{c.at[24]} | uint32_t{c.at[25]} << 8;
            float_samples = tag == FORMAT_IEEE_FLOAT && bits == 32;
            *rate_out = rate;
            have_format = true;
        }
        // The data chunk must come after the format, as players read them in that order.
        if (is_data) {
            if (float_samples && !float_samples_finite(c.at, length)) return 0;
            return have_format ? 1 : 0;
        }
        // Chunks are padded to an even length.
        uint64_t step = uint64_t{length} + (length & 1u);
        if (step > static_cast<uint64_t>(c.end - c.at)) return 0;
        c.at += step;
    }
    return 0;
}

}  // namespace

int32_t wav_image_valid(const void* image, size_t size) {
    uint32_t rate = 0;
    return check_image(image, size, &rate);
}

int32_t wav_image_converts_safely(const void* image, size_t size, uint32_t output_rate) {
    uint32_t rate = 0;
    if (!check_image(image, size, &rate) || rate < WAV_MIN_CONVERTED_RATE) return 0;
    // Decoding grows the data up to 4 times (4-bit ADPCM to 16-bit samples), the format and
    // channel conversion up to 4 times (8-bit mono to 16-bit stereo), resampling by the rate
    // ratio rounded up, and the converter's work area doubles that.
    uint64_t ratio = (uint64_t{output_rate} + rate - 1) / rate;
    return uint64_t{size} * 32 * ratio <= uint64_t{INT32_MAX} ? 1 : 0;
}

uint64_t wav_image_hash(const void* image, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; i++) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
