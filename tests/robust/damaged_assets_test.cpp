// Every asset file and every archive member missing, empty, cut short and with a wrong magic
// or kind: each case ends as the game defines it (its start-up message and a clean close, or
// a game that plays on without the damaged piece), never in a crash or a hang, and a game
// that played keeps its bankroll.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "data_names.h"
#include "platform/headless.h"
#include "play/machine.h"
#include "tests/robust/robust_session.h"

namespace {

enum Outcome { SLOTS_MISSING, VANTOR_MISSING, BAD_FONT, NO_SOUND_MEMORY, PLAYS };

// How a session that plays is driven: leave the title, bet three coins and spin, look at the
// help, play the car, quit. The jackpot show (which loops until a key) ends at the next key.
constexpr uint64_t SECOND = 1000000;
constexpr uint64_t TIME_LIMIT_US = 300 * SECOND;

struct Damage {
    std::string name;  // a file of the data set, or a member of one of the archives
    std::string how;   // what is done to it (the test's name)
    std::function<void(Bytes*)> change;  // null: the name is left out
    Outcome outcome;
};

// Test output names the damage instead of dumping the record's bytes.
void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name << " " << damage.how; }

void write_bytes(const char* name, const Bytes& bytes) {
    std::FILE* file = std::fopen(name, "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

uint32_t get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The record of a member in an archive's first directory block; npos when it is not there.
size_t record_of(const Bytes& archive, const std::string& member) {
    std::string key;
    for (char c : member) key.push_back(char(std::toupper(uint8_t(c))));
    for (size_t at = 0; at + 24 <= archive.size() && at < 792 && archive[at] != 0xFF; at += 24) {
        if (std::strncmp(reinterpret_cast<const char*>(&archive[at]), key.c_str(), 12) == 0)
            return at;
    }
    return std::string::npos;
}

const char* archive_of(const std::string& member) {
    for (const char* name : {"dotfont.gxf", "vantit.pcx", "slotvan1.pcx"})
        if (member == name) return "vantor.gxi";
    return "slots.gxi";
}

bool is_file(const std::string& name) {
    for (const char* file : DATA_FILE_NAMES)
        if (name == file) return true;
    return false;
}

// Changes of the bytes of a file or member.
std::function<void(Bytes*)> cut_at(size_t n) {
    return [n](Bytes* b) { b->resize(n < b->size() ? n : b->size()); };
}
std::function<void(Bytes*)> cut_by(size_t n) {
    return [n](Bytes* b) { b->resize(b->size() > n ? b->size() - n : 0); };
}
std::function<void(Bytes*)> cut_half() {
    return [](Bytes* b) { b->resize(b->size() / 2); };
}
std::function<void(Bytes*)> set_byte(size_t at, uint8_t value) {
    return [at, value](Bytes* b) {
        if (at < b->size()) (*b)[at] = value;
    };
}
// Cuts an archive inside a member's data.
std::function<void(Bytes*)> cut_inside(const char* member, size_t into) {
    return [member, into](Bytes* b) {
        size_t record = record_of(*b, member);
        if (record == std::string::npos) return;
        b->resize(get32(*b, record + 12) + into);
    };
}
// Sets a member's kind byte in its archive's directory.
std::function<void(Bytes*)> kind(const char* member, uint8_t value) {
    return [member, value](Bytes* b) {
        size_t record = record_of(*b, member);
        if (record != std::string::npos) (*b)[record + 20] = value;
    };
}
void put32(Bytes* b, size_t at, uint32_t v) {
    for (int32_t k = 0; k < 4; k++) (*b)[at + k] = uint8_t(v >> (8 * k));
}
// Renames a member's record, so it is no longer found, and chains the directory on to a copy
// of its block whose end record names that copy again: a search for the member walks a cycle.
std::function<void(Bytes*)> cycle_without(const char* member) {
    return [member](Bytes* b) {
        size_t record = record_of(*b, member);
        if (record == std::string::npos) return;
        (*b)[record] = '#';
        size_t end = 0;
        while ((*b)[end] != 0xFF) end += 24;
        uint32_t copy_at = uint32_t(b->size());
        Bytes block(b->begin(), b->begin() + 792);
        b->insert(b->end(), block.begin(), block.end());
        put32(b, end + 12, copy_at);
        put32(b, copy_at + end + 12, copy_at);
    };
}

std::vector<Damage> damages() {
    std::vector<Damage> d = {
        {"slots.gxi", "missing", nullptr, SLOTS_MISSING},
        {"slots.gxi", "empty", cut_at(0), BAD_FONT},
        {"slots.gxi", "cut_in_first_record", cut_at(12), BAD_FONT},
        {"slots.gxi", "cut_in_directory", cut_at(100), BAD_FONT},
        {"slots.gxi", "cut_in_marfont", cut_inside("marfont.gxf", 100), BAD_FONT},
        {"slots.gxi", "cut_in_insert_sound", cut_inside("insert.wav", 30), PLAYS},
        {"slots.gxi", "cut_by_one", cut_by(1), PLAYS},
        {"slots.gxi", "directory_ends_at_once", set_byte(0, 0xFF), BAD_FONT},
        {"slots.gxi", "directory_loops_without_insert_sound", cycle_without("insert.wav"),
         NO_SOUND_MEMORY},
        {"vantor.gxi", "missing", nullptr, VANTOR_MISSING},
        {"vantor.gxi", "empty", cut_at(0), BAD_FONT},
        {"vantor.gxi", "cut_in_directory", cut_at(100), BAD_FONT},
        {"vantor.gxi", "cut_in_dotfont", cut_inside("dotfont.gxf", 300), BAD_FONT},
        {"vantor.gxi", "cut_in_title", cut_inside("vantit.pcx", 2000), PLAYS},
        {"vantor.gxi", "cut_in_machine", cut_inside("slotvan1.pcx", 129), PLAYS},
        {"vantor.gxi", "cut_by_one", cut_by(1), PLAYS},
        {"vantor.gxi", "directory_loops_without_machine", cycle_without("slotvan1.pcx"), PLAYS},
    };
    for (const char* name : {"car.FLC", "car2.FLC"}) {
        d.push_back({name, "missing", nullptr, PLAYS});
        d.push_back({name, "empty", cut_at(0), PLAYS});
        d.push_back({name, "cut_in_header", cut_at(64), PLAYS});
        d.push_back({name, "cut_in_first_frame", cut_at(200), PLAYS});
        d.push_back({name, "cut_half", cut_half(), PLAYS});
        d.push_back({name, "cut_by_one", cut_by(1), PLAYS});
        d.push_back({name, "wrong_magic", set_byte(5, 0), PLAYS});
        d.push_back({name, "frame_size_huge", set_byte(131, 0x7F), PLAYS});
    }
    for (const char* name : {"chachafm.mid", "happyfm.mid"}) {
        d.push_back({name, "missing", nullptr, PLAYS});
        d.push_back({name, "empty", cut_at(0), PLAYS});
        d.push_back({name, "cut", cut_at(10), PLAYS});
        d.push_back({name, "wrong_magic", set_byte(0, 'X'), PLAYS});
    }
    for (const char* name : {"marfont.gxf", "dotfont.gxf"}) {
        d.push_back({name, "missing", nullptr, BAD_FONT});
        d.push_back({name, "empty", cut_at(0), BAD_FONT});
        d.push_back({name, "cut_in_tables", cut_at(100), BAD_FONT});
        d.push_back({name, "cut_half", cut_half(), BAD_FONT});
        d.push_back({name, "cut_by_one", cut_by(1), BAD_FONT});
        // A font has no magic: its cell factors are what a wrong one damages.
        d.push_back({name, "no_cells", set_byte(0, 0), BAD_FONT});
        d.push_back({name, "cells_too_big", set_byte(0, 255), BAD_FONT});
        d.push_back({name, "glyph_taller_than_cell", set_byte(98 + 33, 255), BAD_FONT});
    }
    d.push_back({"slots.gxi", "marfont_of_kind_pcx", kind("marfont.gxf", 1), PLAYS});
    for (const char* name : {"click1.wav", "click2.wav", "coins1.wav", "coins2.wav", "coins3.wav",
                             "coins4.wav", "coins5.wav", "insert.wav"}) {
        d.push_back({name, "missing", nullptr, NO_SOUND_MEMORY});
        d.push_back({name, "empty", cut_at(0), NO_SOUND_MEMORY});
        d.push_back({name, "cut_in_header", cut_at(20), PLAYS});
        d.push_back({name, "cut_half", cut_half(), PLAYS});
        d.push_back({name, "wrong_magic", set_byte(3, 'X'), PLAYS});
        d.push_back({name, "data_size_huge", set_byte(43, 0x7F), PLAYS});
    }
    for (const char* name : {"slothelp.pcx", "exit.pcx", "vantit.pcx", "slotvan1.pcx"}) {
        d.push_back({name, "missing", nullptr, PLAYS});
        d.push_back({name, "empty", cut_at(0), PLAYS});
        d.push_back({name, "cut_in_header", cut_at(64), PLAYS});
        d.push_back({name, "cut_half", cut_half(), PLAYS});
        d.push_back({name, "cut_in_palette", cut_by(400), PLAYS});
        d.push_back({name, "wrong_magic", set_byte(0, 0), PLAYS});
        d.push_back({name, "huge_size", set_byte(9, 0xFF), PLAYS});
        d.push_back({name, "bits_per_pixel_3", set_byte(3, 3), PLAYS});
        d.push_back({archive_of(name), std::string(name) + "_not_a_picture", kind(name, 0), PLAYS});
    }
    return d;
}

}  // namespace

class DamagedAsset : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedAsset, EndsAsTheGameDefines) {
    const Damage& damage = GetParam();
    MemoryDir dir;
    bool file = is_file(damage.name);
    FixtureOptions options;
    if (!damage.change) {
        options.omit.push_back(damage.name);
    } else if (!file) {
        Bytes bytes = fixture_bytes(damage.name);
        damage.change(&bytes);
        options.replace[damage.name] = bytes;
    }
    write_data_set(options);
    if (file && damage.change) {
        Bytes bytes = read_file(damage.name.c_str());
        ASSERT_FALSE(bytes.empty());
        damage.change(&bytes);
        write_bytes(damage.name.c_str(), bytes);
    }

