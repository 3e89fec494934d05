// The SDL backend: a real window through SDL2, sound and MIDI music through SDL2_mixer, and
// windows of other processes through the endpoints of endpoint.h.
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/backend.h"
#include "platform/cursors.h"
#include "platform/display.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sequencer.h"
#include "platform/ticks.h"
#include "platform/view_settings.h"
#include "platform/wav_image.h"
#include "platform/window_manager.h"

// The program's window icon, when it links one in (the game's build generates it): a square of
// plat_window_icon_size pixels 0xAARRGGBB, alpha not premultiplied, top row first. Weak, so
// that a program without one (the tests) still links; its window keeps the system's icon.
extern const int32_t plat_window_icon_size __attribute__((weak));
extern const uint32_t plat_window_icon_argb[] __attribute__((weak));

namespace {

constexpr int32_t MAX_CHUNKS = 16;  // decoded sound effects kept for replaying
constexpr int32_t MAX_DEVICES = 4;
// The mixer's rate is also the rate the synthesiser renders at. The effects are made at
// 22,050 Hz, and the music's soundfont instruments hold little above 11 kHz; at this rate
// the synthesiser costs half as much as at 44,100 Hz. 1024 frames keep an effect's delay
// at 46 ms.
constexpr int32_t MIXER_RATE = 22050;
constexpr int32_t MIXER_BUFFER = 1024;
constexpr int32_t WAIT_SLICE_MS = 50;  // how often a wait looks at the endpoints
constexpr uint32_t MOUSE_LEFT = 0x0001, MOUSE_RIGHT = 0x0002;  // MK_LBUTTON, MK_RBUTTON

// Each window is shown through SDL's renderer: the grid is converted through the palette into
// a streaming texture of the window's own size (only the part that changed), and the renderer
// scales that by a whole factor onto the window (logical size and integer scaling), on the GPU
// or with SDL's software renderer. Pointer positions come back in the grid's coordinates.
struct NativeWindow {
    SDL_Window* window;  // null: the slot is free
    SDL_Renderer* renderer;
    SDL_Texture* texture;  // the grid's colours, width x height, opaque
    int32_t software;      // 1: SDL's software renderer, which draws into the window surface
    SDL_Surface* colours;  // the grid converted to the texture's format, top row first
    uint32_t shades[256];  // each display palette entry in the texture's format
    uint32_t generation;   // display palette generation the shades come from
    int32_t fullscreen;    // 1: the fullscreen view (Alt+Enter) is on
    int32_t scale;         // the window's whole factor when not fullscreen
    SDL_Rect damage;       // the part of the grid bitmap output changed since the last present
    int32_t whole;         // 1: present all of it (exposed, recoloured, resized)
};

struct Chunk {
    const void* image;  // the image it was decoded from, with its size and hash
    size_t size;
    uint64_t hash;
    Mix_Chunk* chunk;  // null: free
    uint64_t last_used;
};

// The piece of an open sequencer device (platform/sequencer.cpp keeps the devices' states).
struct Piece {
    uint32_t device;   // 0: free
    char* element;     // the piece's file name (owned)
    Mix_Music* music;  // loaded at the first play: the synthesiser starts only then
};

struct SdlState {
    int32_t video;            // 1: video started, -1: it failed
    int32_t window_scale;     // plat_set_window_scale's factor; 0 not asked (1), -1 the largest
                              // that fits
    int32_t open_fullscreen;  // plat_set_fullscreen: the next window shown goes fullscreen
    int32_t audio;            // 1: the mixer is open, -1: it failed
    int32_t events;           // 1: the event queue works (video or audio started)
    uint32_t music_event;     // SDL event type of a piece that played to its end
    NativeWindow windows[WM_MAX_WINDOWS];
    SDL_GameController* pads[PAD_MAX_PADS];  // the gamepads open now, by pad slot
    PlatWindow focus;                        // the window that has the focus
    SDL_Cursor* cursors[CURSOR_SLOTS];       // by slot; null where the video driver has none
    Chunk chunks[MAX_CHUNKS];
    uint64_t chunk_uses;  // plays so far, for the least recently used chunk
    Piece pieces[MAX_DEVICES];
    uint32_t music_device;  // the device whose piece the mixer holds, 0 for none
    int32_t soundfont;      // 1: a soundfont was given to the mixer, -1: none found
};
SdlState sdl = {};

// Shared with the mixer's thread: its end-of-piece hook reports only pieces that ended by
// themselves, and only for the piece started last.
std::atomic<int32_t> music_hook_muted{0};
std::atomic<int32_t> music_generation{0};

// ---------------------------------------------------------------------------------------------
// Start-up

// SDL falls back to drivers that show nothing (offscreen, dummy) when no display answers; a
// program started without a display would then run unseen. Those are used only when asked for
// through SDL_VIDEODRIVER.
bool shows_a_screen(const char* driver) {
    // "evdev" is the dummy driver with keyboard input from the console's devices.
    for (const char* unseen : {"offscreen", "dummy", "evdev"}) {
        if (strcmp(driver, unseen) == 0) return false;
    }
    return true;
}

bool init_real_video() {
    const char* asked = getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && asked[0] != '\0') return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    for (int32_t i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char* name = SDL_GetVideoDriver(i);
        if (name == nullptr || !shows_a_screen(name)) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return false;
}

bool start_video() {
    if (sdl.video == 0) {
        // A game idling in a window lets the screensaver start (SDL blocks it by default); the
        // fullscreen view blocks it while it is on.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // The software renderer draws into the window surface; that surface is to be the
        // window system's own image, not a GPU texture redrawn whole on every update.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        sdl.video = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0 && init_real_video() ? 1 : -1;
        if (sdl.video == 1) sdl.events = 1;
        // Gamepads, plugged in now or later, arrive as device events; without them the game
        // still plays from the keyboard and the mouse.
        if (sdl.video == 1 && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            fprintf(stderr, "gamepads: %s\n", SDL_GetError());
        if (sdl.video < 0) {
            fprintf(stderr,
                    "no display: cannot open a window (DISPLAY or WAYLAND_DISPLAY names "
                    "none that answers; SDL_VIDEODRIVER=dummy runs without a screen)\n");
        }
    }
    return sdl.video == 1;
}

void music_finished_hook() {
    if (music_hook_muted.load()) return;
    SDL_Event e = {};
    e.type = sdl.music_event;
    e.user.code = music_generation.load();
    SDL_PushEvent(&e);
}

// libasound reports every device it cannot open on stderr, eight lines on a machine without a
// sound card; the one line below says what matters. Its handler is set through the library
// the audio driver will use (loaded here if it is not yet), so no link-time tie is needed.
extern "C" void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
    typedef void (*Handler)(const char*, int, const char*, int, const char*, ...);
    typedef int (*SetHandler)(Handler);
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (alsa == nullptr) return;
    SetHandler set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set != nullptr) set(quiet_alsa_error);
    // Kept loaded: the handler stays installed for the audio driver's later calls.
}

