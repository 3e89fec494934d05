// FLC writer: a 128-byte header, the first frame as COLOR_256 + BYTE_RUN, every later frame as
// a DELTA_FLC against the one before, and the ring frame (last picture back to the first).
// Chunks are padded to an even size, as the format expects.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/flic_layout.h"
#include "tools/encoders/encoders.h"
#include "tools/encoders/put_le.h"

namespace {

// Packet lengths: signed count bytes, kept to 127 either way.
constexpr int32_t MAX_PACKET = 127;
// Largest even column skip a packet's skip byte can hold.
constexpr int32_t MAX_SKIP = 254;
// A skip word holds -n with its top two bits set, so n is at most 16384.
constexpr int32_t MAX_ROW_SKIP = 16384;

struct Chunk {
    uint16_t type;
    Bytes body;
};

void put_frame(Bytes* out, const std::vector<Chunk>& chunks) {
    size_t start = out->size();
    put32le(out, 0);
    put16le(out, FLIC_FRAME_TYPE);
    put16le(out, uint32_t(chunks.size()));
    out->resize(out->size() + 8, 0);
    for (const Chunk& c : chunks) {
        size_t size = FLIC_CHUNK_HEADER_SIZE + c.body.size() + (c.body.size() & 1);
        put32le(out, uint32_t(size));
        put16le(out, c.type);
        out->insert(out->end(), c.body.begin(), c.body.end());
        if (c.body.size() & 1) put8(out, 0);
    }
    patch32le(out, start, uint32_t(out->size() - start));
}

Bytes color_256(const uint8_t palette[768]) {
    Bytes body;
    put16le(&body, 1);  // one packet
    put8(&body, 0);     // skip 0
    put8(&body, 0);     // count 0 means 256
    body.insert(body.end(), palette, palette + 768);
    return body;
}

Bytes byte_run(const uint8_t* pixels, int32_t width, int32_t height) {
    Bytes body;
    Bytes row_code;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(width);
        row_code.clear();
        uint32_t packets = 0;
        int32_t x = 0;
        while (x < width) {
            int32_t run = 1;
            while (x + run < width && run < MAX_PACKET && row[x + run] == row[x]) ++run;
            if (run >= 3) {
                put8(&row_code, uint32_t(run));
                put8(&row_code, row[x]);
                x += run;
            } else {
                // Literal bytes until a run of three starts.
                int32_t n = 0;
                while (x + n < width && n < MAX_PACKET) {
                    const uint8_t* p = row + x + n;
                    if (x + n + 2 < width && p[0] == p[1] && p[1] == p[2]) break;
                    ++n;
                }
                put8(&row_code, uint32_t(256 - n));
                row_code.insert(row_code.end(), row + x, row + x + n);
                x += n;
            }
            ++packets;
        }
        // The leading packet count is obsolete; readers ignore it.
        put8(&body, packets > 255 ? 255 : packets);
        body.insert(body.end(), row_code.begin(), row_code.end());
    }
    return body;
}

uint32_t word_at(const uint8_t* row, int32_t w) {
    return uint32_t(row[2 * w]) | uint32_t(row[2 * w + 1]) << 8;
}

// One row's packets of the delta from old_row to new_row; returns the packet count.
uint32_t delta_row(const uint8_t* old_row, const uint8_t* new_row, int32_t width, Bytes* out) {
    int32_t words = width / 2;
    auto changed = [&](int32_t w) {
        return old_row[2 * w] != new_row[2 * w] || old_row[2 * w + 1] != new_row[2 * w + 1];
    };
    uint32_t packets = 0;
    int32_t column = 0;  // in pixels, always even
    int32_t w = 0;
    while (true) {
        while (w < words && !changed(w)) ++w;
        if (w == words) break;
        int32_t gap = 2 * w - column;
        // A gap too wide for one skip byte: skip what fits and rewrite one unchanged word.
        while (gap > MAX_SKIP + 1) {
            put8(out, MAX_SKIP);
            put8(out, 1);
            put16le(out, word_at(new_row, (column + MAX_SKIP) / 2));
            column += MAX_SKIP + 2;
            gap -= MAX_SKIP + 2;
            ++packets;
        }
        put8(out, uint32_t(gap));
        int32_t run = 1;
        while (w + run < words && run < MAX_PACKET &&
               word_at(new_row, w + run) == word_at(new_row, w))
            ++run;
        if (run >= 2) {
            put8(out, uint32_t(256 - run));
            put16le(out, word_at(new_row, w));
        } else {
            // Literal words while they change, until a repeat of three starts.
            run = 0;
            while (w + run < words && run < MAX_PACKET && changed(w + run)) {
                int32_t k = w + run;
                if (run > 0 && k + 2 < words && word_at(new_row, k) == word_at(new_row, k + 1) &&
                    word_at(new_row, k) == word_at(new_row, k + 2))
                    break;
                ++run;
            }
            put8(out, uint32_t(run));
            for (int32_t k = 0; k < run; ++k) put16le(out, word_at(new_row, w + k));
        }
        w += run;
        column = 2 * w;
        ++packets;
    }
    return packets;
}

