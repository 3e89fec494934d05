// Everything a session acquires is released by its shutdown, whether it played or its
// start-up stopped at a failure: memory, files, cursors. The archives are the exception: they
// stay open for the life of the program, and only they.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "play/layout.h"
#include "present/sound.h"
#include "present/ui.h"
#include "shell/input.h"
#include "shell/window.h"
#include "tests/robust/robust_session.h"

namespace {

constexpr uint64_t SECOND = 1000000;

struct Session {
    const char* what;
    std::vector<std::string> omit;  // left out of the data set
    size_t message_boxes;           // the start-up failure's message, if any
    int32_t archives_open;          // the archives the start-up opened
};

}  // namespace

TEST(Leaks, EveryShutdownReleasesWhatTheStartUpMade) {
    const Session sessions[] = {
        {"a whole session", {}, 0, 2},
        {"no slots.gxi", {"slots.gxi"}, 1, 0},
        {"no vantor.gxi", {"vantor.gxi"}, 1, 1},
        {"no dotfont", {"dotfont.gxf"}, 1, 2},
        {"no insert sound", {"insert.wav"}, 1, 2},
    };
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.what);
        MemoryDir dir;
        FixtureOptions options;
        options.omit = s.omit;
        write_data_set(options);
        HeadlessConfig config = fixture_config();
        begin_session(config);
        std::vector<PlatCursor> cursors = {ui_cursors().hand, ui_cursors().arrow,
                                           ui_cursors().wait};
        for (PlatCursor cursor : cursors) {
            std::vector<uint8_t> and_plane, xor_plane;
            int32_t hot_x = 0, hot_y = 0;
            if (cursor != 0) {
                ASSERT_TRUE(headless_cursor_planes(cursor, &and_plane, &xor_plane, &hot_x, &hot_y));
            }
        }
        if (s.message_boxes == 0) {
            ASSERT_NE(cursors[0], 0u);
        }
        // Every screen and command that allocates or opens something on its way.
        const uint32_t keys[] = {'X', '3', 'H', 'X', 'A', 'X',      'B',
                                 'X', 'C', 'M', 'S', '2', VK_ESCAPE};
        uint64_t at = headless_now_us();
        for (uint32_t key : keys) headless_key_at(at += 15 * SECOND, key);
        EXPECT_EQ(finish_session(), 0);
        EXPECT_EQ(headless_message_boxes().size(), s.message_boxes);
        // The backend's count starts at 0 with every session.
        EXPECT_EQ(headless_memory_in_use(), 0);
        EXPECT_EQ(headless_open_files(), s.archives_open);
        EXPECT_EQ(headless_live_palettes(), 0);
        for (PlatCursor cursor : cursors) {
            if (cursor == 0) continue;
            std::vector<uint8_t> and_plane, xor_plane;
            int32_t hot_x = 0, hot_y = 0;
            EXPECT_FALSE(headless_cursor_planes(cursor, &and_plane, &xor_plane, &hot_x, &hot_y))
                << "cursor " << cursor << " was not destroyed";
        }
    }
}