bool start_audio() {
    if (sdl.audio != 0) return sdl.audio == 1;
    sdl.audio = -1;
    quiet_alsa();
    bool opened = SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) == 0;
    if (opened) sdl.events = 1;
    if (!opened || Mix_OpenAudio(MIXER_RATE, MIX_DEFAULT_FORMAT, 2, MIXER_BUFFER) != 0) {
        fprintf(stderr, "sound: %s; the game plays silently\n", SDL_GetError());
        return false;
    }
    // One channel: a new effect replaces the one playing.
    Mix_AllocateChannels(1);
    sdl.music_event = SDL_RegisterEvents(1);
    if (sdl.music_event == static_cast<uint32_t>(-1)) return false;
    Mix_HookMusicFinished(music_finished_hook);
    sdl.audio = 1;
    return true;
}

void set_window_icon(SDL_Window* window) {
    if (&plat_window_icon_size == nullptr || &plat_window_icon_argb == nullptr) return;
    int32_t size = plat_window_icon_size;
    if (size <= 0 || size > 1024) return;
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(plat_window_icon_argb), size, size,
                                           32, size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

bool video_is_dummy() {
    const char* driver = sdl.video == 1 ? SDL_GetCurrentVideoDriver() : getenv("SDL_VIDEODRIVER");
    return driver != nullptr && strcmp(driver, "dummy") == 0;
}

// ---------------------------------------------------------------------------------------------
// Presenting the index grids

NativeWindow* native_of(const WmWindow* w) {
    return &sdl.windows[w->handle & (WM_MAX_WINDOWS - 1)];
}

// The grid's rectangle area as the renderer places it on the window (for a software present
// of that part alone).
SDL_Rect window_area(NativeWindow* n, const SDL_Rect& area) {
    SDL_Rect viewport;
    float scale_x = 1, scale_y = 1;
    SDL_RenderGetViewport(n->renderer, &viewport);
    SDL_RenderGetScale(n->renderer, &scale_x, &scale_y);
    int32_t fx = static_cast<int32_t>(scale_x + 0.5f), fy = static_cast<int32_t>(scale_y + 0.5f);
    return {(viewport.x + area.x) * fx, (viewport.y + area.y) * fy, area.w * fx, area.h * fy};
}

void present(WmWindow* w) {
    NativeWindow* n = native_of(w);
    if (n->window == nullptr || n->renderer == nullptr || !w->visible) return;
    uint32_t generation = display_palette_generation();
    if (n->generation != generation) {
        const PlatPaletteEntry* palette = display_palette();
        for (int32_t i = 0; i < 256; i++) {
            n->shades[i] =
                SDL_MapRGB(n->colours->format, palette[i].red, palette[i].green, palette[i].blue);
        }
        n->generation = generation;
        n->whole = 1;
    }
    bool part = !n->whole && n->damage.w > 0 && n->damage.h > 0;
    SDL_Rect area = part ? n->damage : SDL_Rect{0, 0, w->width, w->height};
    // Only what changed is converted and uploaded: a marquee step or a spin frame is a small
    // part of the window. The grid's rows come bottom first; the texture's top first.
    uint8_t* pixels = static_cast<uint8_t*>(n->colours->pixels) + area.y * n->colours->pitch +
                      area.x * sizeof(uint32_t);
    for (int32_t y = 0; y < area.h; y++) {
        const uint8_t* from = wm_grid_row(w, area.y + y) + area.x;
        uint32_t* out = reinterpret_cast<uint32_t*>(pixels + y * n->colours->pitch);
        for (int32_t x = 0; x < area.w; x++) out[x] = n->shades[from[x]];
    }
    SDL_UpdateTexture(n->texture, &area, pixels, n->colours->pitch);
    if (part && n->software) {
        // The software renderer draws into the window surface, which keeps what it showed: the
        // changed part is drawn and sent to the screen alone.
        SDL_RenderCopy(n->renderer, n->texture, &area, &area);
        SDL_RenderFlush(n->renderer);
        SDL_Rect shown = window_area(n, area);
        SDL_UpdateWindowSurfaceRects(n->window, &shown, 1);
    } else {
        SDL_SetRenderDrawColor(n->renderer, 0, 0, 0, 255);
        SDL_RenderClear(n->renderer);
        SDL_RenderCopy(n->renderer, n->texture, nullptr, nullptr);
        SDL_RenderPresent(n->renderer);
    }
    n->damage = {};
    n->whole = 0;
    w->dirty = 0;
}

// Shows what changed: called whenever the program waits or finds its queue empty.
void present_changes() {
    for (int32_t slot = 0; slot < WM_MAX_WINDOWS; slot++) {
        WmWindow* w = wm_window_at(slot);
        // Output marks its window, a palette change every window.
        if (w != nullptr && w->dirty) present(w);
    }
}

// ---------------------------------------------------------------------------------------------
// Input

// SDL key -> virtual-key code; 0 for keys the game has no code for.
uint32_t virtual_key(const SDL_Keysym& key) {
    SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<uint32_t>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<uint32_t>('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(k - SDLK_F1);
    bool num_lock = (key.mod & KMOD_NUM) != 0;
    // Keypad keys without Num Lock are the navigation keys printed on them.
    static const uint32_t keypad_digits[10] = {VK_NUMPAD0,     VK_NUMPAD0 + 1, VK_NUMPAD0 + 2,
                                               VK_NUMPAD0 + 3, VK_NUMPAD0 + 4, VK_NUMPAD0 + 5,
                                               VK_NUMPAD0 + 6, VK_NUMPAD0 + 7, VK_NUMPAD0 + 8,
                                               VK_NUMPAD0 + 9};
    static const uint32_t keypad_navigation[10] = {VK_INSERT, 0x23,     VK_DOWN, 0x22,  VK_LEFT,
                                                   0x0C,      VK_RIGHT, 0x24,    VK_UP, 0x21};
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) {
        int32_t digit = 1 + (k - SDLK_KP_1);
        return num_lock ? keypad_digits[digit] : keypad_navigation[digit];
    }
    switch (k) {
    case SDLK_KP_0: return num_lock ? keypad_digits[0] : keypad_navigation[0];
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_DELETE: return 0x2E;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 0x11;
    case SDLK_LALT:
    case SDLK_RALT: return 0x12;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    default: return 0;
    }
}

WmWindow* window_of_id(uint32_t id) {
    SDL_Window* native = SDL_GetWindowFromID(id);
    for (int32_t slot = 0; slot < WM_MAX_WINDOWS; slot++) {
        WmWindow* w = wm_window_at(slot);
        if (w != nullptr && native != nullptr && native_of(w)->window == native) return w;
    }
    return nullptr;
}

void give_focus(WmWindow* w) {
    if (sdl.focus == w->handle) return;
    sdl.focus = w->handle;
    wm_defer_send(w->handle, WM_SETFOCUS, 0, 0);
}

int32_t mouse_lparam(int32_t x, int32_t y) {
    return plat_make_lparam(static_cast<uint32_t>(x < 0 ? 0 : x),
                            static_cast<uint32_t>(y < 0 ? 0 : y));
}

// A pointer position in the window's own coordinates (the renderer has already mapped it back
// from the scaled picture), clamped to the picture; false when it lay on the black border
// around it.
bool window_point(const WmWindow* w, int32_t* x, int32_t* y) {
    bool inside = *x >= 0 && *y >= 0 && *x < w->width && *y < w->height;
    *x = *x < 0 ? 0 : *x >= w->width ? w->width - 1 : *x;
    *y = *y < 0 ? 0 : *y >= w->height ? w->height - 1 : *y;
    return inside;
}

// Alt+Enter: the window system's fullscreen switch, never a key for the program. The desktop
// mode is kept; the renderer scales the picture up by the largest whole factor, centred on
// black.
void toggle_fullscreen(WmWindow* w) {
    NativeWindow* n = native_of(w);
    if (n->window == nullptr) return;
    int32_t on = !n->fullscreen;
    if (SDL_SetWindowFullscreen(n->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    n->fullscreen = on;
    if (on) {
        SDL_DisableScreenSaver();
    } else {
        // Back at the scaled size (not every video driver restores it), with the picture placed
        // for that size at once.
        SDL_SetWindowSize(n->window, w->width * n->scale, w->height * n->scale);
        SDL_EnableScreenSaver();
    }
    SDL_RenderSetLogicalSize(n->renderer, w->width, w->height);
    n->whole = 1;
    w->dirty = 1;
}

// The view keys: Ctrl+Plus (also Ctrl+= and the keypad's plus) +1, Ctrl+Minus -1, Ctrl+0 back
// to 1x (0); NOT_A_VIEW_KEY for every other key.
constexpr int32_t NOT_A_VIEW_KEY = 2;
int32_t view_step(const SDL_Keysym& key) {
    if ((key.mod & KMOD_CTRL) == 0 || (key.mod & KMOD_ALT) != 0) return NOT_A_VIEW_KEY;
    switch (key.sym) {
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: return 1;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return -1;
    case SDLK_0:
    case SDLK_KP_0: return 0;
    default: return NOT_A_VIEW_KEY;
    }
}

// Ctrl+Plus and Ctrl+Minus: the window one whole factor larger or smaller, up to the largest
// that fits the usable part of its screen; Ctrl+0: 1x. The window is centred on its screen,
// and the view is kept for the next start. Nothing changes in the fullscreen view.
void step_window_scale(WmWindow* w, int32_t step) {
    NativeWindow* n = native_of(w);
    if (n->window == nullptr || n->fullscreen) return;
    int32_t display = SDL_GetWindowDisplayIndex(n->window);
    SDL_Rect bounds, usable;
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 ||
        SDL_GetDisplayUsableBounds(display, &usable) != 0)
        return;
    int32_t x, y;
    int32_t largest = fullscreen_fit(usable.w, usable.h, w->width, w->height, &x, &y);
    int32_t scale = step == 0 ? 1 : n->scale + step;
    if (step > 0 && scale > largest) scale = n->scale > largest ? n->scale : largest;
    if (scale < 1) scale = 1;
    if (scale == n->scale) return;
    n->scale = scale;
    int32_t width = w->width * scale, height = w->height * scale;
    x = (bounds.w - width) / 2;
    y = (bounds.h - height) / 2;
    SDL_SetWindowSize(n->window, width, height);
    SDL_SetWindowPosition(n->window, bounds.x + (x > 0 ? x : 0), bounds.y + (y > 0 ? y : 0));
    SDL_RenderSetLogicalSize(n->renderer, w->width, w->height);
    n->whole = 1;
    w->dirty = 1;
    view_settings_save({n->scale, 0});
}

// Gamepads: opened when they are plugged in, closed when they go; their buttons are the
// shared table's keys (pad.cpp). SDL reports a press once, however long it is held.
int32_t pad_slot(SDL_JoystickID id) {
    for (int32_t slot = 0; slot < PAD_MAX_PADS; slot++) {
        SDL_Joystick* stick =
            sdl.pads[slot] != nullptr ? SDL_GameControllerGetJoystick(sdl.pads[slot]) : nullptr;
        if (stick != nullptr && SDL_JoystickInstanceID(stick) == id) return slot;
    }
    return -1;
}

void pad_added(int32_t device) {
    for (int32_t slot = 0; slot < PAD_MAX_PADS; slot++) {
        if (sdl.pads[slot] != nullptr) continue;
        sdl.pads[slot] = SDL_GameControllerOpen(device);
        return;
    }
}

void pad_removed(SDL_JoystickID id) {
    int32_t slot = pad_slot(id);
    if (slot < 0) return;
    // What it held is let go.
    pad_state(slot, 0);
    SDL_GameControllerClose(sdl.pads[slot]);
    sdl.pads[slot] = nullptr;
}

void pad_event(const SDL_ControllerButtonEvent& e) {
    static const struct {
        uint8_t sdl;
        PadButton button;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, PAD_A},
        {SDL_CONTROLLER_BUTTON_B, PAD_B},
        {SDL_CONTROLLER_BUTTON_X, PAD_X},
        {SDL_CONTROLLER_BUTTON_Y, PAD_Y},
        {SDL_CONTROLLER_BUTTON_BACK, PAD_BACK},
        {SDL_CONTROLLER_BUTTON_START, PAD_START},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_DPAD_RIGHT},
    };
    int32_t slot = pad_slot(e.which);
    for (const auto& b : buttons) {
        if (b.sdl == e.button) pad_button(slot, b.button, e.state == SDL_PRESSED);
    }
}

