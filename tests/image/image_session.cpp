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
    dir = mkdtemp(&pattern[0]) != nullptr ? pattern : ::testing::TempDir() + "pximage_" + name;
    std::filesystem::create_directories(dir);
}

void ImageTest::TearDown() {
    px_flic_buffer(nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string ImageTest::write_file(const std::string& name, const Bytes& bytes) {
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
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
    return px_active.pixels + (px_active.max_row - y) * px_active.row_bytes +
           x * (px_active.depth / 8);
}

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
    h.resize(16, 0);
    // The 16 header colours: entry k is (k * 16, 255 - k, k).
    for (uint32_t k = 0; k < 16; ++k) add_bytes(&h, {k * 16, 255 - k, k});
    h.push_back(0);
    h.push_back(uint8_t(planes));
    add16(&h, uint32_t(bytes_per_line));
    h.resize(128, 0);
    return h;
}

void distinct_palette(uint8_t palette[768]) {
    for (int32_t i = 0; i < 256; ++i) {
        palette[3 * i] = uint8_t(i);
        palette[3 * i + 1] = uint8_t(255 - i);
        palette[3 * i + 2] = uint8_t((i * 7) & 255);
    }
}
