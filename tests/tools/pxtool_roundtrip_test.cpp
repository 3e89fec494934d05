// The modding round trip through the real pxtool: a picture of the game's archive exported as
// an indexed PNG, one pixel changed, imported and packed back, and the new archive read by the
// library as the game reads it (px_show_pcx with PX_PCX_NO_FIT).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless.h"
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
    ASSERT_TRUE(write_output((work / "machine.png").string(), encode_png_indexed(image), &error))
        << error;

    ASSERT_EQ(run(pxtool("import " + quoted(work / "machine.png") + " " +
                         quoted(work / "slotvan1.pcx") + " --like " + archive + ":slotvan1.pcx")),
              0);
    for (const char* member : {"dotfont.gxf", "vantit.pcx"})
        ASSERT_EQ(run(pxtool("extract " + archive + " " + member + " " + quoted(work / member))),
                  0);
    ASSERT_EQ(run(pxtool("pack " + quoted(work / "vantor.gxi") + " " +
                         quoted(work / "dotfont.gxf") + " " + quoted(work / "vantit.pcx") + " " +
                         quoted(work / "slotvan1.pcx"))),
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
    const Case cases[] = {{10176, 0, ""},
                          {10177, 1,
                           "10177 pixels wide; the game's picture decoder takes at most 10176"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        IndexedImage image;
        image.width = c.width;
        image.height = 2;
        for (int32_t i = 0; i < c.width * 2; ++i) image.pixels.push_back(uint8_t(10 + i % 236));
        std::string error;
        ASSERT_TRUE(write_output((work / "wide.png").string(), encode_png_indexed(image), &error))
            << error;
        fs::path pcx = work / "wide.pcx", err = work / "err.txt";
        fs::remove(pcx);
        EXPECT_EQ(run(pxtool("import " + quoted(work / "wide.png") + " " + quoted(pcx) + " 2> " +
                             quoted(err))),
                  c.want);
        EXPECT_NE(file_text(err).find(c.error), std::string::npos) << file_text(err);
        if (c.want != 0) continue;
        ASSERT_EQ(run(pxtool("pcx " + quoted(pcx) + " " + quoted(work / "back.png"))), 0);
        IndexedImage back = read_png(work / "back.png");
        EXPECT_EQ(back.pixels, image.pixels);
    }
}

// The colour the screen shows for a pixel value of a picture shown as stored: the picture's
// entries 10-245, the system's static colours elsewhere.
const uint8_t* shown_colour(const uint8_t picture[768], int32_t v) {
    static uint8_t system[768];
    if (v >= 10 && v <= 245) return picture + 3 * v;
    const PlatPaletteEntry* e = headless_display_palette();
    system[3 * v] = e[v].red;
    system[3 * v + 1] = e[v].green;
    system[3 * v + 2] = e[v].blue;
    return system + 3 * v;
}

int32_t distance(const uint8_t* a, const uint8_t* b) {
    int32_t d = 0;
    for (int32_t k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
    return d;
}

// A title picture edited with ImageMagick (new colours drawn in, saved as ImageMagick likes)
// is refused as it is and imported with --remap; the game's decoder then shows every pixel in
// the colour nearest to the edited one among those it can show, and no other.
TEST_F(PxtoolRoundTrip, RemappedPictureShowsTheNearestColoursOfTheEditedOne) {
    if (run("command -v convert > /dev/null") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    const fs::path data = VANTOREL_DATA_DIR;
    const std::string like = quoted(data / "vantor.gxi") + ":vantit.pcx";
    const fs::path title = work / "title.png", edited = work / "edited.png", err = work / "err.txt";
    ASSERT_EQ(run(pxtool("pcx " + like + " " + quoted(title))), 0);
    ASSERT_EQ(
        run("convert " + quoted(title) +
            " -fill '#404040' -draw 'rectangle 20,20 220,140' -fill '#2a8fd0' " +
            "-draw 'circle 420,300 470,340' -fill '#01fe02' -draw 'rectangle 500,40 560,90' " +
            quoted(edited)),
        0);
    ASSERT_EQ(run("convert " + quoted(edited) + " -depth 8 rgb:" + quoted(work / "edited.rgb")), 0);
    Bytes want;
    std::string error;
    ASSERT_TRUE(read_whole_file((work / "edited.rgb").string(), &want, &error)) << error;
    ASSERT_EQ(want.size(), size_t(640 * 480 * 3));

    EXPECT_EQ(run(pxtool("import " + quoted(edited) + " " + quoted(work / "vantit.pcx") +
                         " --like " + like + " 2> " + quoted(err))),
              1);
    EXPECT_NE(file_text(err).find("--remap"), std::string::npos) << file_text(err);

    struct Case {
        const char* options;
        const char* member;
    } cases[] = {{"--remap", "plain.pcx"}, {"--remap --dither", "dither.pcx"}};
    for (const Case& c : cases)
        ASSERT_EQ(run(pxtool("import " + quoted(edited) + " " + quoted(work / c.member) +
                             " --like " + like + " " + c.options + " 2> " + quoted(err))),
                  0)
            << file_text(err);
    ASSERT_EQ(run(pxtool("pack " + quoted(work / "pictures.gxi") + " " +
                         quoted(work / "plain.pcx") + " " + quoted(work / "dither.pcx"))),
              0);
    int32_t library = px_lib_open((work / "pictures.gxi").string().c_str());
    ASSERT_GT(library, 0);

    // Without dithering: each pixel at the nearest colour, and as many moved as pxtool said.
    new_buffer(640, 480);
    ASSERT_EQ(px_show_pcx("plain.pcx", PX_PCX_NO_FIT, library), 0);
    uint8_t palette[768];
    const PlatPaletteEntry* logical = px_logical_palette();
    for (int32_t v = 0; v < 256; ++v) {
        palette[3 * v] = logical[v].red;
        palette[3 * v + 1] = logical[v].green;
        palette[3 * v + 2] = logical[v].blue;
    }
    uint8_t shown[768];
    for (int32_t v = 0; v < 256; ++v) std::memcpy(shown + 3 * v, shown_colour(palette, v), 3);
    size_t stray = 0, moved = 0;
    double plain_error = 0;
    for (int32_t y = 0; y < 480; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            const uint8_t* target = &want[(size_t(y) * 640 + x) * 3];
            int32_t best = INT32_MAX;
            for (int32_t v = 0; v < 256; ++v)
                best = std::min(best, distance(shown + 3 * v, target));
            int32_t got = distance(shown + 3 * px_get_pixel(x, y), target);
            if (got != best) ++stray;
            if (got != 0) ++moved;
            if (x >= 20 && x <= 220 && y >= 20 && y <= 140) plain_error += got;
        }
    }
    EXPECT_EQ(stray, 0u);
    EXPECT_GT(moved, 0u);
    // pxtool's own count of the pixels it moved.
    ASSERT_EQ(run(pxtool("import " + quoted(edited) + " - --like " + like + " --remap 2> " +
                         quoted(err) + " > /dev/null")),
              0);
    EXPECT_NE(file_text(err).find(std::to_string(moved) + " of 307200 pixels moved"),
              std::string::npos)
        << file_text(err);

    // Dithering spreads the error: over the grey rectangle the mean shown colour comes nearer to
    // the painted one than the nearest colour alone does. The grey lies between colours every
    // picture can show (black, and the static grey), so dithering can always reach it, whatever
    // the title's own colours; an orange outside them made the check depend on the compiler
    // that drew the title.
    new_buffer(640, 480);
    ASSERT_EQ(px_show_pcx("dither.pcx", PX_PCX_NO_FIT, library), 0);
    double sum[3] = {};
    int32_t count = 0;
    for (int32_t y = 20; y <= 140; ++y)
        for (int32_t x = 20; x <= 220; ++x, ++count)
            for (int32_t k = 0; k < 3; ++k) sum[k] += shown[3 * px_get_pixel(x, y) + k];
    const uint8_t grey[3] = {0x40, 0x40, 0x40};
    double dithered_error = 0;
    for (int32_t k = 0; k < 3; ++k)
        dithered_error += (sum[k] / count - grey[k]) * (sum[k] / count - grey[k]);
    std::printf("grey rectangle: nearest colour %.1f, dithered mean %.1f (squared distance)\n",
                plain_error / count, dithered_error);
    EXPECT_LT(dithered_error, plain_error / count);
    plat_file_close(PlatFile(library));
}

// A picture whose pixels use static entries in other colours than the system's is refused with
// their count; --remap takes it.
TEST_F(PxtoolRoundTrip, StaticEntriesInOtherColoursAreRefusedWithTheirCount) {
    IndexedImage image;
    image.width = 8;
    image.height = 4;
    for (int32_t i = 0; i < 32; ++i) image.pixels.push_back(uint8_t(10 + i));
    for (int32_t v = 0; v < 256; ++v) {
        const uint8_t* c = shown_colour(image.palette, v);
        if (v < 10 || v > 245) std::memcpy(image.palette + 3 * v, c, 3);
    }
    image.palette[3 * 250] = 1;  // the system shows 250 as pure green
    for (int32_t i : {3, 7, 11, 19, 30}) image.pixels[size_t(i)] = 250;
    image.pixels[0] = 255;  // white, as the system shows it
    std::string error;
    ASSERT_TRUE(write_output((work / "static.png").string(), encode_png_indexed(image), &error))
        << error;
    const fs::path err = work / "err.txt";
    EXPECT_EQ(run(pxtool("import " + quoted(work / "static.png") + " " + quoted(work / "s.pcx") +
                         " 2> " + quoted(err))),
              1);
    EXPECT_NE(file_text(err).find("5 pixels use palette entries 0-9 or 246-255"), std::string::npos)
        << file_text(err);
    EXPECT_EQ(run(pxtool("import " + quoted(work / "static.png") + " " + quoted(work / "s.pcx") +
                         " --remap 2> " + quoted(err))),
              0);
    EXPECT_NE(file_text(err).find("5 of 32 pixels moved"), std::string::npos) << file_text(err);
}

}  // namespace
