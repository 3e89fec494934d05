// The generated data files, as the asset tests read them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A file of the build's data directory.
inline std::string data_path(const char* name) {
    return std::string(VANTOREL_DATA_DIR) + "/" + name;
}

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> read_whole(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    fclose(f);
    return out;
}
