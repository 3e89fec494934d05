/*
 * Copies whole files between disk and memory as raw bytes, returning false with a message taken
 * from errno when a step fails.
 */
#include "tools/pxtool/tool_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

std::string reason(const std::string& path) { return path + ": " + std::strerror(errno); }

}  // namespace

bool read_whole_file(const std::string& path, Bytes* out, std::string* error) {
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = reason(path);
        return false;
    }
    // Cleared only after the open succeeds, so a failed open leaves the caller's bytes intact.
    out->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out->insert(out->end(), chunk, chunk + n);
    // fread returns 0 at end of file and on error alike; ferror tells them apart.
    bool ok = !std::ferror(f);
    if (!ok) *error = reason(path);
    std::fclose(f);
    return ok;
}

bool write_output(const std::string& path, const Bytes& bytes, std::string* error) {
    if (path == "-") {
#ifdef _WIN32
        // Text mode would write each 0x0A byte as 0x0D 0x0A.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        bool ok =
            bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
        if (std::fflush(stdout) != 0) ok = false;
        if (!ok) *error = reason("standard output");
        return ok;
    }
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = reason(path);
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered bytes, so a full disk may show up only here.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) *error = reason(path);
    return ok;
}