void music_ended(int32_t generation);

void translate_event(const SDL_Event& e) {
    if (e.type == sdl.music_event && sdl.audio == 1) {
        music_ended(e.user.code);
        return;
    }
    switch (e.type) {
    case SDL_QUIT: {
        WmWindow* game = wm_first_window();
        if (game != nullptr) wm_queue(game->handle, WM_CLOSE, 0, 0);
        return;
    }
    case SDL_WINDOWEVENT: {
        WmWindow* w = window_of_id(e.window.windowID);
        if (w == nullptr) return;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) wm_queue(w->handle, WM_CLOSE, 0, 0);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) give_focus(w);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && sdl.focus == w->handle) sdl.focus = 0;
        // The grid is the window's backing store: show it again.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            native_of(w)->whole = 1;
            w->dirty = 1;
        }
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        WmWindow* w = window_of_id(e.key.windowID);
        if (w == nullptr) w = wm_first_window();
        if (w == nullptr) return;
        // The view keys are the window system's, never keys for the program.
        int32_t step = view_step(e.key.keysym);
        if (step != NOT_A_VIEW_KEY) {
            if (e.type == SDL_KEYDOWN && !e.key.repeat) step_window_scale(w, step);
            return;
        }
        uint32_t vk = virtual_key(e.key.keysym);
        if (vk == 0) return;
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        if (alt && vk == VK_RETURN) {
            if (e.type == SDL_KEYDOWN && !e.key.repeat) {
                toggle_fullscreen(w);
                view_settings_save({native_of(w)->scale, native_of(w)->fullscreen});
            }
            return;
        }
        uint32_t lparam = 1u | (static_cast<uint32_t>(e.key.keysym.scancode) & 0xFFu) << 16;
        if (e.type == SDL_KEYUP) {
            wm_queue(w->handle, WM_KEYUP, vk, static_cast<int32_t>(lparam | 0xC0000000u));
            return;
        }
        if (e.key.repeat) lparam |= 1u << 30;
        wm_queue(w->handle, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, static_cast<int32_t>(lparam));
        return;
    }
    case SDL_CONTROLLERDEVICEADDED: pad_added(e.cdevice.which); return;
    case SDL_CONTROLLERDEVICEREMOVED: pad_removed(e.cdevice.which); return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: pad_event(e.cbutton); return;
    case SDL_MOUSEMOTION: {
        WmWindow* w = window_of_id(e.motion.windowID);
        if (w == nullptr) return;
        uint32_t buttons = ((e.motion.state & SDL_BUTTON_LMASK) ? MOUSE_LEFT : 0) |
                           ((e.motion.state & SDL_BUTTON_RMASK) ? MOUSE_RIGHT : 0);
        int32_t x = e.motion.x, y = e.motion.y;
        window_point(w, &x, &y);
        wm_queue(w->handle, WM_MOUSEMOVE, buttons, mouse_lparam(x, y));
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        WmWindow* w = window_of_id(e.button.windowID);
        if (w == nullptr) return;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        int32_t x = e.button.x, y = e.button.y;
        // A press on the fullscreen border is not a click on the picture.
        if (!window_point(w, &x, &y) && down) return;
        uint32_t message;
        if (e.button.button == SDL_BUTTON_LEFT) {
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        } else {
            return;
        }
        uint32_t buttons = !down                                ? 0
                           : e.button.button == SDL_BUTTON_LEFT ? MOUSE_LEFT
                                                                : MOUSE_RIGHT;
        wm_queue(w->handle, message, buttons, mouse_lparam(x, y));
        return;
    }
    default: return;
    }
}

