// The layout of FLI/FLC animations, shared by the player, the writer and the tools.
//
// A 128-byte file header, then frames; each frame is a 16-byte header and its chunks, each
// chunk a 6-byte header (32-bit size including the header, 16-bit type) and its data. All
// fields are little-endian.
#pragma once

#include <cstdint>

constexpr uint32_t FLIC_HEADER_SIZE = 128;
constexpr uint32_t FLIC_FRAME_HEADER_SIZE = 16;
constexpr uint32_t FLIC_CHUNK_HEADER_SIZE = 6;

// File header fields: offsets.
constexpr int32_t FLIC_SIZE_AT = 0;     // 32 bits: the file's size
constexpr int32_t FLIC_MAGIC_AT = 4;    // 16 bits: FLI_MAGIC or FLC_MAGIC
constexpr int32_t FLIC_FRAMES_AT = 6;   // 16 bits: frames, the ring frame not counted
constexpr int32_t FLIC_WIDTH_AT = 8;    // 16 bits
constexpr int32_t FLIC_HEIGHT_AT = 10;  // 16 bits
constexpr int32_t FLIC_DEPTH_AT = 12;   // 16 bits: 8
constexpr int32_t FLIC_FLAGS_AT = 14;   // 16 bits: 3 once written completely
constexpr int32_t FLIC_SPEED_AT = 16;  // 32 bits: milliseconds a frame (FLI: 1/70 s units, 16 bits)
constexpr int32_t FLIC_ASPECT_AT = 38;  // 2 x 16 bits: aspect ratio x and y
constexpr int32_t FLIC_FRAME1_AT = 80;  // 32 bits: file offset of the first frame
constexpr int32_t FLIC_FRAME2_AT = 84;  // 32 bits: file offset of the second frame

constexpr uint16_t FLI_MAGIC = 0xAF11;
constexpr uint16_t FLC_MAGIC = 0xAF12;
constexpr uint16_t FLIC_FRAME_TYPE = 0xF1FA;
constexpr uint16_t FLIC_PREFIX_TYPE = 0xF100;

// Chunk types.
enum FlicChunkType : uint16_t {
    FLIC_COLOR_256 = 4,   // palette packets, 8 bits a component
    FLIC_DELTA_FLC = 7,   // word-oriented line changes
    FLIC_COLOR_64 = 11,   // palette packets, 6 bits a component
    FLIC_DELTA_FLI = 12,  // byte-oriented line changes
    FLIC_BLACK = 13,      // the whole frame colour 0
    FLIC_BYTE_RUN = 15,   // the whole frame, run-length coded
    FLIC_COPY = 16,       // the whole frame, uncompressed
};
