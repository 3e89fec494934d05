// The generated game data, read back through Pixmotor on the headless platform: archive
// members, the machine picture's layout, the animation palettes and the fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "gfx/pixmotor.h"
#include "image/image_internal.h"
#include "platform/headless.h"
#include "tests/assets/data_files.h"

namespace {

int32_t window_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    return plat_def_window_proc(window, message, wparam, lparam);
}

struct InkBox {
    int32_t x1 = 1 << 30, x2 = -1, y1 = 1 << 30, y2 = -1;
    bool empty() const { return x2 < 0; }
};

// The pixels (x1..x2, y1..y2) of the active buffer holding colour c.
InkBox find_colour(int32_t c, int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
    InkBox box;
    for (int32_t y = y1; y <= y2; y++)
        for (int32_t x = x1; x <= x2; x++)
            if (px_get_pixel(x, y) == c) {
                box.x1 = std::min(box.x1, x);
                box.x2 = std::max(box.x2, x);
                box.y1 = std::min(box.y1, y);
                box.y2 = std::max(box.y2, y);
            }
    return box;
}

// The game's two text helpers, as the game sets them up.
void print_centered(const char* text, int32_t x, int32_t y) {
    px_set_spacing(0);
    px_set_text_mode(0, 0);
    px_move(x, y);
    px_print(text, int32_t(strlen(text)));
}
void print_left(const char* text, int32_t x, int32_t y) {
    px_set_text_mode(-1, -1);
    px_move(x, y);
    px_print(text, int32_t(strlen(text)));
}

// The marquee messages, every weekday's lucky-day text among them.
std::vector<std::string> marquee_messages() {
    std::vector<std::string> out = {"WIN A CAR!",
                                    "STEP RIGHT UP AND TRY YOUR LUCK!",
                                    "DON'T WALK AWAY!",
                                    "PRESS THE SPACE BAR TO INSERT COINS",
                                    "SEVEN IS YOUR LUCKY NUMBER!",
                                    "I'M LOOSE AS A GOOSE!",
                                    "PLAY VANTOREL AND WIN!"};
    for (const char* day :
         {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"})
        out.push_back(std::string(day) + " IS YOUR LUCKY DAY!");
    return out;
}

const char* const MENU_TEXTS[6] = {"ABOUT",    "MUSIC  ON  OFF", "SOUND  ON  OFF",
                                   "BANKROLL", "HELP",           "QUIT"};
const int32_t MENU_CENTRE[6] = {50, 160, 280, 390, 490, 590};

class AssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        px_gfx_reset();
        headless_reset(HeadlessConfig{});
        plat_register_class("ASSETTEST", CS_OWNDC, window_proc);
        PlatWindow window = plat_create_window("ASSETTEST", "assets", WS_POPUP, 0, 0, 640, 480);
        px_set_dc(plat_get_dc(window));
        px_realize_palette(px_make_palette());
        px_init();
        px_set_depth(8);
        slots = px_lib_open(data_path("slots.gxi").c_str());
        game = px_lib_open(data_path("vantor.gxi").c_str());
        ASSERT_GT(slots, 0);
        ASSERT_GT(game, 0);
    }

    int32_t new_buffer(int32_t width, int32_t height) {
        int32_t handle = px_buffer_alloc(width, height);
        EXPECT_GE(handle, 0);
        px_buffer_select(handle);
        px_buffer_colors();
        return handle;
    }

    // Loads a font member; its image stays in the fixture while the test runs.
    int32_t load_font(const char* name, int32_t library) {
        int32_t size = px_lib_find(name, library);
        EXPECT_GT(size, 0) << name;
        if (size <= 0) return 0;
        font_images.emplace_back(size_t(size));
        EXPECT_EQ(px_lib_read(font_images.back().data(), size, library), 0);
        return px_font_load(font_images.back().data(), size);
    }

    // Entries 10 to 245 of the palette the window shows.
    std::vector<uint8_t> shown_palette() {
        std::vector<uint8_t> out;
        const PlatPaletteEntry* p = headless_display_palette();
        for (int32_t i = 10; i <= 245; i++) {
            out.push_back(p[i].red);
            out.push_back(p[i].green);
            out.push_back(p[i].blue);
        }
        return out;
    }

    // Ink of a text drawn in colour 255 on a cleared buffer.
    InkBox ink(void (*print)(const char*, int32_t, int32_t), const char* text, int32_t x, int32_t y,
               int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
        px_clear();
        px_set_color(255);
        print(text, x, y);
        return find_colour(255, x1, x2, y1, y2);
    }

    int32_t slots = 0, game = 0;
    std::list<std::vector<uint8_t>> font_images;
};

