// The layout of an image library archive (".gxi"), shared by the reader, the packer and the
// tools: a chain of directory blocks, each 33 records of 24 bytes, then the members' bytes.
//
// A record is a member name (12 bytes, upper case, zero-padded), its offset and size (32-bit
// little-endian, the offset from the start of the file), its kind (1 = PCX picture) and three
// unused bytes. The last record in use of each block is the end record: first byte 0xFF, and
// in the offset field the next block's offset (0 after the last block).
#pragma once

#include <cstdint>

constexpr int32_t ARCHIVE_RECORD_SIZE = 24;
constexpr int32_t ARCHIVE_RECORDS_PER_BLOCK = 33;
constexpr int32_t ARCHIVE_BLOCK_SIZE = ARCHIVE_RECORDS_PER_BLOCK * ARCHIVE_RECORD_SIZE;
// A block holds up to 32 members: one record always ends it.
constexpr int32_t ARCHIVE_MEMBERS_PER_BLOCK = ARCHIVE_RECORDS_PER_BLOCK - 1;
constexpr int32_t ARCHIVE_NAME_SIZE = 12;
constexpr uint8_t ARCHIVE_END_MARK = 0xFF;

// Field offsets within a record.
constexpr int32_t ARCHIVE_NAME_AT = 0;
constexpr int32_t ARCHIVE_OFFSET_AT = 12;  // the end record: the next block's offset
constexpr int32_t ARCHIVE_SIZE_AT = 16;
constexpr int32_t ARCHIVE_KIND_AT = 20;
