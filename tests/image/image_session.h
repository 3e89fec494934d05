// A fresh library on a fresh headless platform for every image test, with helpers to write
// fixture files and to build small archives, pictures and animations byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/pixmotor.h"
#include "image/image_internal.h"
#include "platform/headless.h"
#include "tests/gfx/gfx_session.h"
#include "tools/encoders/encoders.h"

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes bytes to a file of this test's own and returns its path.
    std::string write_file(const std::string& name, const Bytes& bytes);
    // Packs the members into an archive file and opens it.
    int32_t open_archive(const std::vector<ArchiveMember>& members,
                         const std::string& name = "a.gxi");

    std::string dir;
};

// The colour the display shows for palette entry i.
std::array<uint8_t, 3> shown(int32_t i);
// Byte address of pixel (x, y) in the active buffer.
uint8_t* pixel_at(int32_t x, int32_t y);

// Little-endian appends for hand-built fixtures.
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
// A 128-byte PCX header.
Bytes pcx_header(int32_t version, int32_t bits, int32_t planes, int32_t bytes_per_line,
                 int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);
// A 256-entry palette of distinct colours: entry i is (i, 255 - i, (i * 7) & 255).
void distinct_palette(uint8_t palette[768]);
