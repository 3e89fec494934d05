// The web backend: the game in a browser page, compiled with Emscripten. The window is a
// 640 x 480 canvas, input comes through the HTML5 event API, the game's blocking waits become
// asynchronous sleeps (ASYNCIFY) so the page stays responsive, sound effects play through Web
// Audio and MIDI music through a synthesiser in the page. The page's own script (web/) holds
// the audio, the saved files' store and the scaling; this file talks to it through the
// functions below.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/backend.h"
#include "platform/cursors.h"
#include "platform/display.h"
#include "platform/platform.h"
#include "platform/sequencer.h"
#include "platform/ticks.h"
#include "platform/wav_image.h"
#include "platform/window_manager.h"

// ---------------------------------------------------------------------------------------------
// The page's side (web/vantorel-web.js provides Module.web). The bodies are JavaScript, which
// clang-format would mangle (=== becomes == =).
// clang-format off

// Puts the w x h block of RGBA pixels at rgba, row after row, at (x, y) on the canvas.
EM_JS(void, web_put_pixels, (const uint32_t* rgba, int x, int y, int w, int h),
      { Module.web.putPixels(HEAPU8.buffer, rgba, x, y, w, h); });
// Asks for a display frame, in which the page calls web_draw_frame.
EM_JS(void, web_request_frame, (), { Module.web.requestFrame(); });
// The game waits for input for the first time: its title is up.
EM_JS(void, web_game_idle, (), { Module.web.gameIdle(); });
// The canvas size on the page, in CSS pixels (the page scales the picture to fit).
EM_JS(double, web_canvas_css_width, (), { return Module.web.cssWidth(); });
EM_JS(double, web_canvas_css_height, (), { return Module.web.cssHeight(); });
// The browser window's size, for the screen metrics.
EM_JS(int, web_screen_width, (), { return window.innerWidth | 0; });
EM_JS(int, web_screen_height, (), { return window.innerHeight | 0; });

// Waits up to ms milliseconds; input, a music notice or the end of the page ends it early.
EM_ASYNC_JS(void, web_wait, (double ms), { await Module.web.wait(ms); });
// Ends a wait at once (from an event handler, after it returns).
EM_JS(void, web_wake, (), { Module.web.wake(); });
// Persists the saved files when they changed since the last time.
EM_JS(void, web_save_files, (), {
    if (Module.webSaveFiles) Module.webSaveFiles();
});
// A message box: the browser's own, which the player closes.
EM_JS(void, web_alert, (const char* caption, const char* text),
      { window.alert(UTF8ToString(caption) + '\n\n' + UTF8ToString(text)); });
// The settings text in local storage: its length in bytes (at most cap - 1, zero-terminated),
// or -1 when there is none or the page may not keep any.
EM_JS(int, web_settings_read, (char* out, int cap), {
    var text = null;
    try {
        text = window.localStorage.getItem('vantorel.settings');
    } catch (e) {
        return -1;
    }
    if (text === null) return -1;
    return stringToUTF8(text, out, cap);
});
EM_JS(int, web_settings_write, (const char* text, int size), {
    try {
        window.localStorage.setItem('vantorel.settings', UTF8ToString(text, size));
        return 1;
    } catch (e) {
        return 0;
    }
});

// Gamepads through the page's Gamepad API, in its standard layout: the buttons each of the
// first PAD_MAX_PADS pads holds, one bit per PadButton in its order, -1 where there is none.
// The browser is asked only once it has told of a pad: its look is not free.
EM_JS(void, web_pad_buttons, (int32_t * out, int count), {
    var pads = [];
    try {
        if (Module.web.padsSeen && navigator.getGamepads) pads = navigator.getGamepads();
    } catch (e) {
    }
    // A, B, X, Y, Back, Start, the shoulders, the d-pad's up, down, left and right.
    var order = [ 0, 1, 2, 3, 8, 9, 4, 5, 12, 13, 14, 15 ];
    for (var i = 0; i < count; i++) {
        var pad = pads && pads[i];
        var mask = -1;
        if (pad && pad.connected && pad.mapping === 'standard') {
            mask = 0;
            for (var b = 0; b < order.length; b++) {
                var button = pad.buttons[order[b]];
                if (button && button.pressed) mask |= 1 << b;
            }
        }
        HEAP32[(out >> 2) + i] = mask;
    }
});

