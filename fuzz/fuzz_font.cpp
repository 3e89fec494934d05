// Bitmap fonts: the input registered as a font image of exactly its size, then measured and
// printed in every justification with several spacings, at and beyond the buffer's edges and
// with no buffer at all, with texts holding escapes, every byte value and the input itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_session.h"
#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"

namespace {

constexpr int32_t WIDTH = 61;  // rounded up to 64: the last columns are row padding
constexpr int32_t HEIGHT = 23;
// Inside, on every edge and corner, beyond each edge, and near the ends of the coordinates.
// clang-format off
const int32_t positions[][2] = {
    {0, 0},    {30, 11},    {WIDTH - 1, HEIGHT - 1}, {WIDTH, HEIGHT}, {-5, -5},
    {-200, 12}, {30, 400},  {2147483000, 5},         {5, -2147483000},
};
// clang-format on
const int32_t spacings[] = {0, 6, -3};

std::vector<std::string> texts(const uint8_t* data, size_t size) {
    std::vector<std::string> out = {"AB", "\x7f_AB\x7f_", "A\x7f",
                                    "\x7f\xf9"
                                    "CHERRY\x7f_7\x7f"};
    std::string every;
    for (int32_t c = 0; c < 256; c++) every.push_back(char(c));
    out.push_back(every);
    // The input's own bytes, longer than the 256 a print uses when the input is.
    out.push_back(std::string(reinterpret_cast<const char*>(data), size < 300 ? size : 300));
    return out;
}

void draw_all(const std::vector<std::string>& strings) {
    int32_t k = 0;
    for (const auto& position : positions) {
        px_set_spacing(spacings[k++ % 3]);
        for (int32_t h = -1; h <= 1; h++) {
            for (int32_t v = -1; v <= 1; v++) {
                px_set_text_mode(h, v);
                for (const std::string& s : strings) {
                    int32_t n = int32_t(s.size());
                    // A print draws the first 256 bytes; the width measures all of them.
                    int32_t width = px_text_width(s.data(), n < 256 ? n : 256);
                    px_move(position[0], position[1]);
                    px_print(s.data(), n);
                    if (px_position_y() != position[1]) {
                        std::fprintf(stderr, "px_print moved y\n");
                        std::abort();
                    }
                    // Left-justified, x moves on by exactly the width of what was printed.
                    bool small = position[0] > -1000000 && position[0] < 1000000;
                    if (h < 0 && small && px_position_x() != position[0] + width) {
                        std::fprintf(stderr, "x moved %d, width %d\n",
                                     px_position_x() - position[0], width);
                        std::abort();
                    }
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    fuzz_reset_library();
    if (size > 0x7FFFFFFF) return 0;
    uint8_t* image = fuzz_copy(data, size);
    int32_t number = px_font_load(image, int32_t(size));
    if (number < 0 || number > 32) std::abort();
    if (number > 0) {
        std::vector<std::string> strings = texts(data, size);
        int32_t handle = px_buffer_alloc(WIDTH, HEIGHT);
        if (handle < 0) std::abort();
        px_buffer_select(handle);
        draw_all(strings);
        // Without a buffer nothing is drawn, but x moves and colours change.
        px_buffer_unselect();
        draw_all(strings);
        px_buffer_free(handle);
    }
    std::free(image);
    fuzz_check_released();
    return 0;
}
