// The SDL backend on SDL's dummy video and audio drivers, and the stand-in lobby program
// talking to it as a second process.
#include <SDL.h>
#include <SDL_mixer.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/recording_proc.h"

namespace {

int64_t now_ms() { return static_cast<int64_t>(plat_now_us() / 1000); }

bool saw(uint32_t message, uint32_t wparam) {
    for (const Seen& s : seen) {
        if (s.message == message && s.wparam == wparam) return true;
    }
    return false;
}

// Runs the queue (as the game's loop does) until the window procedure saw the message, or
// the time runs out.
bool pump_until(uint32_t message, uint32_t wparam, int64_t timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        PlatMessage m;
        while (plat_peek_message(&m)) plat_dispatch_message(&m);
        if (saw(message, wparam)) return true;
        plat_wait_message(20);
    }
    return saw(message, wparam);
}

class Sdl : public ::testing::Test {
protected:
    void SetUp() override {
        // No screen and no sound card: SDL's dummy drivers.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        strcpy(runtime_, "/tmp/vantorel-sdl-XXXXXX");
        ASSERT_NE(mkdtemp(runtime_), nullptr);
        setenv("XDG_RUNTIME_DIR", runtime_, 1);
        seen.clear();
        // Once per process (ctest runs each test alone; a direct run runs them all).
        static int32_t registered = plat_register_class("MARZELGAME", 0x23, record_proc);
        ASSERT_EQ(registered, 1);
    }
    void TearDown() override {
        std::string command = std::string("rm -rf ") + runtime_;
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cleanup";
    }

    PlatWindow make_window() {
        PlatWindow w = plat_create_window("MARZELGAME", "Vantorel", WS_POPUP, 0, 0, 640, 480);
        if (w != 0) plat_show_window(w, SW_SHOWNORMAL);
        return w;
    }

    char runtime_[64];
};

// The SDL window the platform made (the dummy driver numbers windows from 1).
SDL_Window* sdl_window() {
    for (uint32_t id = 1; id < 16; id++) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w != nullptr && strcmp(SDL_GetWindowTitle(w), "Vantorel") == 0) return w;
    }
    return nullptr;
}

SDL_Color shown_at(int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(sdl_window());
    SDL_Color c = {0, 0, 0, 0};
    if (s == nullptr) return c;
    uint32_t pixel = 0;
    const uint8_t* p =
        static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    memcpy(&pixel, p, s->format->BytesPerPixel);
    SDL_GetRGB(pixel, s->format, &c.r, &c.g, &c.b);
    return c;
}

void idle() {
    PlatMessage m;
    while (plat_peek_message(&m)) plat_dispatch_message(&m);
}

TEST_F(Sdl, WindowShowsBitmapsThroughThePalette) {
    PlatWindow w = make_window();
    ASSERT_NE(w, 0u);
    ASSERT_NE(sdl_window(), nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl_window()) & SDL_WINDOW_BORDERLESS);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_CREATE);
    EXPECT_EQ(seen[1].message, WM_SIZE);
    EXPECT_TRUE(pump_until(WM_SETFOCUS, 0, 1000));
    EXPECT_TRUE(saw(WM_PAINT, 0));
    EXPECT_EQ(plat_device_caps(plat_get_dc(w), BITSPIXEL), 8);
    EXPECT_GT(plat_system_metric(SM_CXSCREEN), 0);

    PlatDC dc = plat_get_dc(w);
    std::vector<PlatPaletteEntry> entries(256);
    for (int i = 10; i < 246; i++) entries[i] = {static_cast<uint8_t>(i), 0, 0, PC_RESERVED};
    PlatPalette palette = plat_create_palette(entries.data(), 256);
    plat_select_palette(dc, palette, 0);
    plat_realize_palette(dc);

    // A 4 x 1 bitmap of colours 100 and 255 (static white).
    std::vector<uint8_t> header(40 + 512, 0);
    header[0] = 40;
    header[4] = 4;
    header[8] = 1;
    header[12] = 1;
    header[14] = 8;
    for (int i = 0; i < 256; i++) header[40 + 2 * i] = static_cast<uint8_t>(i);
    uint8_t bits[4] = {100, 100, 255, 255};
    EXPECT_EQ(plat_set_dib_bits_to_device(dc, 10, 10, 4, 1, 0, 0, 0, 1, bits, header.data(),
                                          DIB_PAL_COLORS),
              1);
    idle();  // an empty queue presents
    SDL_Color c = shown_at(10, 10);
    EXPECT_EQ(c.r, 100);
    EXPECT_EQ(c.g, 0);
    c = shown_at(12, 10);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);

    // Animating the palette recolours what is already on screen.
    PlatPaletteEntry changed = {0, 200, 0, PC_RESERVED};
    plat_animate_palette(palette, 100, 1, &changed);
    idle();
    c = shown_at(10, 10);
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.g, 200);
    plat_destroy_window(w);
    plat_delete_palette(palette);
}

