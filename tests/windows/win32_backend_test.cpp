// The Win32 backend on a real window system (Wine on a virtual X server in CI): native input
// reaching the game's queue, auto-repeat folding, the lobby link's handles, the fullscreen
// view's pointer mapping, and sound and sequencer calls that answer without blocking where
// there is no audio device.
// windows.h first, in a block of its own: mmsystem.h needs its types.
#include <windows.h>

#include <mmsystem.h>

#include "platform/win32_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/platform.h"
#include "platform/window_manager.h"

namespace {

struct Seen {
    uint32_t message, wparam;
    int32_t lparam;
};
std::vector<Seen> seen;

int32_t record_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    seen.push_back({message, wparam, lparam});
    if (message == WM_PAINT) {
        plat_begin_paint(window);
        plat_end_paint(window);
        return 0;
    }
    return plat_def_window_proc(window, message, wparam, lparam);
}

// A window of "another program": a plain native window that records its WM_USER messages.
std::vector<Seen> lobby_seen;
LRESULT CALLBACK lobby_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_USER) {
        lobby_seen.push_back(
            {message, static_cast<uint32_t>(wparam), static_cast<int32_t>(lparam)});
        return 42;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    put16(v, at, x);
    put16(v, at + 2, x >> 16);
}

std::vector<uint8_t> wav_image(size_t samples) {
    std::vector<uint8_t> v(44 + samples, 0x80);
    memcpy(v.data(), "RIFF", 4);
    put32(v, 4, static_cast<uint32_t>(36 + samples));
    memcpy(v.data() + 8, "WAVEfmt ", 8);
    put32(v, 16, 16);
    put16(v, 20, 1);
    put16(v, 22, 1);
    put32(v, 24, 11025);
    put32(v, 28, 11025);
    put16(v, 32, 1);
    put16(v, 34, 8);
    memcpy(v.data() + 36, "data", 4);
    put32(v, 40, static_cast<uint32_t>(samples));
    return v;
}

// A one-note standard MIDI file.
void write_midi(const char* name) {
    const uint8_t bytes[] = {'M', 'T', 'h',  'd',  0,   0,   0,    6,    0,    0,   0,    1,
                             0,   96,  'M',  'T',  'r', 'k', 0,    0,    0,    12,  0x00, 0x90,
                             60,  100, 0x60, 0x80, 60,  0,   0x00, 0xFF, 0x2F, 0x00};
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class Win32Backend : public ::testing::Test {
protected:
    void SetUp() override {
        seen.clear();
        lobby_seen.clear();
        static const int32_t registered = plat_register_class("W32TEST", CS_OWNDC, record_proc);
        ASSERT_EQ(registered, 1);
        window_ = plat_create_window("W32TEST", "backend test", WS_POPUP, 0, 0, 640, 480);
        ASSERT_NE(window_, 0u);
        plat_show_window(window_, SW_SHOW);
        hwnd_ = static_cast<HWND>(wm_window(window_)->native);
        ASSERT_TRUE(IsWindow(hwnd_));
        drain();
        seen.clear();
    }
    void TearDown() override {
        if (lobby_ != nullptr) DestroyWindow(lobby_);
        plat_destroy_window(window_);
        drain();
    }
    // Takes everything the game would see now.
    void drain() {
        PlatMessage m;
        for (int i = 0; i < 1000 && plat_peek_message(&m); i++) plat_dispatch_message(&m);
    }
    std::vector<Seen> seen_of(uint32_t message) {
        std::vector<Seen> out;
        for (const Seen& s : seen) {
            if (s.message == message) out.push_back(s);
        }
        return out;
    }
    HWND make_lobby() {
        WNDCLASSA c = {};
        c.lpfnWndProc = lobby_proc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "ORVANIAL";
        RegisterClassA(&c);
        lobby_ = CreateWindowExA(0, "ORVANIAL", "Marzel", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 c.hInstance, nullptr);
        return lobby_;
    }
    PlatWindow window_ = 0;
    HWND hwnd_ = nullptr;
    HWND lobby_ = nullptr;
};

TEST_F(Win32Backend, KeysKeepTheirCodesAndHeldKeysFoldIntoOneKeyDown) {
    // A press of 3, three auto-repeats (previous state down) while nobody read the queue, the
    // release; then Escape.
    const LPARAM press = 1 | (0x04 << 16), repeat = press | (1 << 30);
    PostMessageA(hwnd_, WM_KEYDOWN, '3', press);
    for (int i = 0; i < 3; i++) PostMessageA(hwnd_, WM_KEYDOWN, '3', repeat);
    PostMessageA(hwnd_, WM_KEYUP, '3', press | (3u << 30));
    PostMessageA(hwnd_, WM_KEYDOWN, VK_ESCAPE, 1);
    drain();
    std::vector<Seen> downs = seen_of(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].wparam, static_cast<uint32_t>('3'));
    EXPECT_EQ(downs[0].lparam & 0xFFFF, 4) << "the repeats counted on the unread key-down";
    EXPECT_EQ(downs[0].lparam & (1 << 30), 0);
    EXPECT_EQ(downs[1].wparam, static_cast<uint32_t>(VK_ESCAPE));
    ASSERT_EQ(seen_of(WM_KEYUP).size(), 1u);

    // A repeat after the game has read the key-down is a key-down of its own, marked as the
    // repeat it is, so that the game can take the held key as one press.
    seen.clear();
    PostMessageA(hwnd_, WM_KEYDOWN, 'A', press);
    drain();
    for (int i = 0; i < 5; i++) {
        PostMessageA(hwnd_, WM_KEYDOWN, 'A', repeat);
        drain();
    }
    downs = seen_of(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 6u);
    EXPECT_FALSE(plat_key_is_repeat(downs[0].lparam));
    for (size_t i = 1; i < downs.size(); i++) EXPECT_TRUE(plat_key_is_repeat(downs[i].lparam));
}

