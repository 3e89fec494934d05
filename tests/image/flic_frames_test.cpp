// Frame-exact checks of FLC playback on real inputs: every animation of the fuzz corpus and the
// game's two car animations is played at depths 8, 16 and 24 with every flag set, from memory
// and from the file (through the library's buffer, and for the corpus also through a 5-byte
// one, so refills fall everywhere), and what each play leaves behind (the count, the position,
// every pixel, the logical palette and the colour map) is folded into one checksum per file. The
// checksums in flic_frames.golden were taken from a decoder known to be right; a decoder that
// differs in a single pixel of a single frame fails here.
//
// To record them again (only after a deliberate change of what playback draws):
//   VANTOREL_FLIC_GOLDEN_WRITE=tests/image/flic_frames.golden ./test_image
//   --gtest_filter='FlicFrames*'
#include "image/flic_wide.h"
#include "tests/image/checksum.h"
#include "tests/image/image_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

Bytes read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint64_t bytes_hash(const Bytes& b) {
    Checksum h;
    h.add(b.data(), b.size());
    return h.h;
}

// What one play left behind.
void fold_state(Checksum* h, int32_t played, const FlicContext& ctx) {
    h->add32(uint32_t(played));
    h->add32(ctx.offset);
    h->add(px_active.pixels, size_t(px_active.size));
    const PlatPaletteEntry* palette = px_logical_palette();
    for (int32_t i = 0; i < 256; ++i) {
        uint8_t rgb[3] = {palette[i].red, palette[i].green, palette[i].blue};
        h->add(rgb, 3);
    }
    h->add(px_flic_color_map(), 256);
}

// Plays the file through the whole sweep into buffers of the given size and returns the
// checksum. origins[k] is used for PX_FLIC_AT_POSITION, chosen by the flag set.
uint64_t sweep(const std::string& path, const Bytes& file, int32_t width, int32_t height,
               const std::vector<std::pair<int32_t, int32_t>>& origins, bool tiny_reads) {
    px_image_reset();
    start_session();
    Checksum h;
    FlicContext ctx = {};
    int32_t rc = px_flic_open(path.c_str(), &ctx);
    h.add32(uint32_t(rc));
    if (rc != PX_OK) return h.h;
    std::vector<uint8_t> copy(file);
    std::vector<uint8_t> tiny(5);
    for (int32_t depth : {8, 16, 24}) {
        px_set_depth(depth);
        int32_t buffer = px_buffer_alloc(width, height);
        px_buffer_select(buffer);
        px_buffer_colors();
        for (int32_t flags = 0; flags < 32; ++flags) {
            // The player waits on the clock unless told not to; the checksum does not see
            // time, so every set plays without waiting.
            if (!(flags & PX_FLIC_NO_DELAY)) continue;
            for (int32_t source = 0; source < 2; ++source) {
                bool memory = (flags & PX_FLIC_FROM_MEMORY) != 0;
                if ((memory || !tiny_reads) && source == 1) continue;
                if (memory) {
                    px_flic_buffer(copy.data(), int32_t(copy.size()));
                } else if (source == 1) {
                    px_flic_buffer(tiny.data(), int32_t(tiny.size()));
                } else {
                    px_flic_buffer(nullptr, 0);
                }
                const auto& at = origins[size_t(flags >> 3) % origins.size()];
                px_move(at.first, at.second);
                ctx.from_memory = memory ? 1 : 0;
                px_flic_skip(&ctx, -1);
                fold_state(&h, px_flic_play(&ctx, -1, flags), ctx);
                px_flic_skip(&ctx, -1);
                h.add32(uint32_t(px_flic_skip(&ctx, 3)));
                fold_state(&h, px_flic_play(&ctx, 1, flags), ctx);
                fold_state(&h, px_flic_play(&ctx, 2, flags), ctx);
                // One frame per call to the end, as the game plays.
                px_flic_skip(&ctx, -1);
                for (int32_t k = 0; k < 100 && px_flic_play(&ctx, 1, flags) == 1; ++k) {
                    h.add(px_active.pixels, size_t(px_active.size));
                }
            }
        }
        px_flic_buffer(nullptr, 0);
        px_buffer_unselect();
        px_buffer_free(buffer);
    }
    px_set_depth(8);
    px_flic_close(&ctx);
    return h.h;
}

// Each input: its name in the golden file, its path, and how it is played.
struct Input {
    std::string name, path;
    int32_t width, height;
    std::vector<std::pair<int32_t, int32_t>> origins;
    bool tiny_reads;  // file playback also through a 5-byte transfer buffer
};

std::vector<Input> inputs() {
    std::vector<Input> out;
    // The corpus animations into a small buffer, at origins inside, across and beyond its
    // edges; the game's into the screen's size at the game's origins and across the edges.
    const std::vector<std::pair<int32_t, int32_t>> small = {{0, 0},
                                                            {150, 100},
                                                            {-30, -20},
                                                            {5000, 5000}};
    // In name order, so that every file system gives the same run.
    std::vector<std::filesystem::path> corpus;
    for (const auto& e : std::filesystem::directory_iterator(VANTOREL_FLIC_CORPUS))
        corpus.push_back(e.path());
    std::sort(corpus.begin(), corpus.end());
    for (const auto& path : corpus) {
        out.push_back({"corpus/" + path.filename().string(), path.string(), 200, 120, small, true});
    }
    const std::vector<std::pair<int32_t, int32_t>> screen = {{429, 97},
                                                             {0, 0},
                                                             {600, 400},
                                                             {-8, -3}};
    for (const char* name : {"car.FLC", "car2.FLC"}) {
        out.push_back({std::string("game/") + name, std::string(VANTOREL_DATA_DIR) + "/" + name,
                       640, 480, screen, false});
    }
    return out;
}

class FlicFrames : public ImageTest {};

TEST_F(FlicFrames, EveryFrameMatchesTheRecordedChecksums) {
    std::map<std::string, Golden> golden = read_golden(VANTOREL_FLIC_GOLDEN);
    const char* record = std::getenv("VANTOREL_FLIC_GOLDEN_WRITE");
    std::ostringstream written;
    written << "# name, checksum of the file's bytes, checksum of its frames (see "
               "flic_frames_test.cpp)\n";
    int32_t compared = 0;
    // On a processor with the AVX-512 path, the frames are checked on it and again with it
    // turned off (the path every other x86-64 processor takes).
    bool has_wide = px_flic_wide_path(true);
    for (bool wide : {true, false}) {
        if (!wide && !has_wide) break;
        px_flic_wide_path(wide);
        for (const Input& in : inputs()) {
            Bytes file = read_bytes(in.path);
            if (file.empty()) continue;
            uint64_t file_hash = bytes_hash(file);
            uint64_t frames = sweep(in.path, file, in.width, in.height, in.origins, in.tiny_reads);
            char line[200];
            std::snprintf(line, sizeof line, "%s %016llx %016llx\n", in.name.c_str(),
                          (unsigned long long)file_hash, (unsigned long long)frames);
            if (wide) written << line;
            auto g = golden.find(in.name);
            // A file whose bytes have changed since the checksums were taken (new art) has no
            // recorded frames to compare with.
            if (record || g == golden.end() || g->second.input != file_hash) continue;
            ++compared;
            EXPECT_EQ(frames, g->second.results) << in.name << (wide ? " (AVX-512)" : "");
        }
    }
    px_flic_wide_path(true);
    if (record) {
        std::ofstream(record) << written.str();
        return;
    }
    // The corpus at least must be there to compare with.
    EXPECT_GE(compared, 100);
}

}  // namespace