// A message from another process: posted ones are queued, sent ones reach the procedure now
// (the queue is being examined) and their result is the acknowledgement's.
int32_t foreign_message(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam,
                        int32_t sent) {
    if (sent) return wm_call(window, message, wparam, lparam);
    wm_queue(window, message, wparam, lparam);
    return 0;
}

int64_t monotonic_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// ---------------------------------------------------------------------------------------------
// Music

Piece* find_piece(uint32_t device) {
    if (device == 0) return nullptr;
    for (Piece& p : sdl.pieces) {
        if (p.device == device) return &p;
    }
    return nullptr;
}

// Calls into the mixer that may end the current piece: the hook stays quiet meanwhile, and a
// report already on its way for the old piece no longer matches the generation.
void mixer_halt() {
    music_generation.fetch_add(1);
    music_hook_muted.store(1);
    Mix_HaltMusic();
    music_hook_muted.store(0);
}

bool mixer_start(Piece* p, uint32_t from_ms) {
    music_generation.fetch_add(1);
    music_hook_muted.store(1);
    int result = Mix_PlayMusic(p->music, 1);
    if (result == 0 && from_ms > 0) Mix_SetMusicPosition(from_ms / 1000.0);
    music_hook_muted.store(0);
    if (result != 0) return false;
    sdl.music_device = p->device;
    return true;
}