// 1 once the page is going away: waits return at once then.
EM_JS(int, web_page_leaving, (), { return Module.web.leaving ? 1 : 0; });

// Cursors: made once from RGBA pixels, then selected by handle (0 hides the pointer).
EM_JS(void, web_cursor_make,
      (int handle, const uint8_t* rgba, int width, int height, int hot_x, int hot_y), {
          Module.web.makeCursor(handle, HEAPU8.slice(rgba, rgba + width * height * 4), width,
                                height, hot_x, hot_y);
      });
EM_JS(void, web_cursor_show, (int handle), { Module.web.showCursor(handle); });
EM_JS(void, web_cursor_forget, (int handle), { Module.web.forgetCursor(handle); });

// Sound effects: a WAV image (known by its key, so it is decoded once); 1 when it started.
EM_JS(int, web_sound_play, (const uint8_t* image, int size, double key),
      { return Module.web.playSound(HEAPU8.subarray(image, image + size), key) ? 1 : 0; });
EM_JS(void, web_sound_stop, (), { Module.web.stopSound(); });

// Music: pieces known by device id; one plays at a time. start: from from_ms (generation
// names this start in the end report); pause keeps the position for resume.
EM_JS(int, web_music_load, (int id, const uint8_t* bytes, int size),
      { return Module.web.music.load(id, HEAPU8.slice(bytes, bytes + size)) ? 1 : 0; });
EM_JS(int, web_music_available, (), { return Module.web.music.available() ? 1 : 0; });
EM_JS(void, web_music_start, (int id, double from_ms, int generation),
      { Module.web.music.start(id, from_ms, generation); });
EM_JS(void, web_music_pause, (), { Module.web.music.pause(); });
EM_JS(void, web_music_resume, (int id, int generation),
      { Module.web.music.resume(id, generation); });
EM_JS(void, web_music_halt, (), { Module.web.music.halt(); });
EM_JS(void, web_music_free, (int id), { Module.web.music.free(id); });
// The generation of a piece that played to its end since the last call, or -1.
EM_JS(int, web_music_take_finished, (), { return Module.web.music.takeFinished(); });
// clang-format on