    HeadlessConfig config = fixture_config();
    config.time_limit_us = TIME_LIMIT_US;
    int32_t code = run_session(config, [] {
        headless_key_at(1 * SECOND, 'X');
        headless_key_at(2 * SECOND, '3');
        headless_key_at(20 * SECOND, 'H');
        headless_key_at(25 * SECOND, 'X');
        headless_key_at(27 * SECOND, 'C');
        headless_key_at(40 * SECOND, VK_ESCAPE);
    });
    EXPECT_EQ(code, 0);
    EXPECT_LT(headless_now_us(), TIME_LIMIT_US) << "the session was ended by the time limit";
    EXPECT_EQ(headless_memory_in_use(), 0);

    const auto& boxes = headless_message_boxes();
    if (damage.outcome == PLAYS) {
        EXPECT_TRUE(boxes.empty()) << boxes.front().text;
        // The spin was played and its accounts saved: none of the coins went astray.
        Bytes saved = read_file("slots.dat");
        ASSERT_EQ(saved.size(), 100u);
        EXPECT_EQ(stored_account(saved, 1, 0), 1);
        EXPECT_EQ(stored_account(saved, 2, 0), 3);
        EXPECT_EQ(stored_account(saved, 0, 0) + stored_account(saved, 2, 0) -
                      stored_account(saved, 3, 0),
                  100);
        return;
    }
    struct Message {
        const char* text;
        const char* caption;
    };
    const Message messages[] = {
        {"Can not find the file slots.gxi.", "POKER"},
        {"Can not find the file vantor.gxi.", "POKER"},
        {"Bad or missing font file in vantor.gxi. Can not continue.", "POKER"},
        {"Unable to allocate sound memory", "ORVANIA"},
    };
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, messages[damage.outcome].text);
    EXPECT_EQ(boxes[0].caption, messages[damage.outcome].caption);
    EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONERROR);
}

INSTANTIATE_TEST_SUITE_P(Assets, DamagedAsset, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& param) {
                             std::string name = param.param.name + "_" + param.param.how;
                             for (char& c : name) {
                                 if (!std::isalnum(uint8_t(c))) c = '_';
                             }
                             return name;
                         });