TEST_F(Sdl, PostPeekAndCloseThroughTheQueue) {
    PlatWindow w = make_window();
    ASSERT_NE(w, 0u);
    idle();
    EXPECT_EQ(plat_post_message(w, WM_USER, 42, 43), 1);
    PlatMessage m;
    ASSERT_EQ(plat_peek_message(&m), 1);
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(m.wparam, 42u);
    EXPECT_EQ(m.lparam, 43);
    // A wait ends at once when a message is queued, and within its time when not.
    plat_post_message(w, WM_USER, 1, 0);
    int64_t start = now_ms();
    plat_wait_message(5000);
    EXPECT_LT(now_ms() - start, 2000);
    idle();
    start = now_ms();
    plat_wait_message(30);
    EXPECT_GE(now_ms() - start, 29);
    plat_post_message(w, WM_CLOSE, 0, 0);
    seen.clear();
    idle();
    EXPECT_TRUE(saw(WM_DESTROY, 0));
    EXPECT_EQ(plat_find_window("MARZELGAME", "Vantorel"), 0u);
}

TEST_F(Sdl, TicksFollowTheClockAndSleepsReachTheirTime) {
    uint32_t count = plat_get_ticks();
    uint64_t next = plat_tick_time_us(count + 1);
    EXPECT_GT(next, plat_now_us() - 1);
    plat_sleep_until_us(next);
    EXPECT_GE(plat_now_us(), next);
    EXPECT_NE(plat_get_ticks(), count);
    // A day has 1573042 ticks; the count started at the time of day.
    EXPECT_LT(plat_get_ticks(), 1573042u + 100u);
}

TEST_F(Sdl, CursorsAndMessageBoxWithoutAScreen) {
    PlatWindow w = make_window();
    ASSERT_NE(w, 0u);
    std::vector<uint8_t> and_plane(128, 0xFF), xor_plane(128, 0);
    PlatCursor c = plat_create_cursor(1, 1, 1, 32, 32, and_plane.data(), xor_plane.data());
    ASSERT_NE(c, 0u);
    EXPECT_EQ(plat_set_cursor(c), 0u);
    EXPECT_EQ(plat_set_cursor(c), c);
    EXPECT_EQ(plat_show_cursor(0), -1);
    EXPECT_EQ(plat_show_cursor(1), 0);
    plat_destroy_cursor(c);
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat_message_box(w, "Unable to allocate sound memory", "ORVANIA",
                               MB_OK | MB_ICONERROR),
              IDOK);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ORVANIA: Unable to allocate sound memory"), std::string::npos);
}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// An 8-bit mono PCM image of data_bytes samples at rate.
std::vector<uint8_t> pcm_wav(uint32_t rate, uint32_t data_bytes) {
    std::vector<uint8_t> wav(44 + data_bytes, 0x80);
    memcpy(wav.data(), "RIFF", 4);
    put32(wav, 4, 36 + data_bytes);
    memcpy(wav.data() + 8, "WAVEfmt ", 8);
    put32(wav, 16, 16);
    const uint8_t format[16] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0};
    memcpy(wav.data() + 20, format, 16);
    put32(wav, 24, rate);
    put32(wav, 28, rate);
    memcpy(wav.data() + 36, "data", 4);
    put32(wav, 40, data_bytes);
    return wav;
}

TEST_F(Sdl, SoundsPlayFromMemoryAndBadImagesAreRefused) {
    std::vector<uint8_t> wav = pcm_wav(11025, 2000);
    EXPECT_EQ(plat_play_sound(wav.data(), wav.size(), 0x2005), 1);
    EXPECT_EQ(plat_play_sound(wav.data(), wav.size(), 0x2005), 1);  // replayed
    EXPECT_EQ(plat_play_sound(wav.data(), 30, 0x2005), 0);
    EXPECT_EQ(plat_play_sound(nullptr, 0, 0x2005), 1);
    // Rates no sound is recorded at are refused: at 1 Hz, converting 64 KB to the mixer's rate
    // overflows SDL_mixer's 32-bit size (a buffer too short for what the converter writes),
    // and at 5 Hz a few hundred bytes take seconds to resample.
    const struct {
        uint32_t rate, bytes;
        int32_t plays;
    } rates[] = {{1, 65536, 0}, {5, 330, 0}, {999, 64, 0}, {1000, 64, 1}, {8000, 65536, 1}};
    for (const auto& r : rates) {
        std::vector<uint8_t> v = pcm_wav(r.rate, r.bytes);
        EXPECT_EQ(plat_play_sound(v.data(), v.size(), 0x2005), r.plays) << r.rate << " Hz";
    }
}

