// Checksums of what decoding left behind, and the recorded checksums they are compared with
// (one line per input: name, checksum of the input's bytes, checksum of the results).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

struct Checksum {
    uint64_t h = 1469598103934665603ull;
    // Eight bytes a step: whole 24-bit screens are folded after every frame.
    void add(const uint8_t* p, size_t n) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            h = (h ^ v) * 1099511628211ull;
            h ^= h >> 29;
        }
        for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    void add32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        add(b, 4);
    }
};

struct Golden {
    uint64_t input;
    uint64_t results;
};

inline std::map<std::string, Golden> read_golden(const std::string& path) {
    std::map<std::string, Golden> out;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string name;
        Golden g = {};
        in >> name >> std::hex >> g.input >> g.results;
        out[name] = g;
    }
    return out;
}
