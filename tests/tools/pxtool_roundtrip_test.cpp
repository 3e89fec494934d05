// The modding round trip through the real pxtool: a picture of the game's archive exported as
// an indexed PNG, one pixel changed, imported and packed back, and the new archive read by the
// library as the game reads it (px_show_pcx with PX_PCX_NO_FIT).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/gfx/gfx_session.h"
#include "tools/encoders/png_io.h"
#include "tools/pxtool/tool_io.h"

namespace {

namespace fs = std::filesystem;

int run(const std::string& command) {
    int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class PxtoolRoundTrip : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        work = fs::temp_directory_path() / ("pxtool-roundtrip-" + std::to_string(getpid()));
        fs::create_directories(work);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(work, ec);
        GfxTest::TearDown();
    }
    std::string pxtool(const std::string& args) { return quoted(PXTOOL_PATH) + " " + args; }
    fs::path work;
};

IndexedImage read_png(const fs::path& path) {
    Bytes file;
    IndexedImage image;
    int32_t entries = 0;
    std::string error;
    EXPECT_TRUE(read_whole_file(path.string(), &file, &error)) << error;
    EXPECT_TRUE(decode_png_indexed(file.data(), file.size(), &image, &entries, &error)) << error;
    EXPECT_EQ(entries, 256);
    return image;
}

TEST_F(PxtoolRoundTrip, AnEditedPixelShowsInTheGamesArchive) {
    const fs::path data = VANTOREL_DATA_DIR;
    const std::string archive = quoted(data / "vantor.gxi");
    ASSERT_EQ(run(pxtool("pcx " + archive + ":slotvan1.pcx " + quoted(work / "machine.png"))), 0);
    IndexedImage image = read_png(work / "machine.png");
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);

    // Change one pixel to another colour of the free range 10-245.
    const int32_t x = 321, y = 123;
    uint8_t old_value = image.pixels[size_t(y) * 640 + x];
    uint8_t new_value = uint8_t(old_value == 200 ? 201 : 200);
    image.pixels[size_t(y) * 640 + x] = new_value;
    std::string error;
    ASSERT_TRUE(write_output((work / "machine.png").string(), encode_png_indexed(image), &error)) << error;

    ASSERT_EQ(run(pxtool("import " + quoted(work / "machine.png") + " " + quoted(work / "slotvan1.pcx") +
                         " --like " + archive + ":slotvan1.pcx")),
              0);
    for (const char* member : {"dotfont.gxf", "vantit.pcx"})
        ASSERT_EQ(run(pxtool("extract " + archive + " " + member + " " + quoted(work / member))), 0);
    ASSERT_EQ(run(pxtool("pack " + quoted(work / "vantor.gxi") + " " + quoted(work / "dotfont.gxf") + " " +
                         quoted(work / "vantit.pcx") + " " + quoted(work / "slotvan1.pcx"))),
              0);

    int32_t library = px_lib_open((work / "vantor.gxi").string().c_str());
    ASSERT_GT(library, 0);
    new_buffer(640, 480);
    ASSERT_EQ(px_show_pcx("slotvan1.pcx", PX_PCX_NO_FIT, library), 0);
    EXPECT_EQ(px_get_pixel(x, y), new_value);
    // Everything else is as exported, and the palette entries 10-245 are the picture's.
    image.pixels[size_t(y) * 640 + x] = old_value;
    size_t changed = 0;
    for (int32_t py = 0; py < 480; ++py)
        for (int32_t px = 0; px < 640; ++px)
            if (px_get_pixel(px, py) != image.pixels[size_t(py) * 640 + px]) ++changed;
    EXPECT_EQ(changed, 1u);
    const PlatPaletteEntry* palette = px_logical_palette();
    EXPECT_EQ(palette[new_value].red, image.palette[3 * new_value]);
    EXPECT_EQ(palette[new_value].green, image.palette[3 * new_value + 1]);
    EXPECT_EQ(palette[new_value].blue, image.palette[3 * new_value + 2]);
    plat_file_close(PlatFile(library));
}

std::string file_text(const fs::path& path) {
    Bytes bytes;
    std::string error;
    read_whole_file(path.string(), &bytes, &error);
    return std::string(bytes.begin(), bytes.end());
}

// The widest picture import writes is one the library still decodes; one pixel more is refused
// at import, with the reason.
TEST_F(PxtoolRoundTrip, ImportTakesExactlyTheWidthsTheLibraryDecodes) {
    struct Case {
        int32_t width;
        int want;
        const char* error;
    };
    const Case cases[] = {{10176, 0, ""}, {10177, 1, "10177 pixels wide; the game's picture decoder takes at most 10176"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        IndexedImage image;
        image.width = c.width;
        image.height = 2;
        for (int32_t i = 0; i < c.width * 2; ++i) image.pixels.push_back(uint8_t(10 + i % 236));
        std::string error;
        ASSERT_TRUE(write_output((work / "wide.png").string(), encode_png_indexed(image), &error)) << error;
        fs::path pcx = work / "wide.pcx", err = work / "err.txt";
        fs::remove(pcx);
        EXPECT_EQ(run(pxtool("import " + quoted(work / "wide.png") + " " + quoted(pcx) + " 2> " + quoted(err))), c.want);
        EXPECT_NE(file_text(err).find(c.error), std::string::npos) << file_text(err);
        if (c.want != 0) continue;
        ASSERT_EQ(run(pxtool("pcx " + quoted(pcx) + " " + quoted(work / "back.png"))), 0);
        IndexedImage back = read_png(work / "back.png");
        EXPECT_EQ(back.pixels, image.pixels);
    }
}

}  // namespace