TEST_F(AssetTest, EveryMemberIsPresentWithItsKind) {
    struct Member {
        const char* name;
        bool in_slots;
        bool picture;
    };
    const Member members[] = {
        {"marfont.gxf", true, false}, {"click1.wav", true, false},   {"click2.wav", true, false},
        {"insert.wav", true, false},  {"coins1.wav", true, false},   {"coins2.wav", true, false},
        {"coins3.wav", true, false},  {"coins4.wav", true, false},   {"coins5.wav", true, false},
        {"slothelp.pcx", true, true}, {"exit.pcx", true, true},      {"dotfont.gxf", false, false},
        {"vantit.pcx", false, true},  {"slotvan1.pcx", false, true},
    };
    new_buffer(640, 480);
    for (const Member& m : members) {
        int32_t library = m.in_slots ? slots : game;
        EXPECT_GT(px_lib_find(m.name, library), 0) << m.name;
        // px_show_pcx refuses a member whose kind is not a picture, and draws one that is.
        EXPECT_EQ(px_show_pcx(m.name, PX_PCX_NO_PALETTE, library), m.picture ? 0 : PX_ERR_NOT_PCX)
            << m.name;
    }
}

TEST_F(AssetTest, PicturesCoverTheirAreasInPaletteColours) {
    // The help page covers the screen below the menu row, drawn at (0, 16) in M's indexes.
    new_buffer(640, 480);
    px_set_color(7);
    px_erase();
    px_move(0, 16);
    ASSERT_EQ(px_show_pcx("slothelp.pcx", 11, slots), 0);
    InkBox untouched = find_colour(7, 0, 639, 0, 479);
    EXPECT_EQ(untouched.y1, 0);
    EXPECT_EQ(untouched.y2, 15);
    // The title (installed as stored) and the farewell (fitted) end with every pixel in the
    // entries they install, 10 to 245.
    struct Shown {
        const char* name;
        int32_t library, flags;
    };
    const Shown shown[2] = {{"vantit.pcx", game, 8}, {"exit.pcx", slots, 0}};
    for (const Shown& p : shown) {
        px_clear();
        ASSERT_EQ(px_show_pcx(p.name, p.flags, p.library), 0) << p.name;
        int32_t outside = 0;
        for (int32_t y = 0; y < 480; y++)
            for (int32_t x = 0; x < 640; x++) {
                int32_t c = px_get_pixel(x, y);
                outside += c < 10 || c > 245;
            }
        EXPECT_EQ(outside, 0) << p.name;
    }
}