void music_ended(int32_t generation) {
    if (generation != music_generation.load()) return;
    sequencer_piece_ended(sdl.music_device);
}

// A General MIDI soundfont: SDL_SOUNDFONTS when set, else the system's choice (the
// alternatives link default-GM.sf2), else one of the usual soundfonts.
bool find_soundfont() {
    if (sdl.soundfont != 0) return sdl.soundfont == 1;
    sdl.soundfont = -1;
    const char* given = getenv("SDL_SOUNDFONTS");
    if (given != nullptr && given[0] != '\0') {
        sdl.soundfont = Mix_SetSoundFonts(given) ? 1 : -1;
        return sdl.soundfont == 1;
    }
    static const char* const places[] = {
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    };
    for (const char* place : places) {
        if (access(place, R_OK) != 0) continue;
        sdl.soundfont = Mix_SetSoundFonts(place) ? 1 : -1;
        break;
    }
    return sdl.soundfont == 1;
}

// The synthesiser loads its soundfont with OpenMP, which by default starts a worker thread
// per core that spins after the load; one thread loads it as fast for a small soundfont. The
// OpenMP runtime came with the mixer and has read its environment already, so the calling
// thread's setting is changed through the runtime itself (the load runs on this thread), and
// the variable is set too for a runtime that is loaded only with the synthesiser. A user's
// own OMP_NUM_THREADS is left alone.
void limit_synth_threads() {
    if (getenv("OMP_NUM_THREADS") != nullptr) return;
    setenv("OMP_NUM_THREADS", "1", 0);
    typedef void (*SetThreads)(int);
    SetThreads set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set != nullptr) set(1);
}

// The piece of a device, loaded (with the synthesiser) the first time it is played.
uint32_t load_music(Piece* p) {
    if (p->music != nullptr) return 0;
    if (!start_audio() || !find_soundfont()) return MCIERR_HARDWARE;
    limit_synth_threads();
    p->music = Mix_LoadMUS(p->element);
    if (p->music == nullptr) return MCIERR_FILE_NOT_FOUND;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hooks of the window manager and the display

namespace {

// The whole factor for a width x height window: the one asked for, or the largest that fits the
// usable part of the screen the window is centred on.
int32_t window_factor(const WmWindow* w) {
    if (sdl.window_scale >= 0) return sdl.window_scale > 0 ? sdl.window_scale : 1;
    SDL_Point centre = {w->x + w->width / 2, w->y + w->height / 2};
    int32_t display = 0;
    for (int32_t i = 0; i < SDL_GetNumVideoDisplays(); i++) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&centre, &bounds)) display = i;
    }
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return 1;
    int32_t x, y;
    return fullscreen_fit(usable.w, usable.h, w->width, w->height, &x, &y);
}

void release_native(NativeWindow* n) {
    if (n->texture != nullptr) SDL_DestroyTexture(n->texture);
    if (n->renderer != nullptr) SDL_DestroyRenderer(n->renderer);
    if (n->colours != nullptr) SDL_FreeSurface(n->colours);
    if (n->window != nullptr) SDL_DestroyWindow(n->window);
    *n = NativeWindow{};
}

// The renderer of a new window: SDL's software renderer, unless SDL_RENDER_DRIVER names another
// (a GPU one). This program's presents are small rectangles (a marquee step, the reels), and
// the software renderer draws and sends just those, scaled, to the screen; a GPU renderer
// redraws and presents the whole window each time, which costs more whenever the GPU is itself
// emulated by the CPU. The picture keeps the window's own size as its logical size and is
// scaled by whole factors only.
bool make_renderer(NativeWindow* n, int32_t width, int32_t height) {
    const char* asked = getenv("SDL_RENDER_DRIVER");
    if (asked != nullptr && asked[0] != '\0') n->renderer = SDL_CreateRenderer(n->window, -1, 0);
    if (n->renderer == nullptr)
        n->renderer = SDL_CreateRenderer(n->window, -1, SDL_RENDERER_SOFTWARE);
    if (n->renderer == nullptr) return false;
    SDL_RendererInfo info;
    n->software =
        SDL_GetRendererInfo(n->renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) ? 1
                                                                                             : 0;
    // Whole pixels: the nearest source pixel, never a blend.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_RenderSetLogicalSize(n->renderer, width, height) != 0 ||
        SDL_RenderSetIntegerScale(n->renderer, SDL_TRUE) != 0)
        return false;
    // Opaque, and in the window's own format where that is plain 32-bit colour: the software
    // renderer then scales with a straight copy of pixels.
    uint32_t format = SDL_GetWindowPixelFormat(n->window);
    if (SDL_BITSPERPIXEL(format) != 24 || SDL_BYTESPERPIXEL(format) != 4 ||
        SDL_ISPIXELFORMAT_ALPHA(format))
        format = SDL_PIXELFORMAT_RGB888;
    n->texture = SDL_CreateTexture(n->renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (n->texture == nullptr) return false;
    SDL_SetTextureBlendMode(n->texture, SDL_BLENDMODE_NONE);
    n->colours = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
    return n->colours != nullptr;
}

}  // namespace

