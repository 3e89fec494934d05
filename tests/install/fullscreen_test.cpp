// The fullscreen view: its scaling rule (the largest whole factor that fits, centred), and the
// view itself on the SDL backend.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/platform.h"
#include "platform/window_manager.h"
#include "tests/platform/recording_proc.h"

TEST(Fullscreen, LargestWholeFactorCentred) {
    struct Case {
        int32_t screen_width, screen_height;
        int32_t scale, offset_x, offset_y;
    };
    // clang-format off
    const Case cases[] = {
        {640, 480, 1, 0, 0},        // exactly the picture
        {1024, 768, 1, 192, 144},   // room for 1.6: still 1
        {1279, 960, 1, 319, 240},   // one pixel short of 2 across
        {1280, 960, 2, 0, 0},       // exactly 2
        {1920, 1080, 2, 320, 60},   // the height decides
        {3840, 1080, 2, 1280, 60},  // very wide: the height decides
        {1280, 2000, 2, 0, 520},    // very tall: the width decides
        {2560, 1440, 3, 320, 0},
        {3840, 2160, 4, 640, 120},
        {320, 240, 1, 0, 0},        // smaller than the picture: shown from its top-left
        {800, 400, 1, 80, 0},       // too low only: centred across, top kept
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen_width) + " x " + std::to_string(c.screen_height));
        int32_t x = -1, y = -1;
        EXPECT_EQ(fullscreen_fit(c.screen_width, c.screen_height, 640, 480, &x, &y), c.scale);
        EXPECT_EQ(x, c.offset_x);
        EXPECT_EQ(y, c.offset_y);
    }
}