TEST_F(AssetTest, MachinePictureKeepsTheLayoutTheGameReads) {
    new_buffer(640, 480);
    ASSERT_EQ(px_show_pcx("slotvan1.pcx", 8, game), 0);

    // Reel windows: 255 everywhere except inside the symbol rectangles; each rectangle has a
    // 255 edge and a symbol drawn inside it.
    struct Rect {
        int32_t x1, x2, y1, y2;
    };
    const Rect symbols[5] = {{330, 385, 388, 403},
                             {217, 272, 407, 440},
                             {105, 160, 408, 445},
                             {221, 266, 342, 401},
                             {110, 154, 342, 401}};
    for (int32_t left : {105, 217, 330}) {
        for (int32_t y = 335; y <= 456; y++) {
            for (int32_t x = left; x <= left + 55; x++) {
                bool inside = false;
                for (const Rect& s : symbols)
                    if (x > s.x1 && x < s.x2 && y > s.y1 && y < s.y2) inside = true;
                if (!inside) {
                    ASSERT_EQ(px_get_pixel(x, y), 255) << x << "," << y;
                }
            }
        }
    }
    for (const Rect& s : symbols) {
        int32_t ink = 0;
        for (int32_t y = s.y1; y <= s.y2; y++)
            for (int32_t x = s.x1; x <= s.x2; x++) ink += px_get_pixel(x, y) != 255;
        EXPECT_GT(ink, (s.x2 - s.x1 + 1) * (s.y2 - s.y1 + 1) / 3) << s.x1 << "," << s.y1;
    }

    // The emblem: the colour of (386, 61) marks it and appears nowhere else in the picture.
    int32_t emblem = px_get_pixel(386, 61);
    EXPECT_GE(emblem, 10);
    EXPECT_LE(emblem, 245);
    InkBox e = find_colour(emblem, 0, 639, 0, 479);
    EXPECT_GE(e.x1, 365);
    EXPECT_LE(e.x2, 476);
    EXPECT_GE(e.y1, 32);
    EXPECT_LE(e.y2, 69);
    // The mask the game takes for the marquee holds a solid shape.
    uint8_t mask[14 * 38] = {};
    px_set_color(emblem);
    px_move(365, 69);
    px_get_mono(mask, 14, 38);
    int32_t bits = 0;
    for (uint8_t b : mask) bits += __builtin_popcount(b);
    EXPECT_GT(bits, 112 * 38 / 4);

    // The car area holds only colours an animation can show; the meters are black inside.
    for (int32_t y = 97; y <= 205; y++)
        for (int32_t x = 429; x <= 598; x++) {
            int32_t p = px_get_pixel(x, y);
            ASSERT_TRUE(p >= 10 && p <= 244) << x << "," << y << ": " << p;
        }
    for (int32_t top : {266, 309, 350, 398}) {
        for (int32_t y = top; y <= top + 16; y++)
            for (int32_t x = 439; x <= 491; x++) ASSERT_EQ(px_get_pixel(x, y), 0);
    }

    // Its 236 colours are distinct and hold black and white.
    std::vector<uint8_t> m = shown_palette();
    bool black = false, white = false;
    for (int32_t i = 0; i < 236; i++) {
        const uint8_t* a = &m[size_t(3 * i)];
        black |= a[0] == 0 && a[1] == 0 && a[2] == 0;
        white |= a[0] == 255 && a[1] == 255 && a[2] == 255;
        for (int32_t j = i + 1; j < 236; j++)
            ASSERT_NE(memcmp(a, &m[size_t(3 * j)], 3), 0) << "entries " << i + 10 << ", " << j + 10;
    }
    EXPECT_TRUE(black);
    EXPECT_TRUE(white);
}

// Both animations play with fitting over the machine; the palette the window shows must stay
// the machine's, and the attract animation must start and end on the machine's car area.
TEST_F(AssetTest, AnimationsKeepTheMachinePalette) {
    int32_t screen = new_buffer(640, 480);
    ASSERT_EQ(px_show_pcx("slotvan1.pcx", 8, game), 0);
    std::vector<uint8_t> machine = shown_palette();
    std::vector<uint8_t> car_area;
    for (int32_t y = 97; y <= 205; y++)
        for (int32_t x = 429; x <= 598; x++) car_area.push_back(uint8_t(px_get_pixel(x, y)));

    for (const char* name : {"car.FLC", "car2.FLC"}) {
        SCOPED_TRACE(name);
        bool attract = strcmp(name, "car.FLC") == 0;
        std::vector<uint8_t> data = read_whole(data_path(name));
        ASSERT_FALSE(data.empty());
        FlicContext flic{};
        ASSERT_EQ(px_flic_open(data_path(name).c_str(), &flic), 0);
        px_flic_close(&flic);
        EXPECT_EQ(flic.width, attract ? 170 : 640);
        EXPECT_EQ(flic.height, attract ? 109 : 480);
        EXPECT_GE(flic.ticks, 1);
        px_flic_buffer(data.data(), int32_t(data.size()));
        int32_t canvas = new_buffer(640, 480);
        px_move(429, 97);
        int32_t flags =
            PX_FLIC_FROM_MEMORY | PX_FLIC_NO_DELAY | (attract ? PX_FLIC_AT_POSITION : 0);
        int32_t frames = 0;
        while (px_flic_play(&flic, 1, flags) == 1) {
            frames++;
            ASSERT_EQ(shown_palette(), machine) << "frame " << frames;
            if (attract && (frames == 1 || frames == flic.frames + 1)) {
                std::vector<uint8_t> got;
                for (int32_t y = 97; y <= 205; y++)
                    for (int32_t x = 429; x <= 598; x++) got.push_back(uint8_t(px_get_pixel(x, y)));
                EXPECT_EQ(got, car_area) << "frame " << frames;
            }
            ASSERT_LT(frames, 1000);
        }
        EXPECT_EQ(frames, flic.frames + 1);  // the ring frame included
        if (attract) {
            EXPECT_GE(frames, 30);
            EXPECT_LE(frames, 42);
        }
        // Every animation pixel keeps its index through the fitting.
        const uint8_t* map = px_flic_color_map();
        for (int32_t i = 10; i <= 244; i++) ASSERT_EQ(map[i], i);
        px_flic_buffer(nullptr, 0);
        px_buffer_select(screen);
        px_buffer_free(canvas);
    }
}

