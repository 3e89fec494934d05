// Pieces of PCX and FLIC files built byte by byte, for the fixtures and fuzz seeds that hold
// what the writers never write: damaged sizes, rare chunks and formats.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tools/encoders/encoders.h"

// Little-endian appends.
void add16(Bytes* b, uint32_t v);
void add32(Bytes* b, uint32_t v);
void add_bytes(Bytes* b, std::initializer_list<uint32_t> values);

// A 128-byte FLIC header (magic 0xAF12 unless told) with the fields the player reads.
Bytes flic_header(int32_t width, int32_t height, uint32_t speed, uint16_t magic = 0xAF12,
                  int32_t frames = 1);
// A chunk: size (header included), type, body.
Bytes flic_chunk(uint16_t type, const Bytes& body);
// A frame (type 0xF1FA unless told) holding the chunks.
Bytes flic_frame(const std::vector<Bytes>& chunks, uint16_t type = 0xF1FA);
// A COLOR_256 body of one packet setting all 256 entries.
Bytes color256_body(const uint8_t palette[768]);
// A 128-byte PCX header; its 16 header colours are entry k = (k * 16, 255 - k, k).
Bytes pcx_header(int32_t version, int32_t bits, int32_t planes, int32_t bytes_per_line,
                 int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);
