// What a file holds, for `pxtool info`, and the header checks the other commands share. Every
// reader here works on the whole file in memory and checks each field against the bytes that
// exist before it uses it.
#pragma once

#include <cstdint>
#include <string>

#include "tools/encoders/encoders.h"

// The fields of a PCX header that the library uses.
struct PcxHeader {
    int32_t version, bits, planes, bytes_per_line;
    int32_t xmin, ymin, width, height;
    // 256-colour tail present (version 5, marker 12 at size - 769)
    bool has_tail;
};

// Reads and checks a PCX picture's header: false with the reason in *error when it is shorter
// than 128 bytes, not a PCX picture, has reversed bounds, or its image data is too short to
// produce every scan line ("truncated").
bool read_pcx_header(const Bytes& data, PcxHeader* out, std::string* error);

// Walks an FLI/FLC animation's frames and chunks from byte 128 as the library plays them.
// False with the reason in *error when it is not an animation or a frame or chunk runs past
// the bytes that exist ("truncated at byte N"). With report set, the description is appended
// to *report, one line for the header and one per frame.
bool walk_flic(const Bytes& data, std::string* report, std::string* error);

// The description `pxtool info` prints for a file's bytes; name is the file or member name
// (it tells a font, which has no signature). False with the reason in *error when the bytes
// are damaged or of no kind pxtool knows; *out may then hold what could be told.
bool describe(const std::string& name, const Bytes& data, std::string* out, std::string* error);