TEST_F(Win32Backend, CloseMusicNoticesAndFocusReachTheGame) {
    PostMessageA(hwnd_, MM_MCINOTIFY, MCI_NOTIFY_SUPERSEDED, 7);
    PostMessageA(hwnd_, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 7);
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    drain();
    std::vector<Seen> notices = seen_of(MM_MCINOTIFY);
    ASSERT_EQ(notices.size(), 1u) << "a superseded play gives no notice of its own";
    EXPECT_EQ(notices[0].wparam, static_cast<uint32_t>(MCI_NOTIFY_SUCCESSFUL));
    EXPECT_EQ(notices[0].lparam, 7);
    // The native close is the game's to handle: its default handling destroyed the window.
    EXPECT_EQ(seen_of(WM_CLOSE).size(), 1u);
    EXPECT_EQ(wm_window(window_), nullptr);
    window_ = plat_create_window("W32TEST", "backend test", WS_POPUP, 0, 0, 640, 480);
}

TEST_F(Win32Backend, TheLobbyLinkCarriesRealWindowHandles) {
    HWND lobby = make_lobby();
    ASSERT_NE(lobby, nullptr);
    PlatWindow found = plat_find_window("ORVANIAL", "Marzel");
    ASSERT_NE(found, 0u);
    EXPECT_EQ(reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(found))), lobby);
    EXPECT_EQ(plat_find_window("ORVANIAL", "Other"), 0u);

    // The start notice carries the game's real HWND, the others their values.
    EXPECT_EQ(plat_post_message(found, WM_USER, 88, static_cast<int32_t>(window_)), 1);
    drain();
    EXPECT_EQ(plat_send_message(found, WM_USER, 77, 0), 42);
    EXPECT_EQ(plat_send_message(found, WM_USER, 3, 0), 42);
    drain();
    ASSERT_EQ(lobby_seen.size(), 3u);
    EXPECT_EQ(lobby_seen[0].wparam, 88u);
    EXPECT_EQ(lobby_seen[0].lparam, static_cast<int32_t>(reinterpret_cast<uintptr_t>(hwnd_)));
    EXPECT_EQ(lobby_seen[1].wparam, 77u);
    EXPECT_EQ(lobby_seen[2].wparam, 3u);

    // The lobby's 99 carries its HWND; the game answers 0 and gets it at its next look.
    LPARAM lobby_value = static_cast<LPARAM>(static_cast<int32_t>(found));
    EXPECT_EQ(SendMessageA(hwnd_, WM_USER, 99, lobby_value), 0);
    drain();
    std::vector<Seen> from_lobby = seen_of(WM_USER);
    ASSERT_EQ(from_lobby.size(), 1u);
    EXPECT_EQ(from_lobby[0].wparam, 99u);
    EXPECT_EQ(static_cast<PlatWindow>(from_lobby[0].lparam), found);

    // A window that is gone: nothing arrives, nothing waits.
    DestroyWindow(lobby);
    lobby_ = nullptr;
    EXPECT_EQ(plat_post_message(found, WM_USER, 99, 0), 0);
    EXPECT_EQ(plat_send_message(found, WM_USER, 99, 0), 0);
}