int32_t backend_window_created(WmWindow* w) {
    if (!start_video() || w->width <= 0 || w->height <= 0) return 0;
    NativeWindow* n = native_of(w);
    // Scaled about its centre, so that a window centred on the screen stays centred.
    n->scale = window_factor(w);
    int32_t width = w->width * n->scale, height = w->height * n->scale;
    n->window =
        SDL_CreateWindow(w->title, w->x - (width - w->width) / 2, w->y - (height - w->height) / 2,
                         width, height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (n->window == nullptr) {
        fprintf(stderr, "window: %s\n", SDL_GetError());
        return 0;
    }
    set_window_icon(n->window);
    if (!make_renderer(n, w->width, w->height)) {
        fprintf(stderr, "window: %s\n", SDL_GetError());
        release_native(n);
        return 0;
    }
    n->generation = display_palette_generation() - 1;
    w->native = n->window;
    // Other processes find the window by class and title; without endpoints it still works
    // for this program.
    endpoint_publish(w->handle, wm_class_name(w), w->title);
    return 1;
}

void backend_window_shown(WmWindow* w, int32_t show_command) {
    NativeWindow* n = native_of(w);
    if (n->window == nullptr) return;
    if (show_command == SW_HIDE) {
        SDL_HideWindow(n->window);
        return;
    }
    SDL_ShowWindow(n->window);
    // The fullscreen view the player left the game in.
    if (sdl.open_fullscreen && !n->fullscreen) toggle_fullscreen(w);
    sdl.open_fullscreen = 0;
    n->whole = 1;
    w->dirty = 1;
    // Not every video driver reports focus: the shown window has it.
    give_focus(w);
}

void backend_window_destroyed(WmWindow* w) {
    endpoint_withdraw(w->handle);
    NativeWindow* n = native_of(w);
    if (sdl.focus == w->handle) sdl.focus = 0;
    release_native(n);
}

void backend_collect() {
    if (sdl.events == 1) {
        SDL_Event e;
        // Bounded, so a flood of events cannot keep the program here.
        for (int32_t i = 0; i < 1024 && SDL_PollEvent(&e); i++) translate_event(e);
    }
    endpoint_receive(foreign_message, 1);
}

void backend_queue_empty() { present_changes(); }

void backend_activate(WmWindow* w) {
    NativeWindow* n = native_of(w);
    if (n->window != nullptr) SDL_RaiseWindow(n->window);
    give_focus(w);
}

PlatWindow backend_find_foreign(const char* class_name, const char* title) {
    return endpoint_find(class_name, title);
}

int32_t backend_post_foreign(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    return endpoint_post(window, message, wparam, lparam);
}

int32_t backend_send_foreign(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    int32_t result = 0;
    if (!endpoint_send(window, message, wparam, lparam, ENDPOINT_SEND_TIMEOUT_MS, &result))
        return 0;
    return result;
}

// Bitmap output grows the window's damage by its rectangle (clipped when presented).
void backend_note_output(const DibOutput& output) {
    WmWindow* w = wm_window(output.window);
    if (w == nullptr || output.width <= 0 || output.height <= 0) return;
    NativeWindow* n = native_of(w);
    SDL_Rect area = {output.dest_x, output.dest_y, output.width, output.height};
    SDL_Rect bounds = {0, 0, w->width, w->height};
    if (!SDL_IntersectRect(&area, &bounds, &area)) return;
    if (n->damage.w <= 0 || n->damage.h <= 0) {
        n->damage = area;
    } else {
        SDL_UnionRect(&n->damage, &area, &n->damage);
    }
}

// ---------------------------------------------------------------------------------------------
// Window manager calls that differ between backends

void plat_set_window_scale(int32_t scale) {
    sdl.window_scale = scale == 0 ? -1 : view_scale_clamp(scale);
}

void plat_set_fullscreen(int32_t on) { sdl.open_fullscreen = on ? 1 : 0; }

// From the first display's resolution, where the video driver reports one (X11 does, from
// the screen's physical size); 96 dots per inch is 1x.
namespace {

// The resolution the desktop asks X programs to draw at, its scaling setting (192 at 200 %):
// the Xft.dpi resource. 0 where there is none or the display is not an X server. libX11 is
// loaded, not linked, as SDL itself does: it is there wherever SDL drives an X server.
float x_resource_dpi() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return 0;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr) return 0;
    using OpenDisplay = void* (*)(const char*);
    using ResourceString = char* (*)(void*);
    using CloseDisplay = int (*)(void*);
    auto open_display = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto resource_string = reinterpret_cast<ResourceString>(dlsym(x11, "XResourceManagerString"));
    auto close_display = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    float dpi = 0;
    void* display =
        open_display && resource_string && close_display ? open_display(nullptr) : nullptr;
    if (display != nullptr) {
        // One resource a line: "Xft.dpi:\t192".
        const char* resources = resource_string(display);
        for (const char* line = resources; line != nullptr && *line != 0;) {
            if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
                dpi = static_cast<float>(std::strtol(line + 8, nullptr, 10));
                break;
            }
            line = std::strchr(line, '\n');
            if (line != nullptr) line++;
        }
        close_display(display);
    }
    dlclose(x11);
    return dpi > 0 ? dpi : 0;
}

}  // namespace

