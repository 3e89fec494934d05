// Image library archive writer: all directory blocks first (image/archive_layout.h), the
// members' bytes after them in order.
#include <cstdint>
#include <set>
#include <string>

#include "image/archive_layout.h"
#include "tools/encoders/encoders.h"
#include "tools/encoders/put_le.h"

namespace {

constexpr size_t RECORD_SIZE = ARCHIVE_RECORD_SIZE;
constexpr size_t MEMBERS_PER_BLOCK = ARCHIVE_MEMBERS_PER_BLOCK;
constexpr size_t BLOCK_SIZE = ARCHIVE_BLOCK_SIZE;
constexpr size_t NAME_SIZE = ARCHIVE_NAME_SIZE;
constexpr uint64_t FILE_LIMIT = 0xFFFFFFFFull;

// The reader upper-cases only 'a' to 'z' in its search key, so the stored name does the same.
std::string stored_name(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

}  // namespace

Bytes encode_archive(const std::vector<ArchiveMember>& members, std::string* error) {
    std::set<std::string> seen;
    for (const ArchiveMember& m : members) {
        std::string key = stored_name(m.name);
        if (key.empty() || key.size() > NAME_SIZE) {
            if (error) *error = "member name \"" + m.name + "\" must have 1 to 12 characters";
            return Bytes();
        }
        // A zero byte would end the name early and 0xFF would read as the end record.
        if (key.find('\0') != std::string::npos ||
            static_cast<uint8_t>(key[0]) == ARCHIVE_END_MARK) {
            if (error) *error = "member name \"" + m.name + "\" holds a reserved byte";
            return Bytes();
        }
        // The reader stops at the first match, so a second member of the name would be lost.
        if (!seen.insert(key).second) {
            if (error) *error = "member name \"" + key + "\" appears twice";
            return Bytes();
        }
    }

    // All directory blocks first (the first must sit at offset 0), then the data in order.
    size_t blocks =
        members.empty() ? 1 : (members.size() + MEMBERS_PER_BLOCK - 1) / MEMBERS_PER_BLOCK;
    uint64_t total = blocks * BLOCK_SIZE;
    for (const ArchiveMember& m : members) total += m.data.size();
    if (total > FILE_LIMIT) {
        if (error) *error = "archive would pass 4 GiB";
        return Bytes();
    }

    Bytes out;
    out.reserve(static_cast<size_t>(total));
    uint32_t data_at = static_cast<uint32_t>(blocks * BLOCK_SIZE);
    size_t next = 0;
    for (size_t b = 0; b < blocks; ++b) {
        size_t in_block = 0;
        for (; in_block < MEMBERS_PER_BLOCK && next < members.size(); ++in_block, ++next) {
            const ArchiveMember& m = members[next];
            std::string key = stored_name(m.name);
            for (size_t i = 0; i < NAME_SIZE; ++i)
                put8(&out, i < key.size() ? static_cast<uint8_t>(key[i]) : 0);
            put32le(&out, data_at);
            put32le(&out, static_cast<uint32_t>(m.data.size()));
            put8(&out, m.kind);
            put8(&out, 0);
            put16le(&out, 0);
            data_at += static_cast<uint32_t>(m.data.size());
        }
        // End record: 0xFF, then the next block's offset (0 after the last block).
        put8(&out, ARCHIVE_END_MARK);
        for (size_t i = 1; i < NAME_SIZE; ++i) put8(&out, 0);
        put32le(&out, b + 1 < blocks ? static_cast<uint32_t>((b + 1) * BLOCK_SIZE) : 0);
        put32le(&out, 0);
        put32le(&out, 0);
        // Unused records after the end record are never read; zero them.
        out.resize(out.size() + (MEMBERS_PER_BLOCK - in_block) * RECORD_SIZE, 0);
    }
    for (const ArchiveMember& m : members) out.insert(out.end(), m.data.begin(), m.data.end());
    return out;
}