TEST_F(Sdl, MidiOpenOfAMissingFileFailsCleanly) {
    PlatWindow w = make_window();
    uint32_t device = 5;
    EXPECT_EQ(plat_mci_open("no-such-piece.mid", 0x2202, &device), MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(device, 0u);
    EXPECT_EQ(plat_mci_play(device, MCI_NOTIFY, w, 0), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(plat_mci_stop(device, 0), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(plat_mci_close(device, MCI_WAIT), MCIERR_INVALID_DEVICE_ID);
    idle();
    EXPECT_FALSE(saw(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL));
}

// One note of a quarter of a second.
void write_midi(const char* path) {
    const uint8_t midi[] = {'M',  'T', 'h', 'd', 0,    0,  0, 6, 0,    0,    0,    1, 0,
                            96,   'M', 'T', 'r', 'k',  0,  0, 0, 15,   0,    0xC0, 0, 0,
                            0x90, 60,  100, 48,  0x80, 60, 0, 0, 0xFF, 0x2F, 0};
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(midi, 1, sizeof(midi), f);
    fclose(f);
}

TEST_F(Sdl, MidiEndsAndStopsWithOneNoticeEach) {
    PlatWindow w = make_window();
    std::string path = std::string(runtime_) + "/note.mid";
    write_midi(path.c_str());
    uint32_t device = 0;
    ASSERT_EQ(plat_mci_open(path.c_str(), 0x2202, &device), 0u);
    idle();
    seen.clear();
    uint32_t played = plat_mci_play(device, MCI_NOTIFY, w, 0);
    if (played == MCIERR_HARDWARE) GTEST_SKIP() << "no MIDI player (soundfont) on this machine";
    EXPECT_EQ(played, 0u);
    EXPECT_EQ(plat_mci_stop(device, 0), 0u);
    idle();
    ASSERT_TRUE(saw(MM_MCINOTIFY, MCI_NOTIFY_ABORTED));
    // Resumed without a start position, the piece plays on to its end.
    seen.clear();
    EXPECT_EQ(plat_mci_play(device, MCI_NOTIFY, w, 0), 0u);
    EXPECT_TRUE(pump_until(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 5000));
    int notices = 0;
    for (const Seen& s : seen) notices += s.message == MM_MCINOTIFY;
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(plat_mci_close(device, MCI_WAIT), 0u);
}

// Threads of this process.
int32_t thread_count() {
    int32_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Opening a piece only names it; the sound device and the synthesiser start with the first
// play, the synthesiser's soundfont loads on one thread, and the system's chosen soundfont
// (the alternatives link) comes first.
TEST_F(Sdl, MusicStartsWithItsFirstPlayOnOneThreadWithTheSystemSoundfont) {
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0)
        GTEST_SKIP() << "an earlier test in this process started the sound";
    unsetenv("SDL_SOUNDFONTS");
    PlatWindow w = make_window();
    std::string path = std::string(runtime_) + "/note.mid";
    write_midi(path.c_str());
    uint32_t device = 0;
    ASSERT_EQ(plat_mci_open(path.c_str(), 0x2202, &device), 0u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    int32_t before = thread_count();
    uint32_t played = plat_mci_play(device, MCI_NOTIFY, w, 0);
    if (played == MCIERR_HARDWARE) GTEST_SKIP() << "no MIDI player (soundfont) on this machine";
    ASSERT_EQ(played, 0u);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // The audio driver's thread, and none spinning for the soundfont's load.
    EXPECT_LE(thread_count(), before + 2);
    const char* system_choice = "/usr/share/sounds/sf2/default-GM.sf2";
    if (access(system_choice, R_OK) == 0) {
        ASSERT_NE(Mix_GetSoundFonts(), nullptr);
        EXPECT_STREQ(Mix_GetSoundFonts(), system_choice);
    }
    EXPECT_EQ(plat_mci_close(device, MCI_WAIT), 0u);
}

// Without a sound card libasound's own complaints stay off stderr; one line says the game
// goes on silently.
TEST_F(Sdl, NoSoundCardIsOneLineOnStderr) {
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0)
        GTEST_SKIP() << "an earlier test in this process started the sound";
    if (access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has a sound card";
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    std::vector<uint8_t> wav(44 + 200, 0x80);
    memcpy(wav.data(), "RIFF", 4);
    put32(wav, 4, 36 + 200);
    memcpy(wav.data() + 8, "WAVEfmt ", 8);
    put32(wav, 16, 16);
    const uint8_t format[16] = {1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0};
    memcpy(wav.data() + 20, format, 16);
    memcpy(wav.data() + 36, "data", 4);
    put32(wav, 40, 200);
    testing::internal::CaptureStderr();
    int32_t played = plat_play_sound(wav.data(), wav.size(), 0x2005);
    played += plat_play_sound(wav.data(), wav.size(), 0x2005);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(played, 0);
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_NE(err.find("plays silently"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// ---------------------------------------------------------------------------------------------
// The stand-in lobby as a second process

#ifdef VANTOREL_LOBBY_PROGRAM
struct LobbyProcess {
    pid_t pid = 0;
    int to = -1, from = -1;  // its stdin and stdout

    bool start(const char* option) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl(VANTOREL_LOBBY_PROGRAM, VANTOREL_LOBBY_PROGRAM, option,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to = in[1];
        from = out[0];
        return true;
    }
    // The next line it printed, or "" after the time.
    std::string line(int timeout_ms) {
        std::string text;
        int64_t deadline = now_ms() + timeout_ms;
        char c;
        while (now_ms() < deadline) {
            pollfd p = {from, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                idle();
                continue;
            }
            if (read(from, &c, 1) != 1) break;
            if (c == '\n') return text;
            text += c;
        }
        return "";
    }
    void say(const char* text) {
        if (write(to, text, strlen(text)) < 0) ADD_FAILURE() << "write";
    }
    ~LobbyProcess() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

TEST_F(Sdl, LobbyProgramExchangesMessagesWithTheGame) {
    LobbyProcess lobby;
    ASSERT_TRUE(lobby.start("--exit-on-close"));
    std::string ready = lobby.line(3000);
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    PlatWindow lobby_window = static_cast<PlatWindow>(strtoul(ready.c_str() + 6, nullptr, 10));
    PlatWindow w = make_window();
    ASSERT_NE(w, 0u);
    ASSERT_EQ(plat_find_window("ORVANIAL", "Marzel"), lobby_window);
    EXPECT_EQ(plat_post_message(lobby_window, WM_USER, 88, static_cast<int32_t>(w)), 1);
    EXPECT_EQ(lobby.line(3000), "recv 88 " + std::to_string(static_cast<int32_t>(w)));

    // The lobby's sent 99 reaches the window procedure while the game examines its queue.
    lobby.say("send99\n");
    EXPECT_TRUE(pump_until(WM_USER, 99, 3000));
    EXPECT_EQ(lobby.line(3000), "sent 99 ok");
    for (const Seen& s : seen) {
        if (s.message == WM_USER && s.wparam == 99) {
            EXPECT_EQ(s.lparam, static_cast<int32_t>(lobby_window));
        }
    }
    plat_send_message(lobby_window, WM_USER, 77, 0);
    plat_send_message(lobby_window, WM_USER, 1, 0);
    plat_send_message(lobby_window, WM_USER, 99, 0);
    EXPECT_EQ(lobby.line(3000), "recv 77 0");
    EXPECT_EQ(lobby.line(3000), "recv 1 0");
    EXPECT_EQ(lobby.line(3000), "recv 99 0");
    int status = 0;
    waitpid(lobby.pid, &status, 0);
    lobby.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Gone: its window is no longer found, and messages to it go nowhere.
    EXPECT_EQ(plat_find_window("ORVANIAL", "Marzel"), 0u);
    EXPECT_EQ(plat_post_message(lobby_window, WM_USER, 88, 0), 0);
}

TEST_F(Sdl, HungLobbyNeverHoldsTheGameLong) {
    LobbyProcess lobby;
    ASSERT_TRUE(lobby.start("--hang"));
    std::string ready = lobby.line(3000);
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    PlatWindow w = make_window();
    ASSERT_NE(w, 0u);
    PlatWindow lobby_window = plat_find_window("ORVANIAL", "Marzel");
    ASSERT_NE(lobby_window, 0u);
    int64_t start = now_ms();
    EXPECT_EQ(plat_send_message(lobby_window, WM_USER, 77, 0), 0);
    EXPECT_EQ(plat_send_message(lobby_window, WM_USER, 3, 0), 0);
    EXPECT_EQ(plat_send_message(lobby_window, WM_USER, 99, 0), 0);
    EXPECT_LT(now_ms() - start, 2000);
    EXPECT_EQ(lobby.line(3000), "recv 77 0");
}
#endif

}  // namespace
