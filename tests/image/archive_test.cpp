#include "tests/image/image_session.h"

#include "image/archive_layout.h"
#include "platform/byte_order.h"

#include <cstring>

namespace {

using ArchiveTest = ImageTest;

ArchiveMember member(const std::string& name, size_t size, uint8_t fill, uint8_t kind = 0) {
    ArchiveMember m;
    m.name = name;
    m.data.assign(size, fill);
    m.kind = kind;
    return m;
}

// 70 members fill three directory blocks (32 + 32 + 6).
std::vector<ArchiveMember> seventy_members() {
    std::vector<ArchiveMember> members;
    for (int32_t i = 0; i < 70; ++i)
        members.push_back(member("m" + std::to_string(i) + ".bin", size_t(i * 3), uint8_t(i)));
    members[5] = member("slotvan1.pcx", 300, 0xAB, MEMBER_PCX);  // 12 characters: no terminator
    members[6] = member("empty.wav", 0, 0);
    return members;
}

// Every member of a three-block archive is found by its name in any case and reads back
// exactly, in an order that jumps between the blocks.
TEST_F(ArchiveTest, EveryMemberOfThreeBlocksReadsBack) {
    std::vector<ArchiveMember> members = seventy_members();
    int32_t lib = open_archive(members);
    for (int32_t i : {69, 0, 64, 5, 33, 6, 68, 1, 40}) {
        const ArchiveMember& m = members[size_t(i)];
        SCOPED_TRACE(m.name);
        ASSERT_EQ(px_lib_find(m.name.c_str(), lib), int32_t(m.data.size()));
        EXPECT_EQ(px_current_member.kind, m.kind);
        std::vector<uint8_t> got(m.data.size() + 1, 0x5A);
        EXPECT_EQ(px_lib_read(got.data(), int32_t(m.data.size()), lib), 0);
        EXPECT_TRUE(std::equal(m.data.begin(), m.data.end(), got.begin()));
        EXPECT_EQ(got.back(), 0x5A);
    }
    // Read on from where the previous read stopped.
    ASSERT_EQ(px_lib_find("SLOTVAN1.PCX", lib), 300);
    uint8_t part[200];
    EXPECT_EQ(px_lib_read(part, 200, lib), 0);
    EXPECT_EQ(px_lib_read(part, 100, lib), 0);
    EXPECT_EQ(part[99], 0xAB);
    // Only the first 12 characters count.
    EXPECT_EQ(px_lib_find("slotvan1.pcx.old", lib), 300);
    EXPECT_EQ(px_lib_find("m70.bin", lib), PX_ERR_NOT_FOUND);
}

// A member stored with lower-case letters can never be found: the key is always upper case.
TEST_F(ArchiveTest, LowerCaseStoredNameIsNeverFound) {
    const int32_t R = ARCHIVE_RECORD_SIZE;
    Bytes a(ARCHIVE_BLOCK_SIZE, 0);
    std::memcpy(a.data(), "click1.wav", 10);
    put32le(a.data() + ARCHIVE_OFFSET_AT, ARCHIVE_BLOCK_SIZE + 24);  // anywhere is fine
    put32le(a.data() + ARCHIVE_SIZE_AT, 4);
    std::memcpy(a.data() + R, "CLICK2.WAV", 10);
    put32le(a.data() + R + ARCHIVE_SIZE_AT, 2);
    a[2 * R] = ARCHIVE_END_MARK;  // end record, no next block
    a.resize(ARCHIVE_BLOCK_SIZE + 8, 1);
    int32_t lib = px_lib_open(write_file("lower.gxi", a).c_str());
    ASSERT_GT(lib, 0);
    EXPECT_EQ(px_lib_find("click1.wav", lib), PX_ERR_NOT_FOUND);
    EXPECT_EQ(px_lib_find("CLICK1.WAV", lib), PX_ERR_NOT_FOUND);
    EXPECT_EQ(px_lib_find("click2.wav", lib), 2);
}

// The one directory cache follows whichever archive was searched last: members of the same
// name in two archives, and a search that left the cache on A's third block, never leak into
// the next search.
TEST_F(ArchiveTest, CacheReloadsAfterAnotherArchiveOrALaterBlock) {
    std::vector<ArchiveMember> members_a = seventy_members();
    members_a[0] = member("same.bin", 11, 0xA1);
    int32_t a = open_archive(members_a, "a.gxi");
    int32_t b = open_archive({member("same.bin", 22, 0xB2), member("only_b", 1, 1)}, "b.gxi");
    uint8_t byte = 0;
    EXPECT_EQ(px_lib_find("same.bin", a), 11);
    EXPECT_EQ(px_lib_find("same.bin", b), 22);
    EXPECT_EQ(px_lib_read(&byte, 1, b), 0);
    EXPECT_EQ(byte, 0xB2);
    EXPECT_EQ(px_lib_find("same.bin", a), 11);
    EXPECT_EQ(px_lib_read(&byte, 1, a), 0);
    EXPECT_EQ(byte, 0xA1);
    EXPECT_EQ(px_lib_find("only_b", a), PX_ERR_NOT_FOUND);
    EXPECT_EQ(px_lib_find("m65.bin", a), 65 * 3);
    EXPECT_EQ(px_lib_find("same.bin", a), 11);
    EXPECT_EQ(px_lib_find("only_b", b), 1);
}

TEST_F(ArchiveTest, ReadsAndOpensThatFallShort) {
    int32_t lib = open_archive({member("tail.bin", 10, 0x77)});
    ASSERT_EQ(px_lib_find("tail.bin", lib), 10);
    uint8_t got[16];
    std::memset(got, 0, sizeof got);
    EXPECT_EQ(px_lib_read(got, 16, lib), PX_ERR_SHORT_READ);
    EXPECT_EQ(got[9], 0x77);
    EXPECT_EQ(got[10], 0);
    EXPECT_EQ(px_lib_read(got, -1, lib), PX_ERR_IO);

    EXPECT_EQ(px_lib_open((dir + "/missing.gxi").c_str()), 0);
    EXPECT_EQ(headless_open_files(), 1);
    EXPECT_EQ(px_lib_find("tail.bin", 0), PX_ERR_IO);
}

// Damaged directories end every search with a defined code and no read past what arrived.
TEST_F(ArchiveTest, DamagedDirectoriesEndTheSearch) {
    struct Case {
        const char* what;
        Bytes file;
    };
    const int32_t B = ARCHIVE_BLOCK_SIZE;
    Bytes self_chain(B * 2, 0);
    self_chain[0] = ARCHIVE_END_MARK;
    put32le(self_chain.data() + ARCHIVE_OFFSET_AT, B);  // the next block is the second
    self_chain[B] = ARCHIVE_END_MARK;
    put32le(self_chain.data() + B + ARCHIVE_OFFSET_AT, B);  // ... which names itself again
    Bytes three_cycle(B * 3, 0);                            // 0, then B, 2B, B, 2B, ...
    for (int32_t b = 0; b < 3; ++b) {
        three_cycle[B * b] = ARCHIVE_END_MARK;
        put32le(three_cycle.data() + B * b + ARCHIVE_OFFSET_AT, b == 1 ? 2 * B : B);
    }
    Bytes beyond(B, 0);
    beyond[0] = ARCHIVE_END_MARK;
    put32le(beyond.data() + ARCHIVE_OFFSET_AT, 0x100000);  // far past the end of the file
    Bytes no_end(B, 0);                                    // 33 records, none an end record
    for (int32_t r = 0; r < ARCHIVE_RECORDS_PER_BLOCK; ++r)
        std::memcpy(no_end.data() + ARCHIVE_RECORD_SIZE * r, "JUNK", 4);
    Bytes short_block(100, 0);  // four whole records of zero names, then nothing
    const Case cases[] = {
        {"chain that cycles", self_chain},   {"chain that cycles through two blocks", three_cycle},
        {"next block past the end", beyond}, {"block without an end record", no_end},
        {"block cut short", short_block},    {"empty file", Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t lib = px_lib_open(write_file("damaged.gxi", c.file).c_str());
        ASSERT_GT(lib, 0);
        EXPECT_EQ(px_lib_find("ABSENT", lib), PX_ERR_NOT_FOUND);
        plat_file_close(PlatFile(lib));
    }
}

TEST(ArchiveEncoder, RefusesNamesThatCouldNotBeFound) {
    const std::vector<std::string> bad = {"", "thirteen.char", "TWICE", "\xFFname"};
    for (const std::string& name : bad) {
        SCOPED_TRACE(name);
        std::string error;
        std::vector<ArchiveMember> members = {member(name, 1, 0)};
        if (name == "TWICE") members = {member("twice", 1, 0), member("TWICE", 1, 0)};
        EXPECT_TRUE(encode_archive(members, &error).empty());
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
