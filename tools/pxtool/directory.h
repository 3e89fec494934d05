// An image library archive's directory, read from the whole file in memory and checked
// against it: every record within the file, every block with an end record, a chain that
// ends, and members that lie inside the file. pxtool reads members through this, so a size
// field is never trusted before it has been compared with the bytes that exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/encoders/encoders.h"

struct DirectoryEntry {
    std::string name;  // the stored name, bytes that would not print shown as \xNN
    uint8_t key[12];   // the stored name field as the library compares it
    uint32_t offset;   // first byte of the member
    uint32_t size;     // its length
    uint8_t kind;      // 1 for a PCX picture
    size_t record_at;  // file offset of its directory record
};

struct Directory {
    std::vector<DirectoryEntry> members;  // in chain order
    std::vector<size_t> blocks;           // file offsets of the directory blocks
};

// Reads the directory chain. False, with the reason in *error, when the file is not an archive
// (a record before the first end record that holds no member name, or no end record in the
// first block), is truncated (the file ends before a block's end record: "truncated at byte
// N"), or the chain is damaged (a block without an end record, a chain that loops).
bool read_directory(const Bytes& file, Directory* out, std::string* error);

// The member the library would find for a name (letters a-z upper-cased, first 12
// characters): the first in chain order; nullptr when there is none.
const DirectoryEntry* find_member(const Directory& directory, const std::string& name);

// Empty when the member lies inside the file; otherwise why not ("... exceeds the archive:
// truncated at byte N").
std::string member_bounds_error(const DirectoryEntry& member, size_t file_size);