TEST_F(Win32Backend, FullscreenScalesByWholeFactorsAndMapsThePointerBack) {
    PostMessageA(hwnd_, WM_SYSKEYDOWN, VK_RETURN, 1 | (1 << 29));
    drain();
    EXPECT_TRUE(seen_of(WM_SYSKEYDOWN).empty()) << "Alt+Enter is the window system's";
    RECT client;
    GetClientRect(hwnd_, &client);
    int32_t screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(client.right, screen_w);
    EXPECT_EQ(client.bottom, screen_h);
    int32_t ox = 0, oy = 0;
    int32_t scale = fullscreen_fit(screen_w, screen_h, 640, 480, &ox, &oy);
    // The middle of grid pixel (100, 50), and a point on the border left of the picture.
    int32_t sx = ox + 100 * scale + scale / 2, sy = oy + 50 * scale + scale / 2;
    PostMessageA(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(sx, sy));
    if (ox > 0) PostMessageA(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ox - 1, sy));
    drain();
    std::vector<Seen> clicks = seen_of(WM_LBUTTONDOWN);
    ASSERT_EQ(clicks.size(), 1u) << "a click on the black border is nobody's";
    EXPECT_EQ(plat_low_word(clicks[0].lparam), 100u);
    EXPECT_EQ(plat_high_word(clicks[0].lparam), 50u);

    PostMessageA(hwnd_, WM_SYSKEYDOWN, VK_RETURN, 1 | (1 << 29));
    drain();
    GetClientRect(hwnd_, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
}

// Moved to a monitor at twice the resolution (or the display's scaling doubled), the window
// doubles its whole factor at the place the system proposes, and the pointer still maps back;
// back at 96 dpi it is 1x again.
TEST_F(Win32Backend, ANewResolutionKeepsThePhysicalSizeInWholeFactors) {
    RECT proposed = {100, 50, 1380, 1010};
    SendMessageA(hwnd_, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&proposed));
    RECT place;
    GetWindowRect(hwnd_, &place);
    EXPECT_EQ(place.left, 100);
    EXPECT_EQ(place.top, 50);
    EXPECT_EQ(place.right - place.left, 1280);
    EXPECT_EQ(place.bottom - place.top, 960);
    PostMessageA(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(201, 101));
    drain();
    std::vector<Seen> clicks = seen_of(WM_LBUTTONDOWN);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(plat_low_word(clicks[0].lparam), 100u);
    EXPECT_EQ(plat_high_word(clicks[0].lparam), 50u);

    proposed = {100, 50, 740, 530};
    SendMessageA(hwnd_, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&proposed));
    RECT client;
    GetClientRect(hwnd_, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
}

