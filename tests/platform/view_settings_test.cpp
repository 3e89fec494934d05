// The view kept in settings.ini: what a text says, what damaged text leaves, and the file's
// place and its whole replacement in the user's configuration directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "platform/view_settings.h"

namespace fs = std::filesystem;

TEST(ViewSettings, ReadsSettingsAndSkipsWhatItCannotUse) {
    struct Case {
        const char* what;
        std::string text;
        int32_t scale, fullscreen, ignored;
        const char* first_ignored;
    };
    const Case cases[] = {
        {"empty", "", 0, 0, 0, ""},
        {"both", "scale=3\nfullscreen=1\n", 3, 1, 0, ""},
        {"spaces, CRLF, comments", "# view\r\n ; old\r\n\r\n scale = 2 \r\nfullscreen=0", 2, 0, 0,
         ""},
        {"the last one wins", "scale=2\nscale=4\n", 4, 0, 0, ""},
        {"out of range keeps the earlier", "scale=2\nscale=17\nscale=0\n", 2, 0, 2, "scale=17"},
        {"not a number", "scale=2x\nfullscreen=yes\n", 0, 0, 2, "scale=2x"},
        {"unknown key", "volume=3\nscale=2\n", 2, 0, 1, "volume=3"},
        {"no equals sign", "scale 2\n", 0, 0, 1, "scale 2"},
        {"a section header is no setting", "[view]\nscale=2\n", 2, 0, 1, "[view]"},
        {"binary junk", std::string("\x01\x02\xff\0scale=3\n", 12) + "fullscreen=1\n", 0, 1, 1,
         "????scale=3"},
        {"a long line is cut in the report", std::string(100, 'x'), 0, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t ignored = -1;
        std::string first = "stale";
        ViewSettings view = view_settings_parse(c.text.data(), c.text.size(), &ignored, &first);
        EXPECT_EQ(view.scale, c.scale);
        EXPECT_EQ(view.fullscreen, c.fullscreen);
        EXPECT_EQ(ignored, c.ignored);
        if (c.first_ignored != nullptr) {
            EXPECT_EQ(first, c.first_ignored);
        } else {
            EXPECT_EQ(first, std::string(60, 'x') + "...");
        }
    }
    // What is written reads back as the same view.
    for (ViewSettings view : {ViewSettings{1, 0}, ViewSettings{2, 1}, ViewSettings{16, 0}}) {
        std::string text = view_settings_format(view);
        int32_t ignored = -1;
        std::string first;
        ViewSettings back = view_settings_parse(text.data(), text.size(), &ignored, &first);
        EXPECT_EQ(back.scale, view.scale);
        EXPECT_EQ(back.fullscreen, view.fullscreen);
        EXPECT_EQ(ignored, 0);
    }
}

namespace {

// HOME and XDG_CONFIG_HOME pointing into a scratch folder, put back afterwards.
struct ScratchHome {
    fs::path root;
    std::string old_home, old_config;
    bool had_config;
    ScratchHome() {
        char name[] = "/tmp/view-settings-XXXXXX";
        root = mkdtemp(name);
        old_home = getenv("HOME") ? getenv("HOME") : "";
        had_config = getenv("XDG_CONFIG_HOME") != nullptr;
        old_config = had_config ? getenv("XDG_CONFIG_HOME") : "";
        setenv("HOME", (root / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        fs::create_directories(root / "home");
    }
    ~ScratchHome() {
        setenv("HOME", old_home.c_str(), 1);
        if (had_config) setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
        fs::remove_all(root);
    }
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ViewSettings, KeptInTheConfigurationDirectoryAndReplacedWhole) {
    ScratchHome scratch;
    char text[64];
    EXPECT_EQ(plat_settings_read(text, sizeof text), -1);
    // The default place: ~/.config/vantorel, made when the view is first kept.
    EXPECT_EQ(view_settings_load().scale, 0);
    view_settings_save({2, 0});
    fs::path file = scratch.root / "home" / ".config" / "vantorel" / "settings.ini";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(read_file(file), view_settings_format({2, 0}));
    EXPECT_EQ(view_settings_load().scale, 2);
    // An unchanged view is not written again; a changed one replaces the file, leaving nothing
    // else in the folder.
    fs::remove(file);
    view_settings_save({2, 0});
    EXPECT_FALSE(fs::exists(file));
    view_settings_save({3, 1});
    EXPECT_EQ(read_file(file), view_settings_format({3, 1}));
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);

    // XDG_CONFIG_HOME, when it is an absolute path, takes its place.
    setenv("XDG_CONFIG_HOME", (scratch.root / "config").c_str(), 1);
    view_settings_save({1, 0});
    EXPECT_EQ(read_file(scratch.root / "config" / "vantorel" / "settings.ini"),
              view_settings_format({1, 0}));
    // Reading stops at the buffer's end, terminated.
    EXPECT_EQ(plat_settings_read(text, 8), 7);
    EXPECT_EQ(std::string(text), view_settings_format({1, 0}).substr(0, 7));
    unsetenv("XDG_CONFIG_HOME");

    // A folder that cannot be made (a file in the way): nothing kept, and no failure.
    fs::remove_all(scratch.root / "home" / ".config");
    std::ofstream(scratch.root / "home" / ".config") << "not a folder";
    EXPECT_EQ(plat_settings_write("scale=2\n", 8), 0);
    view_settings_save({4, 0});
    EXPECT_EQ(view_settings_load().scale, 0);
}