TEST_F(AssetTest, FontsHaveEveryCharacterTheGameWrites) {
    int32_t marfont = load_font("marfont.gxf", slots);
    int32_t dotfont = load_font("dotfont.gxf", game);
    ASSERT_GT(marfont, 0);
    ASSERT_GT(dotfont, 0);
    std::vector<std::string> menu_and_overlays = {"Orvania",
                                                  "VERSION 1.00",
                                                  "PROGRAMMING BY THE VANTOREL TEAM",
                                                  "ART BY THE VANTOREL TEAM",
                                                  "MUSIC BY THE VANTOREL TEAM",
                                                  "Bankroll:",
                                                  "Games:",
                                                  "Action:",
                                                  "Amount Won:",
                                                  "Payback:",
                                                  "-0123456789.%"};
    for (const char* t : MENU_TEXTS) menu_and_overlays.push_back(t);
    new_buffer(640, 480);
    struct Case {
        int32_t font;
        std::vector<std::string> texts;
    };
    const Case cases[] = {{marfont, menu_and_overlays}, {dotfont, marquee_messages()}};
    for (const Case& c : cases) {
        px_font_select(c.font);
        px_set_spacing(0);
        for (const std::string& text : c.texts) {
            for (char ch : text) {
                char one[2] = {ch, 0};
                EXPECT_GT(px_text_width(one, 1), 0) << "'" << ch << "' in " << text;
                if (ch == ' ') continue;
                EXPECT_FALSE(ink(print_left, one, 100, 200, 0, 639, 0, 479).empty())
                    << "'" << ch << "' has no ink, in " << text;
            }
        }
    }
}