// The DELTA_FLC body turning old_frame into new_frame; empty when nothing changes.
Bytes delta_flc(const uint8_t* old_frame, const uint8_t* new_frame, int32_t width, int32_t height) {
    Bytes body;
    put16le(&body, 0);  // row count, patched below
    uint32_t rows = 0;
    int32_t skip = 0;
    Bytes packets;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* a = old_frame + size_t(y) * size_t(width);
        const uint8_t* b = new_frame + size_t(y) * size_t(width);
        packets.clear();
        uint32_t count = delta_row(a, b, width, &packets);
        bool last_changed = (width & 1) && a[width - 1] != b[width - 1];
        if (count == 0 && !last_changed) {
            ++skip;
            continue;
        }
        for (; skip > 0; skip -= std::min(skip, MAX_ROW_SKIP))
            put16le(&body, uint32_t(0x10000 - std::min(skip, MAX_ROW_SKIP)));
        // An odd width's last pixel has no word of its own: it travels in a 0x80nn word.
        if (last_changed) put16le(&body, 0x8000u | b[width - 1]);
        put16le(&body, count);
        body.insert(body.end(), packets.begin(), packets.end());
        ++rows;
    }
    if (rows == 0) return Bytes();
    body[0] = uint8_t(rows);
    body[1] = uint8_t(rows >> 8);
    return body;
}

std::vector<Chunk> delta_frame(const uint8_t* old_frame, const uint8_t* new_frame, int32_t width,
                               int32_t height) {
    Bytes body = delta_flc(old_frame, new_frame, width, height);
    if (body.empty()) return {};
    return {Chunk{FLIC_DELTA_FLC, std::move(body)}};
}

}  // namespace

Bytes encode_flc(int32_t width, int32_t height, uint32_t speed_ms, const uint8_t palette[768],
                 const std::vector<std::vector<uint8_t>>& frames) {
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return Bytes();
    if (frames.empty() || frames.size() > 0xFFFF) return Bytes();
    size_t frame_size = size_t(width) * size_t(height);
    for (const std::vector<uint8_t>& f : frames) {
        if (f.size() != frame_size) return Bytes();
    }

    Bytes out(FLIC_HEADER_SIZE, 0);
    put_frame(&out, {Chunk{FLIC_COLOR_256, color_256(palette)},
                     Chunk{FLIC_BYTE_RUN, byte_run(frames[0].data(), width, height)}});
    size_t second_frame = out.size();
    for (size_t i = 1; i < frames.size(); ++i)
        put_frame(&out, delta_frame(frames[i - 1].data(), frames[i].data(), width, height));
    put_frame(&out, delta_frame(frames.back().data(), frames[0].data(), width, height));

    // The header, written once the sizes are known.
    Bytes h;
    put32le(&h, uint32_t(out.size()));
    put16le(&h, FLC_MAGIC);
    put16le(&h, uint32_t(frames.size()));  // the ring frame is not counted
    put16le(&h, uint32_t(width));
    put16le(&h, uint32_t(height));
    put16le(&h, 8);  // depth
    put16le(&h, 3);  // flags: written completely
    put32le(&h, speed_ms);
    h.resize(FLIC_ASPECT_AT, 0);
    put16le(&h, 1);  // aspect ratio 1:1
    put16le(&h, 1);
    h.resize(FLIC_FRAME1_AT, 0);
    put32le(&h, FLIC_HEADER_SIZE);
    put32le(&h, uint32_t(second_frame));
    std::copy(h.begin(), h.end(), out.begin());
    return out;
}