namespace {

constexpr int32_t CURSOR_SIDE = 32;
constexpr uint32_t MOUSE_LEFT = 0x0001, MOUSE_RIGHT = 0x0002;  // MK_LBUTTON, MK_RBUTTON
// A polling loop that has not slept for this long gives the page a turn.
constexpr double YIELD_AFTER_MS = 100.0;
// How often the gamepads are looked at: a press is much longer than this, and the browser's
// look is not free.
constexpr double PAD_POLL_MS = 20.0;

struct Damage {
    int32_t x1, y1, x2, y2;  // exclusive right and bottom; empty when x2 <= x1
};

struct WebState {
    PlatWindow canvas_window;      // the window the canvas shows (the first one created)
    Damage damage;                 // what bitmap output changed since the last present
    int32_t whole;                 // 1: present all of it
    uint32_t generation;           // display palette generation the canvas was drawn with
    std::vector<uint8_t> shown;    // the index grid as the canvas shows it
    std::vector<uint32_t> packed;  // the rectangle put last, RGBA, row after row
    uint32_t colours[256];         // the display palette as RGBA
    int32_t idle_told;             // the page knows the game has waited for input
    int32_t focus;
    int32_t callbacks_set;
    int32_t shown_cursor;   // what the page shows now (0: none), -1 before the first
    uint32_t music_device;  // the device whose piece the synthesiser holds
    int32_t music_generation;
    double last_yield_ms;
    double last_pad_poll_ms;
    int32_t in_event;  // an event handler runs: never sleep
};
WebState web = {};

// ---------------------------------------------------------------------------------------------
// Time

uint64_t monotonic_us() { return static_cast<uint64_t>(emscripten_get_now() * 1000.0); }

// Sleeps on the page's clock; never inside an event handler or once the page is going.
void sleep_ms(double ms) {
    if (web.in_event || web_page_leaving()) return;
    web_wait(ms < 0 ? 0 : ms);
    web.last_yield_ms = emscripten_get_now();
}

// ---------------------------------------------------------------------------------------------
// Presenting the index grid

WmWindow* canvas_window() { return wm_window(web.canvas_window); }

void note_damage(int32_t x, int32_t y, int32_t width, int32_t height) {
    WmWindow* w = canvas_window();
    if (w == nullptr) return;
    int32_t x1 = x < 0 ? 0 : x, y1 = y < 0 ? 0 : y;
    int32_t x2 = x + width > w->width ? w->width : x + width;
    int32_t y2 = y + height > w->height ? w->height : y + height;
    if (x2 <= x1 || y2 <= y1) return;
    Damage& d = web.damage;
    if (d.x2 <= d.x1) {
        d = {x1, y1, x2, y2};
        return;
    }
    if (x1 < d.x1) d.x1 = x1;
    if (y1 < d.y1) d.y1 = y1;
    if (x2 > d.x2) d.x2 = x2;
    if (y2 > d.y2) d.y2 = y2;
}

// Brings the canvas up to the window's grid: within what bitmap output touched, the rectangle
// that holds every pixel whose index changed is converted through the display palette, row
// after row, and goes to the canvas in one put. Returns the puts made (0 or 1).
int32_t present() {
    WmWindow* w = canvas_window();
    if (w == nullptr || !w->visible) return 0;
    size_t pixels = static_cast<size_t>(w->width) * w->height;
    if (web.shown.size() != pixels) {
        // Sized once for the canvas's window; nothing is allocated while drawing after that.
        web.shown.assign(pixels, 0);
        web.packed.assign(pixels, 0);
        web.whole = 1;
    }
    uint32_t generation = display_palette_generation();
    if (generation != web.generation) {
        // Palette animation recolours what is already on screen.
        web.generation = generation;
        web.whole = 1;
        const PlatPaletteEntry* palette = display_palette();
        for (int32_t i = 0; i < 256; i++) {
            const PlatPaletteEntry& c = palette[i];
            // RGBA in memory order (WebAssembly is little-endian).
            web.colours[i] =
                uint32_t{c.red} | uint32_t{c.green} << 8 | uint32_t{c.blue} << 16 | 0xFFu << 24;
        }
    }
    int32_t all = web.whole;
    Damage area = all ? Damage{0, 0, w->width, w->height} : web.damage;
    web.damage = {};
    web.whole = 0;
    w->dirty = 0;
    Damage changed = all ? area : Damage{};
    for (int32_t y = area.y1; y < area.y2 && !all; y++) {
        const uint8_t* row = wm_grid_row(w, y);
        const uint8_t* seen = web.shown.data() + static_cast<size_t>(y) * w->width;
        int32_t x1 = area.x1, x2 = area.x2;
        while (x1 < x2 && row[x1] == seen[x1]) x1++;
        while (x2 > x1 && row[x2 - 1] == seen[x2 - 1]) x2--;
        if (x1 == x2) continue;
        if (changed.x2 <= changed.x1) {
            changed = {x1, y, x2, y + 1};
        } else {
            if (x1 < changed.x1) changed.x1 = x1;
            if (x2 > changed.x2) changed.x2 = x2;
            changed.y2 = y + 1;
        }
    }
    if (changed.x2 <= changed.x1) return 0;
    uint32_t* out = web.packed.data();
    for (int32_t y = changed.y1; y < changed.y2; y++) {
        const uint8_t* row = wm_grid_row(w, y);
        uint8_t* seen = web.shown.data() + static_cast<size_t>(y) * w->width;
        for (int32_t x = changed.x1; x < changed.x2; x++) {
            *out++ = web.colours[row[x]];
            seen[x] = row[x];
        }
    }
    web_put_pixels(web.packed.data(), changed.x1, changed.y1, changed.x2 - changed.x1,
                   changed.y2 - changed.y1);
    return 1;
}

// The canvas is drawn in the page's display frames, at most once each; the game's own pacing
// only marks what changed.
void present_changes() {
    WmWindow* w = canvas_window();
    if (w != nullptr && w->dirty) web_request_frame();
}

// ---------------------------------------------------------------------------------------------
// Input

// A browser key (its code, and the key it produced) -> virtual-key code; 0 for keys the game
// has no code for. The same codes as the desktop build.
uint32_t virtual_key(const EmscriptenKeyboardEvent* e) {
    const char* code = e->code;
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == 0)
        return static_cast<uint32_t>(code[3]);
    if (std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == 0)
        return static_cast<uint32_t>(code[5]);
    if (code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
        int32_t n = std::atoi(code + 1);
        if (n >= 1 && n <= 12) return VK_F1 + static_cast<uint32_t>(n - 1);
    }
    if (std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9' && code[7] == 0) {
        // Without Num Lock the keypad's keys are the navigation keys printed on them: the
        // key they produce is then a name, not a digit.
        int32_t digit = code[6] - '0';
        bool num_lock = e->key[0] >= '0' && e->key[0] <= '9' && e->key[1] == 0;
        static const uint32_t navigation[10] = {VK_INSERT, 0x23,     VK_DOWN, 0x22,  VK_LEFT,
                                                0x0C,      VK_RIGHT, 0x24,    VK_UP, 0x21};
        return num_lock ? VK_NUMPAD0 + static_cast<uint32_t>(digit) : navigation[digit];
    }
    static const struct {
        const char* code;
        uint32_t vk;
    } named[] = {
        {"Enter", VK_RETURN},
        {"NumpadEnter", VK_RETURN},
        {"Escape", VK_ESCAPE},
        {"Space", VK_SPACE},
        {"ArrowLeft", VK_LEFT},
        {"ArrowUp", VK_UP},
        {"ArrowRight", VK_RIGHT},
        {"ArrowDown", VK_DOWN},
        {"Insert", VK_INSERT},
        {"Backspace", 0x08},
        {"Tab", 0x09},
        {"PageUp", 0x21},
        {"PageDown", 0x22},
        {"End", 0x23},
        {"Home", 0x24},
        {"Delete", 0x2E},
        {"ShiftLeft", 0x10},
        {"ShiftRight", 0x10},
        {"ControlLeft", 0x11},
        {"ControlRight", 0x11},
        {"AltLeft", 0x12},
        {"AltRight", 0x12},
        {"NumpadMultiply", 0x6A},
        {"NumpadAdd", 0x6B},
        {"NumpadSubtract", 0x6D},
        {"NumpadDecimal", 0x6E},
        {"NumpadDivide", 0x6F},
    };
    for (const auto& n : named) {
        if (std::strcmp(code, n.code) == 0) return n.vk;
    }
    return 0;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void*) {
    WmWindow* w = canvas_window();
    uint32_t vk = virtual_key(e);
    if (w == nullptr || vk == 0) return EM_FALSE;
    // The browser's own shortcuts (reload, developer tools with Ctrl) stay the browser's.
    if (e->ctrlKey || e->metaKey) return EM_FALSE;
    web.in_event = 1;
    uint32_t lparam = 1u;
    if (type == EMSCRIPTEN_EVENT_KEYUP) {
        wm_queue(w->handle, WM_KEYUP, vk, static_cast<int32_t>(lparam | 0xC0000000u));
    } else {
        // An auto-repeat: the window manager folds it into an unread key-down.
        if (e->repeat) lparam |= 1u << 30;
        wm_queue(w->handle, e->altKey ? WM_SYSKEYDOWN : WM_KEYDOWN, vk,
                 static_cast<int32_t>(lparam));
    }
    web.in_event = 0;
    web_wake();
    // F5 and F11 also keep their meaning in the browser (reload, fullscreen).
    return vk == VK_F1 + 4 || vk == VK_F1 + 10 ? EM_FALSE : EM_TRUE;
}

