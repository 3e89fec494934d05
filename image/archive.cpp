// Image library archives: named members found through a chain of 792-byte directory blocks.
// One directory cache serves every archive; it belongs to whichever archive was read last.
#include <cstring>

#include "image/archive_layout.h"
#include "image/image_internal.h"
#include "platform/byte_order.h"

namespace {
// A chain longer than this is taken as damaged: 131072 members is far beyond any real archive.
constexpr int32_t MAX_BLOCKS = 4096;

struct ArchiveState {
    uint8_t directory_cache[ARCHIVE_BLOCK_SIZE];  // the directory block read last
    int32_t cache_bytes;                          // how many bytes of it the read delivered
    int32_t cache_owner;                          // the archive it came from; 0: none
    bool cache_is_first;                          // it is cache_owner's block at offset 0
};

ArchiveState archive = {};

// Reads until count bytes arrived or the file ends: 1, or 0 when a read call failed.
int32_t read_fully(PlatFile file, void* buffer, uint32_t count, uint32_t* got) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    *got = 0;
    while (*got < count) {
        uint32_t n = 0;
        if (!plat_file_read(file, out + *got, count - *got, &n)) return 0;
        if (n == 0) break;
        *got += n;
    }
    return 1;
}

// Loads the block at offset into the cache. A short block is kept: only the records that
// arrived whole are searched.
int32_t load_block(int32_t library, uint32_t offset) {
    // Until the read succeeds the cache belongs to nobody.
    archive.cache_owner = 0;
    archive.cache_is_first = false;
    if (plat_file_seek(PlatFile(library), offset, 0) < 0) return PX_ERR_IO;
    uint32_t got = 0;
    if (!read_fully(PlatFile(library), archive.directory_cache, ARCHIVE_BLOCK_SIZE, &got))
        return PX_ERR_IO;
    archive.cache_bytes = int32_t(got);
    archive.cache_owner = library;
    archive.cache_is_first = offset == 0;
    return PX_OK;
}

}  // namespace

DirectoryRecord px_current_member = {};

int32_t px_lib_open(const char* name) {
    if (!name) return 0;
    PlatFile file = plat_file_open(name);
    if (file == 0) return 0;
    if (load_block(int32_t(file), 0) != PX_OK) {
        // The handle never reaches the caller, so nobody else could close it.
        plat_file_close(file);
        return PX_ERR_IO;
    }
    return int32_t(file);
}

int32_t px_lib_locate(const char* name, int32_t library) {
    if (library <= 0) return PX_ERR_IO;
    if (!name) return PX_ERR_NOT_FOUND;
    uint8_t key[ARCHIVE_NAME_SIZE] = {};
    for (int32_t i = 0; i < ARCHIVE_NAME_SIZE && name[i]; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        key[i] = uint8_t(c);
    }
    if (archive.cache_owner != library || !archive.cache_is_first) {
        int32_t rc = load_block(library, 0);
        if (rc != PX_OK) return rc;
    }
    // A damaged chain may lead back to a block already read: Brent's method keeps one block
    // offset (moved to the current block at each power of two) and notices when the chain
    // reaches it again, within twice the cycle's length, without a second pass.
    int32_t blocks = 1;
    uint32_t kept = 0;
    int32_t since_kept = 0, power = 1;
    uint32_t current = 0;
    int32_t at = 0;
    while (true) {
        // A block cut short by the end of the file, or one without an end record, lists no
        // further members.
        if (at + ARCHIVE_RECORD_SIZE > archive.cache_bytes) return PX_ERR_NOT_FOUND;
        const uint8_t* record = archive.directory_cache + at;
        if (record[ARCHIVE_NAME_AT] == ARCHIVE_END_MARK) {
            uint32_t next = get32le(record + ARCHIVE_OFFSET_AT);
            if (next == 0) return PX_ERR_NOT_FOUND;
            if (++blocks > MAX_BLOCKS) return PX_ERR_NOT_FOUND;
            if (since_kept == power) {
                kept = current;
                power *= 2;
                since_kept = 0;
            }
            since_kept++;
            if (next == kept) return PX_ERR_NOT_FOUND;
            current = next;
            int32_t rc = load_block(library, next);
            if (rc != PX_OK) return rc;
            at = 0;
            continue;
        }
        if (std::memcmp(record + ARCHIVE_NAME_AT, key, ARCHIVE_NAME_SIZE) == 0) {
            std::memcpy(px_current_member.name, record + ARCHIVE_NAME_AT, ARCHIVE_NAME_SIZE);
            px_current_member.offset = get32le(record + ARCHIVE_OFFSET_AT);
            px_current_member.size = get32le(record + ARCHIVE_SIZE_AT);
            px_current_member.kind = record[ARCHIVE_KIND_AT];
            if (plat_file_seek(PlatFile(library), px_current_member.offset, 0) < 0)
                return PX_ERR_IO;
            return PX_OK;
        }
        at += ARCHIVE_RECORD_SIZE;
    }
}

int32_t px_lib_find(const char* name, int32_t library) {
    int32_t rc = px_lib_locate(name, library);
    if (rc != PX_OK) return rc;
    // Sizes of 2 GiB or more cannot be told apart from error codes; no caller could hold them.
    if (px_current_member.size > 0x7FFFFFFFu) return PX_ERR_IO;
    return int32_t(px_current_member.size);
}

int32_t px_lib_read(void* buffer, int32_t count, int32_t library) {
    if (count < 0 || (count > 0 && !buffer)) return PX_ERR_IO;
    uint32_t got = 0;
    if (!read_fully(PlatFile(library), buffer, uint32_t(count), &got)) return PX_ERR_IO;
    return got == uint32_t(count) ? PX_OK : PX_ERR_SHORT_READ;
}

void px_image_reset() {
    archive = ArchiveState{};
    px_current_member = DirectoryRecord{};
    px_pcx_reset();
    px_flic_reset();
}
