// Pixel-exact checks of PCX decoding and fitting on real inputs: every picture of the fuzz
// corpus and the game's pictures are shown with the game's flags and the others into buffers
// of several sizes at positions inside, across and beyond their edges, and what each show
// leaves behind (the result, every pixel and the logical palette) is folded into one checksum
// per picture. pcx_pictures.golden holds the checksums of a decoder known to be right.
//
// To record them again (only after a deliberate change of what decoding draws):
//   VANTOREL_PCX_GOLDEN_WRITE=tests/image/pcx_pictures.golden ./test_image
//   --gtest_filter='PcxPictures*'
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/image/checksum.h"
#include "tests/image/image_session.h"

namespace {

Bytes read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Shape {
    int32_t width, height, x, y;
};

class PcxPictures : public ImageTest {
protected:
    // Shows the picture through every shape and flag set and returns the checksum.
    uint64_t sweep(const Bytes& pcx, bool small_only) {
        std::string error;
        Bytes archive = encode_archive({ArchiveMember{"P.PCX", pcx, MEMBER_PCX}}, &error);
        std::string path = write_file("p.gxi", archive);
        const Shape shapes[] = {{13, 7, 0, 0},
                                {100, 37, -7, -3},
                                {640, 480, 0, 0},
                                {640, 480, 600, 440}};
        Checksum h;
        for (const Shape& shape : shapes) {
            if (small_only && shape.width > 100) continue;
            px_image_reset();
            start_session();
            int32_t lib = px_lib_open(path.c_str());
            int32_t buffer = new_buffer(shape.width, shape.height);
            for (int32_t flags : {0, 1, 2, 3, 8, 9, 10, 11}) {
                // A known picture to draw over, so that fitting sees pixels outside the new one.
                for (int32_t i = 0; i < px_active.size; ++i)
                    px_active.pixels[i] = uint8_t(i * 7 + flags);
                px_move(shape.x, shape.y);
                h.add32(uint32_t(px_show_pcx("P.PCX", flags, lib)));
                h.add(px_active.pixels, size_t(px_active.size));
                const PlatPaletteEntry* palette = px_logical_palette();
                for (int32_t i = 0; i < 256; ++i) {
                    uint8_t rgb[3] = {palette[i].red, palette[i].green, palette[i].blue};
                    h.add(rgb, 3);
                }
            }
            px_buffer_unselect();
            px_buffer_free(buffer);
            plat_file_close(PlatFile(lib));
        }
        return h.h;
    }
};

// The bytes of one member of one of the game's archives.
Bytes game_member(const std::string& archive, const char* member) {
    int32_t lib = px_lib_open(archive.c_str());
    if (lib <= 0) return {};
    int32_t size = px_lib_find(member, lib);
    Bytes b(size > 0 ? size_t(size) : 0);
    if (size <= 0 || px_lib_read(b.data(), size, lib) != 0) b.clear();
    plat_file_close(PlatFile(lib));
    return b;
}

TEST_F(PcxPictures, EveryPictureMatchesTheRecordedChecksums) {
    struct Input {
        std::string name;
        Bytes pcx;
        bool small_only;
    };
    std::vector<Input> inputs;
    // In name order, so that every file system gives the same run.
    std::vector<std::filesystem::path> corpus;
    for (const auto& e : std::filesystem::directory_iterator(VANTOREL_PCX_CORPUS))
        corpus.push_back(e.path());
    std::sort(corpus.begin(), corpus.end());
    for (const auto& path : corpus) {
        // Small buffers only: fitting 640 x 480 pixels is the slow part.
        inputs.push_back({"corpus/" + path.filename().string(), read_bytes(path.string()), true});
    }
    const std::string data = VANTOREL_DATA_DIR;
    const struct {
        const char* archive;
        const char* member;
    } game[] = {{"slots.gxi", "EXIT.PCX"},
                {"slots.gxi", "SLOTHELP.PCX"},
                {"vantor.gxi", "slotvan1.pcx"}};
    for (const auto& g : game) {
        Bytes b = game_member(data + "/" + g.archive, g.member);
        if (!b.empty()) inputs.push_back({std::string("game/") + g.member, b, false});
    }

    std::map<std::string, Golden> golden = read_golden(VANTOREL_PCX_GOLDEN);
    const char* record = std::getenv("VANTOREL_PCX_GOLDEN_WRITE");
    std::ostringstream written;
    written << "# name, checksum of the picture's bytes, checksum of what showing it left (see "
               "pcx_pictures_test.cpp)\n";
    int32_t compared = 0;
    for (const Input& in : inputs) {
        Checksum bytes;
        bytes.add(in.pcx.data(), in.pcx.size());
        uint64_t results = sweep(in.pcx, in.small_only);
        char line[200];
        std::snprintf(line, sizeof line, "%s %016llx %016llx\n", in.name.c_str(),
                      (unsigned long long)bytes.h, (unsigned long long)results);
        written << line;
        auto g = golden.find(in.name);
        // A picture whose bytes have changed since (new art) has nothing to compare with.
        if (record || g == golden.end() || g->second.input != bytes.h) continue;
        ++compared;
        EXPECT_EQ(results, g->second.results) << in.name;
        // The same on the AVX2 forms of the pixel loops without the AVX-512 ones, and on the
        // SSE2 forms (each the same as above where the processor lacks the wider forms).
        px_allow_avx512(false);
        EXPECT_EQ(sweep(in.pcx, in.small_only), g->second.results) << in.name << " (AVX2)";
        px_allow_avx2(false);
        EXPECT_EQ(sweep(in.pcx, in.small_only), g->second.results) << in.name << " (SSE2)";
        px_allow_avx2(true);
        px_allow_avx512(true);
    }
    if (record) {
        std::ofstream(record) << written.str();
        return;
    }
    EXPECT_GE(compared, 100);
}

}  // namespace