// A pointer position on the canvas element back in the window's coordinates.
bool window_point(const WmWindow* w, const EmscriptenMouseEvent* e, int32_t* x, int32_t* y) {
    double css_w = web_canvas_css_width(), css_h = web_canvas_css_height();
    if (css_w <= 0 || css_h <= 0) return false;
    int32_t wx = static_cast<int32_t>(e->targetX * w->width / css_w);
    int32_t wy = static_cast<int32_t>(e->targetY * w->height / css_h);
    bool inside = wx >= 0 && wy >= 0 && wx < w->width && wy < w->height;
    *x = wx < 0 ? 0 : wx >= w->width ? w->width - 1 : wx;
    *y = wy < 0 ? 0 : wy >= w->height ? w->height - 1 : wy;
    return inside;
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void*) {
    WmWindow* w = canvas_window();
    if (w == nullptr) return EM_FALSE;
    int32_t x = 0, y = 0;
    bool inside = window_point(w, e, &x, &y);
    uint32_t buttons = ((e->buttons & 1) ? MOUSE_LEFT : 0) | ((e->buttons & 2) ? MOUSE_RIGHT : 0);
    uint32_t message = 0;
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        message = WM_MOUSEMOVE;
    } else if (e->button == 0) {
        message = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    } else if (e->button == 2) {
        message = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    }
    if (message == 0 || (!inside && type == EMSCRIPTEN_EVENT_MOUSEDOWN)) return EM_FALSE;
    web.in_event = 1;
    wm_queue(w->handle, message, buttons,
             plat_make_lparam(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
    web.in_event = 0;
    web_wake();
    return type == EMSCRIPTEN_EVENT_MOUSEMOVE ? EM_FALSE : EM_TRUE;
}

EM_BOOL on_focus(int type, const EmscriptenFocusEvent*, void*) {
    WmWindow* w = canvas_window();
    if (w == nullptr) return EM_FALSE;
    if (type == EMSCRIPTEN_EVENT_BLUR) {
        web.focus = 0;
        return EM_FALSE;
    }
    if (!web.focus) {
        web.focus = 1;
        wm_defer_send(w->handle, WM_SETFOCUS, 0, 0);
        // Coming back to the page: show the whole picture again.
        web.whole = 1;
        w->dirty = 1;
        web_wake();
    }
    return EM_FALSE;
}

void set_callbacks() {
    if (web.callbacks_set) return;
    web.callbacks_set = 1;
    const char* page = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(page, nullptr, EM_FALSE, on_key);
    emscripten_set_keyup_callback(page, nullptr, EM_FALSE, on_key);
    emscripten_set_mousedown_callback("#canvas", nullptr, EM_FALSE, on_mouse);
    emscripten_set_mouseup_callback("#canvas", nullptr, EM_FALSE, on_mouse);
    emscripten_set_mousemove_callback("#canvas", nullptr, EM_FALSE, on_mouse);
    emscripten_set_focus_callback(page, nullptr, EM_FALSE, on_focus);
    emscripten_set_blur_callback(page, nullptr, EM_FALSE, on_focus);
}

// ---------------------------------------------------------------------------------------------
// Music

void collect_music() {
    int32_t finished = web_music_take_finished();
    if (finished < 0 || finished != web.music_generation) return;
    sequencer_piece_ended(web.music_device);
}

bool read_whole_file(const char* name, std::vector<uint8_t>* bytes) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return false;
    uint8_t chunk[4096];
    size_t got;
    // A MIDI piece is small; anything past a few megabytes is not one.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes->size() < (8u << 20))
        bytes->insert(bytes->end(), chunk, chunk + got);
    bool ok = !std::ferror(file) && bytes->size() < (8u << 20);
    std::fclose(file);
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hooks of the window manager and the display

int32_t backend_window_created(WmWindow* w) {
    if (w->width <= 0 || w->height <= 0) return 0;
    // The page has one canvas: the first window shows on it, others stay off screen.
    if (web.canvas_window == 0 || wm_window(web.canvas_window) == nullptr) {
        web.canvas_window = w->handle;
        web.generation = display_palette_generation() - 1;
        web.shown_cursor = -1;
        set_callbacks();
    }
    return 1;
}

void backend_window_shown(WmWindow* w, int32_t show_command) {
    if (w->handle != web.canvas_window || show_command == SW_HIDE) return;
    web.whole = 1;
    w->dirty = 1;
    if (!web.focus) {
        web.focus = 1;
        wm_defer_send(w->handle, WM_SETFOCUS, 0, 0);
    }
}

void backend_window_destroyed(WmWindow* w) {
    if (w->handle == web.canvas_window) web.canvas_window = 0;
}

namespace {

// A pad plugged in shows up at its first look; one unplugged lets go of what it held.
void collect_pads() {
    double now = emscripten_get_now();
    if (now - web.last_pad_poll_ms < PAD_POLL_MS) return;
    web.last_pad_poll_ms = now;
    int32_t held[PAD_MAX_PADS];
    web_pad_buttons(held, PAD_MAX_PADS);
    for (int32_t pad = 0; pad < PAD_MAX_PADS; pad++) {
        pad_state(pad, held[pad] > 0 && web.focus ? static_cast<uint32_t>(held[pad]) : 0u);
    }
}

}  // namespace

void backend_collect() {
    collect_music();
    collect_pads();
    // A loop that polls without waiting still lets the page run now and then.
    double now = emscripten_get_now();
    if (now - web.last_yield_ms > YIELD_AFTER_MS) {
        present_changes();
        sleep_ms(0);
    }
}

void backend_queue_empty() { present_changes(); }

void backend_activate(WmWindow* w) {
    if (w->handle == web.canvas_window && !web.focus) {
        web.focus = 1;
        wm_defer_send(w->handle, WM_SETFOCUS, 0, 0);
    }
}

// No other programs run in a page: there is no lobby to find, and messages to one go nowhere.
PlatWindow backend_find_foreign(const char*, const char*) { return 0; }
int32_t backend_post_foreign(PlatWindow, uint32_t, uint32_t, int32_t) { return 0; }
int32_t backend_send_foreign(PlatWindow, uint32_t, uint32_t, int32_t) { return 0; }

void backend_note_output(const DibOutput& output) {
    if (output.window != web.canvas_window) return;
    note_damage(output.dest_x, output.dest_y, output.width, output.height);
}

// ---------------------------------------------------------------------------------------------
// Window manager calls that differ between backends

// The page scales the canvas to fit the browser window (by whole factors once 1x fits), and
// the browser allows its fullscreen view only at the player's own click: both are the page's.
void plat_set_window_scale(int32_t /*scale*/) {}
void plat_set_fullscreen(int32_t /*on*/) {}
int32_t plat_display_scale() { return 1; }

// The settings file lives in the page's local storage, under one key.
int32_t plat_settings_read(char* out, size_t cap) {
    if (out == nullptr || cap == 0) return -1;
    return web_settings_read(out, static_cast<int>(cap));
}

int32_t plat_settings_write(const char* text, uint32_t size) {
    return web_settings_write(text, static_cast<int>(size));
}

int32_t plat_system_metric(int32_t index) {
    switch (index) {
    case SM_CXSCREEN: return web_screen_width();
    case SM_CYSCREEN: return web_screen_height();
    case SM_CXCURSOR:
    case SM_CYCURSOR: return CURSOR_SIDE;
    case SM_MOUSEPRESENT: return 1;
    default: return 0;
    }
}

void plat_wait_message(int32_t max_ms) {
    present_changes();
    web_save_files();
    if (!web.idle_told) {
        web.idle_told = 1;
        web_game_idle();
    }
    double deadline = emscripten_get_now() + (max_ms > 0 ? max_ms : 0);
    for (;;) {
        collect_music();
        if (wm_has_work()) return;
        double left = deadline - emscripten_get_now();
        if (left <= 0 || web.in_event || web_page_leaving()) return;
        sleep_ms(left);
    }
}

int32_t plat_message_box(PlatWindow, const char* text, const char* caption, uint32_t) {
    const char* body = text != nullptr ? text : "";
    const char* title = caption != nullptr ? caption : "";
    std::fprintf(stderr, "%s: %s\n", title, body);
    // A page that is going away waits for nobody.
    if (!plat_close_requested() && !web_page_leaving()) web_alert(title, body);
    return IDOK;
}

// ---------------------------------------------------------------------------------------------
// Cursors

int32_t backend_cursor_created(int32_t /*slot*/, PlatCursor handle, const CursorImage& image) {
    if (image.width > 128 || image.height > 128) return 0;
    // AND 1 / XOR 0 transparent, 0/0 black, 0/1 white; a page cursor cannot invert what lies
    // under it, so 1/1 shows black, which stays visible on the light parts of the machine.
    int32_t width = image.width, height = image.height;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
    int32_t row_bytes = width / 8;
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            int32_t byte = y * row_bytes + x / 8, bit = 7 - x % 8;
            int32_t a = (image.and_plane[byte] >> bit) & 1, o = (image.xor_plane[byte] >> bit) & 1;
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            if (a == 1 && o == 0) continue;
            uint8_t level = (a == 0 && o == 1) ? 255 : 0;
            p[0] = p[1] = p[2] = level;
            p[3] = 255;
        }
    }
    web_cursor_make(static_cast<int>(handle), rgba.data(), width, height, image.hot_x, image.hot_y);
    return 1;
}

