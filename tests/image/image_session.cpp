/*
 * Gives every image test a reset library and a folder of its own, which teardown removes with all
 * the fixtures in it. Archives are encoded in memory, go through the file writer into that folder
 * and are opened from there. The free functions let tests compare raw pixels and displayed
 * colours.
 */
#include "tests/image/image_session.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

void ImageTest::SetUp() {
    px_image_reset();
    start_session();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised names hold '/', which a directory name cannot.
    std::string name = info->name();
    for (char& c : name) {
        if (!isalnum(uint8_t(c))) c = '_';
    }
    // mkdtemp, not the process id, makes the folder unique: test programs run side by side, and
    // under Node every program has the same process id.
    std::string pattern = ::testing::TempDir() + "pximage_" + name + "_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the real path.
    dir = mkdtemp(&pattern[0]) != nullptr ? pattern : ::testing::TempDir() + "pximage_" + name;
    std::filesystem::create_directories(dir);
}

void ImageTest::TearDown() {
    // A failed ASSERT leaves the test body early, so the buffer it installed is dropped here too.
    px_flic_buffer(nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string ImageTest::write_file(const std::string& name, const Bytes& bytes) {
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    // EXPECT_NE does not stop the test, so a null file must not reach fwrite.
    if (!f) return path;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

int32_t ImageTest::open_archive(const std::vector<ArchiveMember>& members,
                                const std::string& name) {
    std::string error;
    Bytes archive = encode_archive(members, &error);
    EXPECT_FALSE(archive.empty()) << error;
    int32_t lib = px_lib_open(write_file(name, archive).c_str());
    EXPECT_GT(lib, 0);
    return lib;
}

std::array<uint8_t, 3> shown(int32_t i) {
    const PlatPaletteEntry& e = headless_display_palette()[i];
    return {e.red, e.green, e.blue};
}

uint8_t* pixel_at(int32_t x, int32_t y) {
    // Rows are stored bottom up: with max_row 479, y = 479 starts at offset 0.
    return px_active.pixels + (px_active.max_row - y) * px_active.row_bytes +
           x * (px_active.depth / 8);
}

void distinct_palette(uint8_t palette[768]) {
    for (int32_t i = 0; i < 256; ++i) {
        palette[3 * i] = uint8_t(i);
        palette[3 * i + 1] = uint8_t(255 - i);
        palette[3 * i + 2] = uint8_t((i * 7) & 255);
    }
}