// The fullscreen view on the SDL backend with SDL's dummy drivers (a 1024 x 768 desktop):
// Alt+Enter switches it on and off and never reaches the program; the picture sits centred on
// black, and pointer positions come back in the window's own coordinates.
namespace {

// Runs the queue as the game's loop does; an empty look presents what changed.
void pump() {
    for (int i = 0; i < 5; i++) {
        PlatMessage m;
        while (plat_peek_message(&m)) plat_dispatch_message(&m);
        plat_wait_message(10);
    }
}

bool saw_key(uint32_t vk) {
    for (const Seen& s : seen) {
        if ((s.message == WM_KEYDOWN || s.message == WM_SYSKEYDOWN || s.message == WM_KEYUP) &&
            s.wparam == vk)
            return true;
    }
    return false;
}

void push_key(SDL_Window* window, uint32_t type, SDL_Keycode key, uint16_t mod) {
    SDL_Event e = {};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void push_mouse(SDL_Window* window, uint32_t type, int32_t x, int32_t y) {
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// The last message of a kind, or null.
const Seen* last(uint32_t message) {
    for (size_t i = seen.size(); i-- > 0;) {
        if (seen[i].message == message) return &seen[i];
    }
    return nullptr;
}

uint32_t shown_rgb(SDL_Window* window, int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (s == nullptr || x >= s->w || y >= s->h) return 0xFFFFFFFFu;
    uint32_t pixel = 0;
    memcpy(&pixel,
           static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
           s->format->BytesPerPixel);
    uint8_t r, g, b;
    SDL_GetRGB(pixel, s->format, &r, &g, &b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// SDL's dummy drivers, and the window's endpoint in a runtime directory of the test, removed
// however it ends.
struct DummyScreen {
    char path[32] = "/tmp/fullscreen-test-XXXXXX";
    DummyScreen() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (mkdtemp(path) != nullptr) setenv("XDG_RUNTIME_DIR", path, 1);
    }
    ~DummyScreen() { std::filesystem::remove_all(path); }
};

// The class is registered once per process (a direct run runs every test in one).
bool class_registered() {
    static int32_t registered = plat_register_class("MARZELGAME", 0x23, record_proc);
    return registered == 1;
}

}  // namespace

TEST(Fullscreen, AltEnterScalesTheViewAndMapsThePointerBack) {
    DummyScreen screen;
    ASSERT_TRUE(class_registered());
    PlatWindow w = plat_create_window("MARZELGAME", "Vantorel", WS_POPUP, 0, 0, 640, 480);
    ASSERT_NE(w, 0u);
    plat_show_window(w, SW_SHOWNORMAL);
    WmWindow* record = wm_window(w);
    ASSERT_NE(record, nullptr);
    SDL_Window* window = static_cast<SDL_Window*>(record->native);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    // The whole picture in static white, so the border shows against it.
    std::fill(record->grid.begin(), record->grid.end(), 255);
    record->dirty = 1;
    pump();

    // Plain Enter is the game's key; with Alt it is the window system's switch.
    push_key(window, SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE);
    push_key(window, SDL_KEYUP, SDLK_RETURN, KMOD_NONE);
    pump();
    EXPECT_TRUE(saw_key(VK_RETURN));
    seen.clear();
    push_key(window, SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    push_key(window, SDL_KEYUP, SDLK_RETURN, KMOD_LALT);
    pump();
    EXPECT_FALSE(saw_key(VK_RETURN));
    ASSERT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The fullscreen view holds the screensaver off; the window lets it start.
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());

    // 1024 x 768 takes factor 1: the picture at (192, 144), black around it.
    EXPECT_EQ(shown_rgb(window, 192, 144), 0xFFFFFFu);
    EXPECT_EQ(shown_rgb(window, 192 + 639, 144 + 479), 0xFFFFFFu);
    EXPECT_EQ(shown_rgb(window, 191, 144), 0x000000u);
    EXPECT_EQ(shown_rgb(window, 192 + 640, 144 + 479), 0x000000u);
    EXPECT_EQ(shown_rgb(window, 192, 143), 0x000000u);

    // A click on the picture arrives in window coordinates; one on the border does not arrive;
    // a move over the border is held at the picture's edge.
    seen.clear();
    push_mouse(window, SDL_MOUSEBUTTONDOWN, 192 + 10, 144 + 20);
    push_mouse(window, SDL_MOUSEBUTTONUP, 192 + 10, 144 + 20);
    pump();
    ASSERT_NE(last(WM_LBUTTONDOWN), nullptr);
    EXPECT_EQ(last(WM_LBUTTONDOWN)->lparam, plat_make_lparam(10, 20));
    seen.clear();
    push_mouse(window, SDL_MOUSEBUTTONDOWN, 100, 100);
    push_mouse(window, SDL_MOUSEMOTION, 1000, 5);
    pump();
    EXPECT_EQ(last(WM_LBUTTONDOWN), nullptr);
    ASSERT_NE(last(WM_MOUSEMOVE), nullptr);
    EXPECT_EQ(last(WM_MOUSEMOVE)->lparam, plat_make_lparam(639, 0));

    // Alt+Enter again: the window as it was, positions as they come.
    push_key(window, SDL_KEYDOWN, SDLK_RETURN, KMOD_RALT);
    pump();
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    seen.clear();
    push_mouse(window, SDL_MOUSEBUTTONDOWN, 10, 20);
    pump();
    ASSERT_NE(last(WM_LBUTTONDOWN), nullptr);
    EXPECT_EQ(last(WM_LBUTTONDOWN)->lparam, plat_make_lparam(10, 20));

    plat_destroy_window(w);
}

// A scaled window (--scale): the program's window keeps its 640 x 480, SDL's is the factor
// larger and centred where the program put its own; the picture is scaled by whole pixels and
// pointer positions come back in the program's coordinates. "auto" takes the largest factor
// that fits the dummy driver's 1024 x 768 screen: 1.
TEST(Fullscreen, ScaledWindowKeepsItsCentreAndMapsThePointerBack) {
    DummyScreen screen;
    ASSERT_TRUE(class_registered());
    struct ScaleBack {
        ~ScaleBack() { plat_set_window_scale(1); }
    } scale_back;

    plat_set_window_scale(3);
    PlatWindow w = plat_create_window("MARZELGAME", "Vantorel", WS_POPUP, 192, 144, 640, 480);
    ASSERT_NE(w, 0u);
    plat_show_window(w, SW_SHOWNORMAL);
    WmWindow* record = wm_window(w);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 640);
    EXPECT_EQ(record->height, 480);
    SDL_Window* window = static_cast<SDL_Window*>(record->native);
    ASSERT_NE(window, nullptr);
    int width = 0, height = 0, x = 0, y = 0;
    SDL_GetWindowSize(window, &width, &height);
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1440);
    EXPECT_EQ(x, 192 - 640);
    EXPECT_EQ(y, 144 - 480);

    // Static white with one static red pixel at (10, 20): a 3 x 3 block on the window.
    std::fill(record->grid.begin(), record->grid.end(), 255);
    wm_grid_row(record, 20)[10] = 249;
    record->dirty = 1;
    pump();
    for (int dy = 0; dy < 3; dy++) {
        for (int dx = 0; dx < 3; dx++) EXPECT_EQ(shown_rgb(window, 30 + dx, 60 + dy), 0xFF0000u);
    }
    EXPECT_EQ(shown_rgb(window, 33, 60), 0xFFFFFFu);
    EXPECT_EQ(shown_rgb(window, 30, 63), 0xFFFFFFu);
    EXPECT_EQ(shown_rgb(window, 1919, 1439), 0xFFFFFFu);

    seen.clear();
    push_mouse(window, SDL_MOUSEBUTTONDOWN, 32, 62);
    push_mouse(window, SDL_MOUSEMOTION, 1919, 1439);
    pump();
    ASSERT_NE(last(WM_LBUTTONDOWN), nullptr);
    EXPECT_EQ(last(WM_LBUTTONDOWN)->lparam, plat_make_lparam(10, 20));
    ASSERT_NE(last(WM_MOUSEMOVE), nullptr);
    EXPECT_EQ(last(WM_MOUSEMOVE)->lparam, plat_make_lparam(639, 479));
    plat_destroy_window(w);

    plat_set_window_scale(0);
    w = plat_create_window("MARZELGAME", "Vantorel", WS_POPUP, 192, 144, 640, 480);
    ASSERT_NE(w, 0u);
    window = static_cast<SDL_Window*>(wm_window(w)->native);
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    plat_destroy_window(w);
}
