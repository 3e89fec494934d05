/*
 * Builds FLIC and PCX pieces by appending fields in file order, so each function's sequence of
 * calls is its byte layout. A FLIC file nests from the inside out: bodies go into flic_chunk,
 * chunks into flic_frame, and frames follow flic_header. Arguments are cut to their field's width
 * and not checked, which lets a caller write inconsistent values.
 */
#include "tools/encoders/hand_built.h"

#include <cstring>

void add16(Bytes* b, uint32_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}

void add32(Bytes* b, uint32_t v) {
    add16(b, v & 0xFFFF);
    add16(b, v >> 16);
}

void add_bytes(Bytes* b, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values) b->push_back(uint8_t(v));
}

Bytes flic_header(int32_t width, int32_t height, uint32_t speed, uint16_t magic, int32_t frames) {
    Bytes h;
    // The file size field stays 0, even after a caller appends frames.
    add32(&h, 0);
    add16(&h, magic);
    add16(&h, uint32_t(frames));
    add16(&h, uint32_t(width));
    add16(&h, uint32_t(height));
    add16(&h, 8);
    add16(&h, 0);
    add32(&h, speed);
    h.resize(128, 0);
    return h;
}

Bytes flic_chunk(uint16_t type, const Bytes& body) {
    Bytes c;
    // The 6 is the chunk's own header: a 4-byte size and a 2-byte type.
    add32(&c, uint32_t(body.size() + 6));
    add16(&c, type);
    c.insert(c.end(), body.begin(), body.end());
    return c;
}

Bytes flic_frame(const std::vector<Bytes>& chunks, uint16_t type) {
    Bytes f;
    size_t size = 16;
    for (const Bytes& c : chunks) size += c.size();
    add32(&f, uint32_t(size));
    add16(&f, type);
    add16(&f, uint32_t(chunks.size()));
    // Zeroes the last 8 bytes of the 16-byte frame header.
    f.resize(16, 0);
    for (const Bytes& c : chunks) f.insert(f.end(), c.begin(), c.end());
    return f;
}

Bytes color256_body(const uint8_t palette[768]) {
    // One packet: skip no entries, then all 256 (a count of 0).
    Bytes b(4 + 768, 0);
    b[0] = 1;
    std::memcpy(b.data() + 4, palette, 768);
    return b;
}

Bytes pcx_header(int32_t version, int32_t bits, int32_t planes, int32_t bytes_per_line,
                 int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
    Bytes h;
    add_bytes(&h, {10, uint32_t(version), 1, uint32_t(bits)});
    add16(&h, uint32_t(xmin));
    add16(&h, uint32_t(ymin));
    add16(&h, uint32_t(xmax));
    add16(&h, uint32_t(ymax));
    // Bytes 12 to 15, the two resolution fields, stay 0.
    h.resize(16, 0);
    // The 16 header colours: entry k is (k * 16, 255 - k, k).
    for (uint32_t k = 0; k < 16; ++k) add_bytes(&h, {k * 16, 255 - k, k});
    h.push_back(0);
    h.push_back(uint8_t(planes));
    add16(&h, uint32_t(bytes_per_line));
    h.resize(128, 0);
    return h;
}
