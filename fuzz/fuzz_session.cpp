/*
 * Keeps one process-wide session: a scratch directory and the amount of platform memory in use
 * once setup is done. fuzz_start fills it and must run before fuzz_write, which builds paths from
 * the directory, and fuzz_check_released, which compares with that amount. An input's bytes travel
 * as a file or as a heap copy; afterwards the check frees the pixel buffers, and a mismatch aborts
 * the process.
 */
#include "fuzz/fuzz_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"
#include "platform/headless.h"

namespace {

struct FuzzSession {
    std::string dir;      // the scratch directory
    int64_t memory_base;  // plat_mem_alloc bytes in use once set up
    bool started;         // fuzz_start has run
};
FuzzSession session = {};

int32_t window_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    return plat_def_window_proc(window, message, wparam, lparam);
}

void remove_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(session.dir, ignored);
}

}  // namespace

void fuzz_start() {
    if (session.started) return;
    session.started = true;
    // Memory-backed when the machine has it: harnesses write a file for every input.
    char pattern[64];
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(pattern, sizeof pattern, "%s/vantorel-fuzz-XXXXXX", base);
    if (!mkdtemp(pattern)) std::abort();
    session.dir = pattern;
    // Exit handlers run in reverse order of registration, so remove_dir still finds session.dir
    // alive. abort() skips them and leaves the directory behind.
    std::atexit(remove_dir);

    HeadlessConfig config;
    config.current_dir_writable = 1;
    // Animations may ask for an hour a frame; the virtual clock may run as far as it likes.
    config.time_limit_us = UINT64_MAX / 4;
    headless_reset(config);
    plat_register_class("PXFUZZ", CS_OWNDC, window_proc);
    PlatWindow window = plat_create_window("PXFUZZ", "fuzz", WS_POPUP, 0, 0, 640, 480);
    px_set_dc(plat_get_dc(window));
    px_realize_palette(px_make_palette());
    px_init();
    // Taken last, so whatever setup itself allocated counts as expected.
    session.memory_base = headless_memory_in_use();
}

void fuzz_reset_library() {
    px_font_reset();
    px_image_reset();
    px_init();
    px_set_depth(8);
}

void fuzz_check_released() {
    px_buffer_unselect();
    // Buffers an input left allocated are freed here and so are no leak. The test below is for
    // inequality: releasing memory that setup allocated aborts too.
    for (int32_t handle = 0; handle < 32; handle++) px_buffer_free(handle);
    if (headless_memory_in_use() != session.memory_base) {
        std::fprintf(stderr, "memory in use %lld, expected %lld\n",
                     static_cast<long long>(headless_memory_in_use()),
                     static_cast<long long>(session.memory_base));
        std::abort();
    }
    if (headless_open_files() != 0) {
        std::fprintf(stderr, "%d files left open\n", headless_open_files());
        std::abort();
    }
}

std::string fuzz_write(const char* name, const uint8_t* data, size_t size) {
    std::string path = session.dir + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    return path;
}

const std::string& fuzz_dir() { return session.dir; }

uint8_t* fuzz_copy(const uint8_t* data, size_t size) {
    // malloc(0) may return null, which would pass for a failure, so an empty input gets one byte.
    // The caller owns the block.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!copy) std::abort();
    if (size) std::memcpy(copy, data, size);
    return copy;
}