// The desktop's scaling setting, where it has one (GTK's GDK_SCALE, then the X resource),
// before the monitor's measured resolution.
int32_t plat_display_scale() {
    if (!start_video()) return 1;
    const char* gdk_scale = std::getenv("GDK_SCALE");
    if (gdk_scale != nullptr && std::atoi(gdk_scale) >= 1)
        return view_scale_clamp(std::atoi(gdk_scale));
    float dpi = x_resource_dpi();
    float horizontal = 0, vertical = 0;
    if (dpi <= 0) {
        if (SDL_GetDisplayDPI(0, nullptr, &horizontal, &vertical) != 0) return 1;
        dpi = horizontal < vertical ? horizontal : vertical;
    }
    // A little slack, so that a resolution measured as 191.9 still counts as 2x.
    int32_t factor = static_cast<int32_t>(dpi / 96.0f + 0.02f);
    return view_scale_clamp(factor);
}

int32_t plat_system_metric(int32_t index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        SDL_DisplayMode mode;
        if (!start_video() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
        return index == SM_CXSCREEN ? mode.w : mode.h;
    }
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_MOUSEPRESENT: return 1;
    default: return 0;
    }
}

void plat_wait_message(int32_t max_ms) {
    present_changes();
    int64_t deadline = monotonic_us() + static_cast<int64_t>(max_ms > 0 ? max_ms : 0) * 1000;
    for (;;) {
        backend_collect();
        if (wm_has_work() || plat_close_requested()) return;
        int64_t left_ms = (deadline - monotonic_us() + 999) / 1000;
        if (left_ms <= 0) return;
        // SDL wakes for its own events (and for music notices pushed from the mixer); the
        // endpoints are looked at between short slices.
        int32_t slice = static_cast<int32_t>(left_ms < INT32_MAX ? left_ms : INT32_MAX);
        if (endpoint_any() && slice > WAIT_SLICE_MS) slice = WAIT_SLICE_MS;
        if (sdl.events == 1) {
            SDL_WaitEventTimeout(nullptr, slice);
        } else {
            endpoint_wait(slice, -1);
        }
    }
}

