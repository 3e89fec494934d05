// Little-endian byte appends shared by the writers.
#pragma once

#include <cstdint>

#include "tools/encoders/encoders.h"

inline void put8(Bytes* out, uint32_t v) { out->push_back(static_cast<uint8_t>(v)); }
inline void put16le(Bytes* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32le(Bytes* out, uint32_t v) {
    put16le(out, v & 0xFFFFu);
    put16le(out, v >> 16);
}
// Overwrites 4 bytes at pos (a size field written before its contents were known).
inline void patch32le(Bytes* out, size_t pos, uint32_t v) {
    (*out)[pos] = static_cast<uint8_t>(v);
    (*out)[pos + 1] = static_cast<uint8_t>(v >> 8);
    (*out)[pos + 2] = static_cast<uint8_t>(v >> 16);
    (*out)[pos + 3] = static_cast<uint8_t>(v >> 24);
}