void backend_cursor_destroyed(int32_t /*slot*/, PlatCursor handle) {
    web_cursor_forget(static_cast<int>(handle));
}

void backend_cursor_changed(CursorCall /*call*/, PlatCursor /*requested*/, int32_t /*shown_slot*/) {
    int32_t wanted = static_cast<int32_t>(cursor_shown());
    if (wanted == web.shown_cursor) return;
    web.shown_cursor = wanted;
    web_cursor_show(wanted);
}

// ---------------------------------------------------------------------------------------------
// Sound effects and music

int32_t plat_play_sound(const void* image, size_t size, uint32_t) {
    if (image == nullptr) {
        web_sound_stop();
        return 1;
    }
    if (!wav_image_valid(image, size) || size > (64u << 20)) return 0;
    // The key tells the page whether it decoded these bytes already.
    double key = static_cast<double>(wav_image_hash(image, size) >> 12);
    return web_sound_play(static_cast<const uint8_t*>(image), static_cast<int>(size), key);
}

// The sequencer's player: the page's synthesiser, which holds one piece at a time.

uint32_t player_open(uint32_t device, const char* element) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(element, &bytes) || bytes.size() < 14 ||
        std::memcmp(bytes.data(), "MThd", 4) != 0)
        return MCIERR_FILE_NOT_FOUND;
    if (!web_music_available()) return MCIERR_HARDWARE;
    if (!web_music_load(static_cast<int>(device), bytes.data(), static_cast<int>(bytes.size())))
        return MCIERR_FILE_NOT_FOUND;
    return 0;
}