TEST_F(AssetTest, MarfontFitsTheMenuBarMetersAndOverlays) {
    ASSERT_GT(load_font("marfont.gxf", slots), 0);
    new_buffer(640, 480);
    // Menu bar, drawn 100 rows down so that ink above its top row would show: every item
    // inside rows 0..15 and between its separators.
    const int32_t dy = 100;
    const int32_t separators[7] = {-1, 100, 220, 340, 440, 540, 640};
    for (int32_t i = 0; i < 6; i++) {
        InkBox b = ink(print_centered, MENU_TEXTS[i], MENU_CENTRE[i], 7 + dy, 0, 639, 0, 479);
        EXPECT_GE(b.y1, dy) << MENU_TEXTS[i];
        EXPECT_LE(b.y2, 15 + dy) << MENU_TEXTS[i];
        EXPECT_GT(b.x1, separators[i]) << MENU_TEXTS[i];
        EXPECT_LT(b.x2, separators[i + 1]) << MENU_TEXTS[i];
    }
    // ON and OFF of the two settings lie inside their highlights, the item's name outside.
    struct Setting {
        const char* name;
        int32_t centre, on1, on2, off1, off2;
    };
    const Setting settings[2] = {{"MUSIC", 160, 158, 183, 184, 214},
                                 {"SOUND", 280, 278, 303, 304, 334}};
    for (const Setting& s : settings) {
        std::string full = std::string(s.name) + "  ON  OFF";
        px_set_spacing(0);
        int32_t total = px_text_width(full.c_str(), int32_t(full.size()));
        int32_t left = s.centre - (total - 1) / 2;
        std::string name_gap = std::string(s.name) + "  ";
        int32_t on_left = left + px_text_width(name_gap.c_str(), int32_t(name_gap.size()));
        int32_t off_left = on_left + px_text_width("ON  ", 4);
        InkBox name = ink(print_left, s.name, left, 7 + dy, 0, 639, 0, 479);
        InkBox on = ink(print_left, "ON", on_left, 7 + dy, 0, 639, 0, 479);
        InkBox off = ink(print_left, "OFF", off_left, 7 + dy, 0, 639, 0, 479);
        EXPECT_LT(name.x2, s.on1) << s.name;
        EXPECT_GE(on.x1, s.on1) << s.name;
        EXPECT_LE(on.x2, s.on2) << s.name;
        EXPECT_GE(off.x1, s.off1) << s.name;
        EXPECT_LE(off.x2, s.off2) << s.name;
    }
    // Meters: wide values stay inside the 53 x 17 boxes.
    for (const char* value : {"-9999", "99999", "0"}) {
        InkBox b = ink(print_centered, value, 465, 274, 0, 639, 0, 479);
        EXPECT_GE(b.x1, 439) << value;
        EXPECT_LE(b.x2, 491) << value;
        EXPECT_GE(b.y1, 266) << value;
        EXPECT_LE(b.y2, 282) << value;
    }
    // About box (centred lines) and bankroll box (labels and values): every line inside its
    // box below the black top line, and no two lines touching.
    struct Line {
        bool centred;
        const char* text;
        int32_t x, y;
    };
    const Line about[5] = {{true, "Orvania", 140, 30},
                           {true, "VERSION 1.00", 140, 44},
                           {true, "PROGRAMMING BY THE VANTOREL TEAM", 140, 68},
                           {true, "ART BY THE VANTOREL TEAM", 140, 82},
                           {true, "MUSIC BY THE VANTOREL TEAM", 140, 94}};
    const Line bankroll[10] = {{false, "Bankroll:", 340, 30},   {false, "-1000000", 430, 30},
                               {false, "Games:", 340, 44},      {false, "1000000", 430, 44},
                               {false, "Action:", 340, 58},     {false, "1000000", 430, 58},
                               {false, "Amount Won:", 340, 72}, {false, "1000000", 430, 72},
                               {false, "Payback:", 340, 84},    {false, "100.00%", 430, 84}};
    struct Box {
        const Line* lines;
        int32_t count, x1, x2, y2;
    };
    const Box boxes[2] = {{about, 5, 0, 320, 108}, {bankroll, 10, 321, 500, 98}};
    for (const Box& box : boxes) {
        int32_t last_bottom = 16;
        int32_t last_y = -1;
        for (int32_t i = 0; i < box.count; i++) {
            const Line& l = box.lines[i];
            px_set_spacing(0);
            InkBox b =
                ink(l.centred ? print_centered : print_left, l.text, l.x, l.y, 0, 639, 0, 479);
            EXPECT_GT(b.x1, box.x1) << l.text;
            EXPECT_LT(b.x2, box.x2) << l.text;
            EXPECT_LE(b.y2, box.y2) << l.text;
            if (l.y != last_y) {
                EXPECT_GT(b.y1, last_bottom) << l.text;
            }
            if (l.y == last_y)
                last_bottom = std::max(last_bottom, b.y2);
            else
                last_bottom = b.y2;
            last_y = l.y;
            // A label ends before its value begins.
            if (!l.centred && l.x == 340) {
                EXPECT_LT(b.x2, 428) << l.text;
            }
        }
    }
}

TEST_F(AssetTest, DotfontFillsTheMarqueeAndEveryMessageFits) {
    ASSERT_GT(load_font("dotfont.gxf", game), 0);
    new_buffer(2300, 50);
    px_set_spacing(6);
    for (const std::string& m : marquee_messages()) {
        // The marquee starts at column 557 of its 2300-column strip.
        EXPECT_LT(px_text_width(m.c_str(), int32_t(m.size())), 2300 - 557) << m;
    }
    // Characters printed one by one, centred on row 25 as the marquee prints them: all ink
    // inside the strip, at least 36 of its 50 rows tall, on one common baseline.
    px_clear();
    px_set_color(251);
    px_set_text_mode(-1, 0);
    px_move(557, 25);
    const std::string sample = "PRESS THE SPACE BAR! DON'T WALK AWAY, WIN? 0123456789-.";
    for (char ch : sample) px_print(&ch, 1);
    InkBox all = find_colour(251, 0, 2299, 0, 49);
    EXPECT_GE(all.y1, 0);
    EXPECT_LE(all.y2, 49);
    InkBox caps = find_colour(251, 557, 2299, 0, 49);
    px_clear();
    px_move(557, 25);
    px_print("E", 1);
    InkBox e = find_colour(251, 0, 2299, 0, 49);
    EXPECT_GE(e.y2 - e.y1 + 1, 36);
    EXPECT_EQ(caps.y1, e.y1);
    // The capitals stand centred on row 25.
    EXPECT_LE(std::abs((e.y1 + e.y2) / 2 - 25), 1);
}

}  // namespace
