// PCX decoding: the input is the one member (kind 1) of an archive, shown into buffers of
// several sizes with every flag combination, at positions inside, across and beyond the
// buffers' edges. Whatever the picture holds, the static palette entries stay as they are.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_session.h"
#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"
#include "image/image_internal.h"

namespace {

constexpr int32_t BLOCK_SIZE = 792;

struct Shape {
    int32_t width, height;
    int32_t x, y;  // the graphics position for PX_PCX_AT_POSITION
};
// The game's screen and reel buffers, a width that is rounded up, and positions across the
// right and bottom edges and left of and above the buffer.
// clang-format off
const Shape shapes[] = {
    {13, 7, 0, 0}, {56, 1024, 40, 1000}, {100, 37, -7, -3}, {640, 480, 600, 440},
};
// clang-format on
// Flags of the game's own calls; the big buffer only sees these (a fit over 640 x 480 pixels
// is the slow part).
const int32_t game_flags[] = {0, PX_PCX_NO_FIT,
                              PX_PCX_NO_PALETTE | PX_PCX_AT_POSITION | PX_PCX_NO_FIT};

void put32(uint8_t* p, uint32_t v) {
    for (int32_t i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> static_entries() {
    const PlatPaletteEntry* palette = px_logical_palette();
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < 256; i++) {
        if (i >= 10 && i <= 245) continue;
        out.insert(out.end(),
                   {palette[i].red, palette[i].green, palette[i].blue, palette[i].flags});
    }
    return out;
}

void show(int32_t library, int32_t flags, const Shape& shape) {
    px_move(shape.x, shape.y);
    std::vector<uint8_t> before = static_entries();
    int32_t rc = px_show_pcx("P.PCX", flags, library);
    if (rc != PX_OK && rc != PX_ERR_NOT_PCX) {
        std::fprintf(stderr, "px_show_pcx: %d\n", rc);
        std::abort();
    }
    if (static_entries() != before) {
        std::fprintf(stderr, "a static palette entry changed (flags %d)\n", flags);
        std::abort();
    }
}

int32_t select_new(int32_t width, int32_t height) {
    int32_t handle = px_buffer_alloc(width, height);
    if (handle < 0) std::abort();
    px_buffer_select(handle);
    px_buffer_colors();
    return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    fuzz_reset_library();
    // The input's length picks the forms of the pixel loops, so that the AVX2 and SSE2 forms
    // are driven too and not only the widest the processor has.
    px_allow_avx512(size % 3 == 0);
    px_allow_avx2(size % 3 != 2);
    // One directory block: the member, then the end record; the member's bytes follow.
    std::vector<uint8_t> archive(BLOCK_SIZE, 0);
    std::memcpy(archive.data(), "P.PCX", 5);
    put32(&archive[12], BLOCK_SIZE);
    put32(&archive[16], uint32_t(size));
    archive[20] = MEMBER_PCX;
    archive[24] = 0xFF;
    archive.insert(archive.end(), data, data + size);
    std::string path = fuzz_write("p.gxi", archive.data(), archive.size());
    int32_t library = px_lib_open(path.c_str());
    if (library <= 0) std::abort();

    for (const Shape& shape : shapes) {
        int32_t handle = select_new(shape.width, shape.height);
        if (shape.width == 640) {
            for (int32_t flags : game_flags) show(library, flags, shape);
        } else {
            for (int32_t flags = 0; flags < 16; flags++) show(library, flags, shape);
        }
        px_buffer_unselect();
        px_buffer_free(handle);
    }

    // A caller's tiny transfer buffer moves every refill onto a different byte.
    std::vector<uint8_t> tiny(7);
    px_flic_buffer(tiny.data(), int32_t(tiny.size()));
    int32_t handle = select_new(40, 30);
    show(library, 0, shapes[0]);
    px_flic_buffer(nullptr, 0);
    px_buffer_unselect();
    px_buffer_free(handle);

    // A deeper buffer is no picture target.
    px_set_depth(16);
    handle = select_new(32, 32);
    show(library, 0, shapes[0]);
    px_buffer_unselect();
    px_buffer_free(handle);
    px_set_depth(8);

    plat_file_close(PlatFile(library));
    fuzz_check_released();
    return 0;
}
