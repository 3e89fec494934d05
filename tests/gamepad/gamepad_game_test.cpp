// The real game played from a gamepad on a real window system: SDL's virtual joystick under
// X (Linux), a reader of made-up XInput states under Wine (Windows). Start leaves the title, X
// inserts a coin (held a long time: still one coin), A spins, the d-pad does nothing, the right
// shoulder bets three coins and spins, Back quits; the accounts then hold what the same keys
// would have left there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include "platform/win32.h"
#include "platform/win32_names.h"
#else
#include <SDL.h>

#include "tests/support/private_x.h"
#endif

#include "data_names.h"
#include "platform/platform.h"
#include "play/machine.h"
#include "shell/window.h"

namespace fs = std::filesystem;

namespace {

void sleep_s(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The games counted in the bankroll file, which the game saves after every spin; -1 before.
int32_t saved_games() {
    std::ifstream in("slots.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != 100) return -1;
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(bytes[24 + size_t(i)]);
    return static_cast<int32_t>(v);
}

bool wait_for_games(int32_t games, double seconds) {
    for (double waited = 0; waited < seconds; waited += 0.1) {
        if (saved_games() == games) return true;
        sleep_s(0.1);
    }
    return false;
}

#ifdef _WIN32
// The first controller's buttons, as XInput would report them.
std::atomic<int> held_buttons{0};
int fake_reader(int user) { return user == 0 ? held_buttons.load() : -1; }

const int xinput_bits[PAD_BUTTON_COUNT] = {0x1000, 0x2000, 0x4000, 0x8000, 0x0020, 0x0010,
                                           0x0100, 0x0200, 0x0001, 0x0002, 0x0004, 0x0008};

struct Pad {
    bool attach() {
        win32_set_pad_reader(fake_reader);
        return true;
    }
    void set(PadButton button, bool down) {
        held_buttons =
            down ? held_buttons | xinput_bits[button] : held_buttons & ~xinput_bits[button];
    }
    ~Pad() { win32_set_pad_reader(nullptr); }
};
#else
const SDL_GameControllerButton sdl_buttons[PAD_BUTTON_COUNT] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

// A virtual game controller, plugged in while the game runs.
struct Pad {
    SDL_Joystick* stick = nullptr;
    bool attach() {
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = "Test gamepad";
        int device = SDL_JoystickAttachVirtualEx(&desc);
        if (device < 0 || !SDL_IsGameController(device)) return false;
        stick = SDL_JoystickOpen(device);
        return stick != nullptr;
    }
    void set(PadButton button, bool down) {
        SDL_JoystickSetVirtualButton(stick, sdl_buttons[button], down ? 1 : 0);
    }
};

#endif

}  // namespace

TEST(Gamepad, PlaysTheGameAsItsKeysDo) {
#ifndef _WIN32
    PrivateX x;
    if (system("command -v Xvfb > /dev/null") != 0) GTEST_SKIP() << "needs Xvfb";
    ASSERT_TRUE(x.start()) << "Xvfb did not start";
    setenv("DISPLAY", x.display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
#endif
    // The game plays in a copy of its data, with a fresh bankroll of 100 coins.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path here = fs::temp_directory_path() / ("gamepad-test-" + std::to_string(stamp));
    fs::create_directories(here);
    for (const char* name : DATA_FILE_NAMES)
        fs::copy_file(fs::path(VANTOREL_DATA_DIR) / name, here / name);
    fs::path before = fs::current_path();
    fs::current_path(here);

    ASSERT_EQ(start_game("/M /S", SW_SHOWNORMAL), 0);
    Pad pad;
    ASSERT_TRUE(pad.attach());
    std::atomic<bool> spun_once{false}, spun_twice{false};
    std::thread player([&] {
        auto press = [&](PadButton button, double hold) {
            pad.set(button, true);
            sleep_s(hold);
            pad.set(button, false);
            sleep_s(0.5);
        };
        // A press while the win before is still counted up only cuts the count-up short, as
        // a key does: then the player presses once more.
        auto spin_with = [&](PadButton button, int32_t games) {
            for (int attempt = 0; attempt < 2; attempt++) {
                press(button, 0.4);
                if (wait_for_games(games, 15)) return true;
            }
            return false;
        };
        sleep_s(1.5);
        press(PAD_START, 0.4);  // the machine comes up
        press(PAD_X, 2.0);      // one coin, however long X is held
        spun_once = spin_with(PAD_A, 1);
        spun_twice = spin_with(PAD_RIGHT_SHOULDER, 2);  // three coins and a spin
        sleep_s(3.0);
        press(PAD_DPAD_UP, 0.4);  // nothing (Up would insert a coin)
        sleep_s(1.0);
        press(PAD_BACK, 0.4);  // quit: the farewell picture
        press(PAD_BACK, 0.4);  // which a press cuts short
    });
    int32_t code = run_main_loop();
    player.join();
    fs::current_path(before);
    // On Windows the bankroll's lock file stays open until the process ends.
    std::error_code ignored;
    fs::remove_all(here, ignored);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(spun_once);
    EXPECT_TRUE(spun_twice);
    EXPECT_EQ(accounts.games[0], 2);
    EXPECT_EQ(accounts.action[0], 1 + 3);
    EXPECT_EQ(accounts.bankroll[0], 100 - 4 + accounts.amount_won[0]);
}