// Under Wine in CI there is no audio device and no MIDI synthesiser: every call still returns
// at once, reporting failure or success, and the program goes on.
TEST_F(Win32Backend, SoundAndSequencerAnswerWithoutBlocking) {
    std::vector<uint8_t> wav = wav_image(11025);
    auto start = std::chrono::steady_clock::now();
    int32_t played = plat_play_sound(wav.data(), wav.size(), SND_ASYNC | SND_MEMORY | SND_NOWAIT);
    EXPECT_EQ(plat_play_sound(nullptr, 0, 0), 1);
    std::vector<uint8_t> bad = wav;
    memcpy(bad.data(), "RIFX", 4);
    EXPECT_EQ(plat_play_sound(bad.data(), bad.size(), SND_ASYNC | SND_MEMORY), 0);

    write_midi("w32test.mid");
    uint32_t device = 0;
    uint32_t opened =
        plat_mci_open("w32test.mid", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT, &device);
    uint32_t play = plat_mci_play(device, MCI_NOTIFY, window_, 0);
    uint32_t stop = plat_mci_stop(device, 0);
    uint32_t replay = plat_mci_play(device, MCI_NOTIFY | MCI_FROM, window_, 0);
    uint32_t close = plat_mci_close(device, MCI_WAIT);
    uint32_t missing_device = 0;
    uint32_t missing =
        plat_mci_open("no-such.mid", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT, &missing_device);
    double took = seconds_since(start);
    std::printf(
        "sound: play %d; sequencer: open %u (device %u), play %u, stop %u, play from 0 "
        "%u, close %u, open of a missing file %u; %.3f s\n",
        played, opened, device, play, stop, replay, close, missing, took);
    EXPECT_LT(took, 10.0) << "nothing waits for a device";
    EXPECT_NE(missing, 0u);
    EXPECT_EQ(missing_device, 0u);
    if (opened != 0) {
        EXPECT_EQ(device, 0u);
        EXPECT_NE(play, 0u) << "commands on a device that failed to open fail too";
        EXPECT_NE(close, 0u);
    } else {
        EXPECT_NE(device, 0u);
        EXPECT_EQ(close, 0u);
        // Whether the sequencer reaches the end of a piece (one beat) or reports a stop depends
        // on the MIDI device behind it (Wine without one never ends the piece): what came is
        // printed; at most one notice ever comes per play.
        ASSERT_EQ(plat_mci_open("w32test.mid", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                                &device),
                  0u);
        drain();
        seen.clear();
        EXPECT_EQ(plat_mci_play(device, MCI_NOTIFY, window_, 0), 0u);
        start = std::chrono::steady_clock::now();
        while (seen_of(MM_MCINOTIFY).empty() && seconds_since(start) < 3) {
            plat_wait_message(100);
            drain();
        }
        size_t ended = seen_of(MM_MCINOTIFY).size();
        EXPECT_EQ(plat_mci_stop(device, 0), 0u);
        start = std::chrono::steady_clock::now();
        while (seconds_since(start) < 1) {
            plat_wait_message(100);
            drain();
        }
        std::vector<Seen> notices = seen_of(MM_MCINOTIFY);
        std::printf("notices: %zu at the end of the piece, %zu after the stop\n", ended,
                    notices.size() - ended);
        EXPECT_LE(notices.size(), 1u);
        for (const Seen& n : notices) EXPECT_EQ(n.lparam, static_cast<int32_t>(device));
        EXPECT_EQ(plat_mci_close(device, MCI_WAIT), 0u);
    }
    std::remove("w32test.mid");
    drain();
}

TEST_F(Win32Backend, WaitsSleepUntilTheirTimeAndTicksFollowTheClock) {
    uint64_t before = plat_now_us();
    uint32_t ticks_before = plat_get_ticks();
    plat_sleep_until_us(before + 300000);
    uint64_t after = plat_now_us();
    EXPECT_GE(after, before + 300000) << "a sleep never ends early";
    uint32_t ticks = plat_get_ticks() - ticks_before;
    // 300 ms are 5.5 ticks; a coarse timer may add some.
    EXPECT_GE(ticks, 5u);
    EXPECT_LE(ticks, 40u);
    // The time of the next tick lies ahead, within one tick.
    uint32_t now_ticks = plat_get_ticks();
    uint64_t next = plat_tick_time_us(now_ticks + 1);
    uint64_t now = plat_now_us();
    EXPECT_GT(next + 1, now);
    EXPECT_LE(next, now + 55000);
    // A message wait with nothing coming returns after its time, without taking anything.
    before = plat_now_us();
    plat_wait_message(100);
    EXPECT_GE(plat_now_us(), before + 100000);
}

}  // namespace
