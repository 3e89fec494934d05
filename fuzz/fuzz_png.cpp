// The tools' PNG reader: any input is refused with a reason or gives a picture whose pixels all
// index its palette (or, read as any kind, three bytes a pixel); an accepted indexed picture
// written again reads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/encoders/png_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PngPicture any;
    std::string any_error;
    if (decode_png(data, size, &any, &any_error)) {
        size_t pixels = size_t(any.image.width) * size_t(any.image.height);
        if (any.indexed ? any.image.pixels.size() != pixels : any.rgb.size() != pixels * 3)
            std::abort();
    } else if (any_error.empty()) {
        std::abort();
    }
    IndexedImage image;
    int32_t entries = 0;
    std::string error;
    if (!decode_png_indexed(data, size, &image, &entries, &error)) {
        if (error.empty()) {
            std::fprintf(stderr, "refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    if (entries < 1 || entries > 256 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height))
        std::abort();
    for (uint8_t v : image.pixels)
        if (v >= entries) std::abort();
    Bytes again = encode_png_indexed(image, entries, PNG_FILTER_ADAPTIVE);
    IndexedImage back;
    int32_t back_entries = 0;
    if (!decode_png_indexed(again.data(), again.size(), &back, &back_entries, &error)) {
        std::fprintf(stderr, "a written picture does not read back: %s\n", error.c_str());
        std::abort();
    }
    if (back.pixels != image.pixels || back_entries != entries ||
        std::memcmp(back.palette, image.palette, 768) != 0) {
        std::fprintf(stderr, "a written picture reads back differently\n");
        std::abort();
    }
    return 0;
}
