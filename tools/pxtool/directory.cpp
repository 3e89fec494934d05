/*
 * Parses a chained member directory out of a file held in memory and looks up members in it.
 * read_directory starts at byte 0 and goes through the records block by block, where an end record
 * either closes the chain or gives the offset of the next block. It fills a local Directory and
 * hands it over on success, so a failed read leaves the caller's as it was. Member positions are
 * not compared with the file there; member_bounds_error does that and has to be asked before a
 * member's bytes are touched.
 */
#include "tools/pxtool/directory.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "image/archive_layout.h"
#include "tools/pxtool/tool_io.h"

namespace {

constexpr size_t RECORD_SIZE = ARCHIVE_RECORD_SIZE;
constexpr size_t RECORDS_PER_BLOCK = ARCHIVE_RECORDS_PER_BLOCK;
constexpr size_t NAME_SIZE = ARCHIVE_NAME_SIZE;

// A stored name: non-empty, printable up to its terminator (or all 12 bytes).
bool name_valid(const uint8_t* rec) {
    if (rec[0] == 0) return false;
    for (size_t k = 0; k < NAME_SIZE && rec[k]; ++k)
        if (rec[k] < 32 || rec[k] > 126) return false;
    return true;
}

std::string shown_name(const uint8_t* rec) {
    std::string name;
    for (size_t k = 0; k < NAME_SIZE && rec[k]; ++k) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", rec[k]);
        name += rec[k] >= 32 && rec[k] < 127 ? std::string(1, char(rec[k])) : std::string(hex);
    }
    return name;
}

}  // namespace

bool read_directory(const Bytes& file, Directory* out, std::string* error) {
    Directory dir;
    std::set<size_t> seen;
    size_t block = 0;
    if (file.empty()) {
        *error = "not an archive (the file is empty)";
        return false;
    }
    for (;;) {
        // A link may point back to an earlier block, and without the visited offsets the walk
        // would then go round for ever.
        if (!seen.insert(block).second) {
            *error = "damaged: the directory chain loops back to the block at byte " +
                     std::to_string(block);
            return false;
        }
        dir.blocks.push_back(block);
        bool ended = false;
        for (size_t r = 0; r < RECORDS_PER_BLOCK && !ended; ++r) {
            size_t at = block + r * RECORD_SIZE;
            // The first test keeps the subtraction from wrapping when a link points past the end.
            // A block at the end of the file may be cut short as long as its end record is
            // complete.
            if (at >= file.size() || file.size() - at < RECORD_SIZE) {
                *error = "truncated at byte " + std::to_string(file.size()) +
                         ": the directory block at byte " + std::to_string(block) +
                         " has no end record";
                return false;
            }
            const uint8_t* rec = file.data() + at;
            if (rec[ARCHIVE_NAME_AT] == ARCHIVE_END_MARK) {
                uint32_t next = get32le(rec + ARCHIVE_OFFSET_AT);
                // Zero can serve as the end of the chain because the first block lies at byte 0,
                // so a link to it would be a loop.
                if (next == 0) {
                    *out = std::move(dir);
                    return true;
                }
                block = next;
                ended = true;
                break;
            }
            // The same finding is worded by position: with no member accepted yet the file is no
            // archive, later it is a damaged one.
            if (!name_valid(rec)) {
                *error = std::string(dir.members.empty() ? "not an archive" : "damaged") +
                         ": the directory record at byte " + std::to_string(at) +
                         " holds no member name";
                return false;
            }
            DirectoryEntry e;
            e.name = shown_name(rec);
            std::memcpy(e.key, rec, NAME_SIZE);
            e.offset = get32le(rec + ARCHIVE_OFFSET_AT);
            e.size = get32le(rec + ARCHIVE_SIZE_AT);
            e.kind = rec[ARCHIVE_KIND_AT];
            e.record_at = at;
            dir.members.push_back(e);
        }
        // ended tells a block that linked onwards from one whose records ran out.
        if (!ended) {
            *error = std::string(dir.blocks.size() == 1 ? "not an archive" : "damaged") +
                     ": the directory block at byte " + std::to_string(block) +
                     " has no end record";
            return false;
        }
    }
}

const DirectoryEntry* find_member(const Directory& directory, const std::string& name) {
    // The whole field is compared, so the zero filling lets a short name match a stored one padded
    // with zeros. Longer names are cut: background.pcx becomes BACKGROUND.P.
    uint8_t key[NAME_SIZE] = {};
    for (size_t k = 0; k < NAME_SIZE && k < name.size(); ++k) {
        char c = name[k];
        key[k] = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    // The result points into directory.members and holds while that vector is unchanged.
    for (const DirectoryEntry& e : directory.members)
        if (std::memcmp(e.key, key, NAME_SIZE) == 0) return &e;
    return nullptr;
}

std::string member_bounds_error(const DirectoryEntry& member, size_t file_size) {
    // The sum is made in 64 bits; in 32 bits an offset of 0xFFFFFFF0 and a size of 0x20 would wrap
    // to 0x10 and pass. A member that ends exactly at the end of the file is inside.
    if (uint64_t(member.offset) + member.size <= file_size) return {};
    return "member " + member.name + " (" + std::to_string(member.size) + " bytes at byte " +
           std::to_string(member.offset) + ") exceeds the archive: truncated at byte " +
           std::to_string(file_size);
}