namespace {

// A box on the screen, shown by a thread of its own so that this thread can wait for either
// the player or a termination request. SDL shows the box from a child process of the thread
// that asks for it, and waits for that child without end; a termination request ends the
// child, which lets the thread return.
struct BoxRequest {
    uint32_t flags;
    const char* title;
    const char* body;
    SDL_Window* parent;
    std::atomic<pid_t> thread_id;
    int done_fd;  // written once the box has closed
    int shown;    // SDL could show it
};

void* show_box(void* data) {
    BoxRequest* box = static_cast<BoxRequest*>(data);
    box->thread_id = static_cast<pid_t>(syscall(SYS_gettid));
    box->shown = SDL_ShowSimpleMessageBox(box->flags, box->title, box->body, box->parent) == 0;
    char done = 1;
    while (write(box->done_fd, &done, 1) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// Ends the processes that a thread of this program started (the box's), as the system lists
// them; false when it lists none.
bool end_children_of(pid_t thread_id) {
    char name[64];
    snprintf(name, sizeof name, "/proc/self/task/%d/children", static_cast<int>(thread_id));
    FILE* list = fopen(name, "r");
    if (list == nullptr) return false;
    bool any = false;
    int child = 0;
    while (fscanf(list, "%d", &child) == 1) {
        // The child has this program's own handlers: only SIGKILL surely ends it.
        kill(child, SIGKILL);
        any = true;
    }
    fclose(list);
    return any;
}

// Shows the box and waits until the player closes it or a termination request arrives; false
// when it could not be shown at all.
bool box_until_closed(uint32_t flags, const char* title, const char* body, SDL_Window* parent) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // On the heap: a box that cannot be ended is left to its thread, which still uses it.
    BoxRequest* box = new BoxRequest{flags, title, body, parent, {0}, fds[1], 0};
    // The termination signals go to this thread only (the box's thread inherits the block),
    // and they are let through only while it sleeps, so none slips in between the check and
    // the sleep.
    sigset_t closing, before;
    sigemptyset(&closing);
    sigaddset(&closing, SIGTERM);
    sigaddset(&closing, SIGINT);
    sigaddset(&closing, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &closing, &before);
    pthread_t thread;
    bool started = pthread_create(&thread, nullptr, show_box, box) == 0;
    bool closed = false;
    // After a termination request the box's process is looked for (it may not be there yet)
    // for a tenth of a second at most; a box that cannot be ended is given up, not waited for.
    int32_t tries = 0;
    constexpr int32_t MAX_TRIES = 10;
    while (started && !closed && tries < MAX_TRIES) {
        pollfd done = {fds[0], POLLIN, 0};
        if (plat_close_requested()) {
            if (box->thread_id != 0) end_children_of(box->thread_id);
            timespec again = {0, 10 * 1000 * 1000};
            closed = ppoll(&done, 1, &again, &before) > 0;
            tries++;
            continue;
        }
        closed = ppoll(&done, 1, nullptr, &before) > 0;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (started && !closed) {
        pthread_detach(thread);
        return false;
    }
    if (started) pthread_join(thread, nullptr);
    close(fds[0]);
    close(fds[1]);
    bool shown = started && box->shown;
    delete box;
    return shown;
}

}  // namespace

int32_t plat_message_box(PlatWindow window, const char* text, const char* caption, uint32_t style) {
    const char* body = text != nullptr ? text : "";
    const char* title = caption != nullptr ? caption : "";
    WmWindow* w = wm_window(window);
    SDL_Window* parent = w != nullptr ? native_of(w)->window : nullptr;
    uint32_t flags = (style & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // With the dummy driver (no screen) nobody could close a box, and after a termination
    // request nobody is waited for: the text goes to stderr instead. A box already up closes
    // on the request, and its text goes to stderr too.
    if (video_is_dummy() || plat_close_requested() ||
        !box_until_closed(flags, title, body, parent) || plat_close_requested()) {
        fprintf(stderr, "%s: %s\n", title, body);
    }
    return IDOK;
}

// ---------------------------------------------------------------------------------------------
// Cursors

int32_t backend_cursor_created(int32_t slot, PlatCursor /*handle*/, const CursorImage& image) {
    if (!start_video()) return 0;
    // AND 1 / XOR 0 transparent, 0/0 black, 0/1 white, 1/1 inverted; SDL's mask bit is "drawn"
    // and its data bit "black" (inverted where undrawn), so mask = ~AND, data = ~(AND ^ XOR).
    uint8_t data[256 / 8 * 256];
    uint8_t mask[256 / 8 * 256];
    for (size_t i = 0; i < image.plane_size; i++) {
        mask[i] = static_cast<uint8_t>(~image.and_plane[i]);
        data[i] = static_cast<uint8_t>(~(image.and_plane[i] ^ image.xor_plane[i]));
    }
    // A driver without cursors (the dummy one) still gets a cursor the program can select.
    sdl.cursors[slot] =
        SDL_CreateCursor(data, mask, image.width, image.height, image.hot_x, image.hot_y);
    return 1;
}

void backend_cursor_destroyed(int32_t slot, PlatCursor /*handle*/) {
    if (sdl.cursors[slot] != nullptr) SDL_FreeCursor(sdl.cursors[slot]);
    sdl.cursors[slot] = nullptr;
}

void backend_cursor_changed(CursorCall /*call*/, PlatCursor /*requested*/, int32_t shown_slot) {
    if (sdl.video != 1) return;
    if (shown_slot < 0) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (sdl.cursors[shown_slot] != nullptr) SDL_SetCursor(sdl.cursors[shown_slot]);
    SDL_ShowCursor(SDL_ENABLE);
}

// ---------------------------------------------------------------------------------------------
// Sound effects and music

int32_t plat_play_sound(const void* image, size_t size, uint32_t /*flags*/) {
    if (image == nullptr) {
        if (sdl.audio == 1) Mix_HaltChannel(0);
        return 1;
    }
    if (!wav_image_converts_safely(image, size, MIXER_RATE) || !start_audio()) return 0;
    uint64_t hash = wav_image_hash(image, size);
    Chunk* chunk = nullptr;
    for (Chunk& c : sdl.chunks) {
        if (c.chunk != nullptr && c.image == image && c.size == size && c.hash == hash) chunk = &c;
    }
    if (chunk == nullptr) {
        // Reuse a free entry, else the one played longest ago.
        for (Chunk& c : sdl.chunks) {
            if (chunk == nullptr || c.chunk == nullptr ||
                (chunk->chunk != nullptr && c.last_used < chunk->last_used)) {
                chunk = &c;
            }
        }
        if (chunk->chunk != nullptr) {
            Mix_HaltChannel(0);
            Mix_FreeChunk(chunk->chunk);
            *chunk = Chunk{};
        }
        SDL_RWops* source = SDL_RWFromConstMem(image, static_cast<int>(size));
        Mix_Chunk* decoded = source != nullptr ? Mix_LoadWAV_RW(source, 1) : nullptr;
        if (decoded == nullptr) return 0;
        *chunk = {image, size, hash, decoded, 0};
    }
    chunk->last_used = ++sdl.chunk_uses;
    return Mix_PlayChannel(0, chunk->chunk, 0) >= 0 ? 1 : 0;
}

// The sequencer's player: SDL_mixer's one music stream.

uint32_t player_open(uint32_t device, const char* element) {
    if (access(element, R_OK) != 0) return MCIERR_FILE_NOT_FOUND;
    Piece* p = nullptr;
    for (Piece& candidate : sdl.pieces) {
        if (candidate.device == 0 && p == nullptr) p = &candidate;
    }
    if (p == nullptr) return MCIERR_DEVICE_OPEN;
    // Opening only names the piece: a game started without music never starts the sound
    // device or the synthesiser.
    char* name = strdup(element);
    if (name == nullptr) return MCIERR_HARDWARE;
    *p = Piece{device, name, nullptr};
    return 0;
}

uint32_t player_start(uint32_t device, uint32_t from_ms) {
    Piece* p = find_piece(device);
    if (p == nullptr) return MCIERR_INVALID_DEVICE_ID;
    uint32_t loaded = load_music(p);
    if (loaded != 0) return loaded;
    return mixer_start(p, from_ms) ? 0u : static_cast<uint32_t>(MCIERR_HARDWARE);
}

void player_pause() { Mix_PauseMusic(); }

void player_resume() { Mix_ResumeMusic(); }

void player_halt() {
    mixer_halt();
    sdl.music_device = 0;
}

void player_close(uint32_t device) {
    Piece* p = find_piece(device);
    if (p == nullptr) return;
    if (p->music != nullptr) Mix_FreeMusic(p->music);
    free(p->element);
    *p = Piece{};
}

// ---------------------------------------------------------------------------------------------
// Memory, the current directory, time

void* plat_mem_alloc(size_t size) { return calloc(1, size > 0 ? size : 1); }

void plat_mem_free(void* block) { free(block); }

int32_t plat_current_dir_writable() { return files_current_dir_writable_system(); }

uint64_t backend_clock_us() { return static_cast<uint64_t>(monotonic_us()); }

uint64_t backend_time_of_day_us() { return posix_time_of_day_us(); }

void plat_sleep_until_us(uint64_t time_us) {
    present_changes();
    timespec until = {static_cast<time_t>(time_us / 1000000u),
                      static_cast<long>(time_us % 1000000u) * 1000};
    // After a termination request no wait holds the program up; one that arrives during the
    // sleep interrupts it (EINTR) and ends it.
    while (!plat_close_requested() &&
           clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
