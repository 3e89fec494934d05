// Archive directory walk and member reads on an archive file written from the input: every
// name the game asks for and every name the first directory block lists is searched, in two
// handles of the same file so that the directory cache changes owner, and every member found
// is read whole and compared with the input bytes it names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_session.h"
#include "gfx/pixmotor.h"
#include "image/image_internal.h"

namespace {

// The members the game reads from its two archives.
const char* const game_members[] = {
    "marfont.gxf",  "dotfont.gxf", "click1.wav", "click2.wav",   "coins1.wav",
    "coins2.wav",   "coins3.wav",  "coins4.wav", "coins5.wav",   "insert.wav",
    "slothelp.pcx", "exit.pcx",    "vantit.pcx", "slotvan1.pcx",
};
// Member reads are capped so that a size field of gigabytes costs no more than this.
constexpr int32_t READ_CAP = 1 << 16;

void fail(const char* what, int32_t value) {
    std::fprintf(stderr, "%s: %d\n", what, value);
    std::abort();
}

void search(const std::string& name, int32_t library, const uint8_t* data, size_t size) {
    int32_t found = px_lib_find(name.c_str(), library);
    if (found < 0) {
        if (found != PX_ERR_IO && found != PX_ERR_NOT_FOUND) fail("px_lib_find", found);
        return;
    }
    uint32_t offset = px_current_member.offset;
    int32_t count = found < READ_CAP ? found : READ_CAP;
    std::vector<uint8_t> block(size_t(count) + 1);
    int32_t rc = px_lib_read(block.data(), count, library);
    if (rc != PX_OK && rc != PX_ERR_SHORT_READ && rc != PX_ERR_IO) fail("px_lib_read", rc);
    // A complete read delivers exactly the member's bytes of the file.
    if (rc == PX_OK && count > 0) {
        if (uint64_t(offset) + uint64_t(count) > size) fail("read past the file", count);
        if (std::memcmp(block.data(), data + offset, size_t(count)) != 0)
            fail("member bytes differ", count);
    }
    // Reading on past the member (and the file) is harmless.
    uint8_t tail[64];
    rc = px_lib_read(tail, sizeof tail, library);
    if (rc != PX_OK && rc != PX_ERR_SHORT_READ && rc != PX_ERR_IO) fail("px_lib_read", rc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    fuzz_reset_library();
    std::string path = fuzz_write("a.gxi", data, size);

    std::vector<std::string> names(game_members,
                                   game_members + sizeof game_members / sizeof *game_members);
    // The names of the first block's records, up to its end record, as the key of a search.
    for (size_t at = 0; at + 24 <= size && at < 792 && data[at] != 0xFF; at += 24) {
        char name[13] = {};
        std::memcpy(name, data + at, 12);
        names.push_back(name);
    }
    names.push_back("");
    names.push_back("a-name-longer-than-twelve");

    int32_t a = px_lib_open(path.c_str());
    int32_t b = px_lib_open(path.c_str());
    if (a < 0 || b < 0) fail("px_lib_open", a < 0 ? a : b);
    if (a > 0 && b > 0) {
        for (const std::string& name : names) {
            search(name, a, data, size);
            search(name, b, data, size);
        }
        for (const std::string& name : names) search(name, a, data, size);
        plat_file_close(PlatFile(a));
        plat_file_close(PlatFile(b));
    } else {
        if (a > 0) plat_file_close(PlatFile(a));
        if (b > 0) plat_file_close(PlatFile(b));
    }
    fuzz_check_released();
    return 0;
}
