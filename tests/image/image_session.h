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
#include "tools/encoders/hand_built.h"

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

// A 256-entry palette of distinct colours: entry i is (i, 255 - i, (i * 7) & 255).
void distinct_palette(uint8_t palette[768]);