uint32_t player_start(uint32_t device, uint32_t from_ms) {
    web_music_start(static_cast<int>(device), from_ms, ++web.music_generation);
    web.music_device = device;
    return 0;
}

void player_pause() { web_music_pause(); }

void player_resume() {
    web_music_resume(static_cast<int>(web.music_device), ++web.music_generation);
}

void player_halt() {
    web_music_halt();
    web.music_device = 0;
    web.music_generation++;
}

void player_close(uint32_t device) { web_music_free(static_cast<int>(device)); }

// ---------------------------------------------------------------------------------------------
// Memory, the current directory, time

void* plat_mem_alloc(size_t size) { return calloc(1, size > 0 ? size : 1); }

void plat_mem_free(void* block) { free(block); }

// The current directory is the page's own store, which always takes the bankroll file.
int32_t plat_current_dir_writable() { return 1; }

uint64_t backend_clock_us() { return monotonic_us(); }

uint64_t backend_time_of_day_us() { return posix_time_of_day_us(); }

void plat_sleep_until_us(uint64_t time_us) {
    present_changes();
    web_save_files();
    for (;;) {
        uint64_t now = monotonic_us();
        if (now >= time_us || plat_close_requested() || web.in_event || web_page_leaving()) return;
        sleep_ms(static_cast<double>(time_us - now) / 1000.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Called by the page

// The page is going away (closed, reloaded, navigated from): the window is destroyed as the
// system destroys a window, so the game's shutdown runs (no farewell) and saves the bankroll,
// and the page persists it before it goes.
// A display frame: the canvas is brought up to the window's picture. Returns the puts made.
extern "C" EMSCRIPTEN_KEEPALIVE int web_draw_frame() { return present(); }

extern "C" EMSCRIPTEN_KEEPALIVE void web_page_closing() {
    WmWindow* w = canvas_window();
    if (w == nullptr) return;
    web.in_event = 1;
    plat_destroy_window(w->handle);
    web.in_event = 0;
}
