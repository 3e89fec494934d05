// File access for pxtool: whole files in and out, "-" meaning standard output, and errors that
// carry the system's reason.
#pragma once

#include <string>

#include "platform/byte_order.h"

#include "tools/encoders/encoders.h"

// Reads a whole file; false with "PATH: reason" in *error.
bool read_whole_file(const std::string& path, Bytes* out, std::string* error);
// Writes bytes to a file, or to standard output for "-"; false with "PATH: reason" in *error.
bool write_output(const std::string& path, const Bytes& bytes, std::string* error);

// Little-endian fields of file data; the caller has checked the bytes exist.
inline uint32_t get16be(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
inline uint32_t get32be(const uint8_t* p) { return get16be(p) << 16 | get16be(p + 2); }
