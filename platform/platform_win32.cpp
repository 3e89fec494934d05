// The Win32 backend: the game's window is a real Windows window, sound effects play through
// PlaySound, music through the MCI sequencer, and the lobby is a real window of another process.
//
// Shape. The shared window manager (window_manager.cpp) keeps the classes, windows and queue
// that the game sees, and the shared display (display.cpp) keeps the palette objects and draws
// bitmap output into each window's 640 x 480 grid of palette indexes, exactly as on Linux, so
// the picture is the same pixel for pixel. Each window of the manager has a native popup window
// of the same class name and title; it is drawn from the grid with StretchDIBits (which also
// scales the fullscreen view) through a DIB whose 256-entry colour table is the display palette
// (only the changed rectangle, as the SDL backend does), so palette animation recolours the
// screen on a true-colour display exactly as on an 8-bit one.
//
// Messages. backend_collect (run before every look at the game's queue) empties the thread's
// real queue with PeekMessage / TranslateMessage / DispatchMessage. The native window procedure
// turns what arrives into the game's messages: keys as Windows' virtual-key codes and lparam,
// mouse messages (mapped back from the fullscreen view), WM_CLOSE, focus, MM_MCINOTIFY from
// the sequencer, and WM_USER from the lobby. Posted messages are queued (wm_queue) in arrival
// order; messages another process sends (InSendMessage) are answered 0 at once, as the game
// answers every lobby message, and handed to the game's procedure at its next look at the
// queue (wm_defer_send). Auto-repeat key-downs that arrive in one collection are folded into
// the unread key-down of the same key (its repeat count grows), as Windows does for a program
// that has not read its queue: a key held during a spin gives one more key-down, not a run.
//
// Handles. The manager's window handles are its own 32-bit numbers, not HWNDs; the game only
// ever passes them back to the platform. Windows of other processes are named by their HWND's
// 32-bit value: window handles are 32-bit values on 64-bit Windows too (the system keeps them
// so for 32-bit programs; the value is sign-extended to make the HWND). So the game's
// lobby_window holds the lobby's HWND, as found by FindWindow or as the lobby's 99 message
// carries it, and a message to it goes out with PostMessage or SendMessageTimeout. The other
// way, a message to the lobby whose lparam is one of the game's own handles (the start notice
// 88) carries that window's real HWND instead, so that the lobby can answer it. A foreign HWND
// whose value happens to equal one of the game's own handles cannot be told apart and is not
// reachable (find gives 0 then).
//
// Time. The tick count and waits run on QueryPerformanceCounter (GetTickCount moves in steps of
// 10 to 16 ms, coarser than the pacing of spin frames needs); waits sleep (Sleep, or
// MsgWaitForMultipleObjectsEx while waiting for a message, both ending early on a
// termination request) with a 1 ms timer period, never spinning.
#include <windows.h>

#include <mmsystem.h>
#include <xinput.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32_names.h"

#include "platform/backend.h"
#include "platform/cursors.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/ticks.h"
#include "platform/view_settings.h"
#include "platform/wav_image.h"
#include "platform/win32.h"
#include "platform/window_manager.h"

namespace {

constexpr int32_t MAX_BATCH = 1024;        // native messages turned into the game's in one go
constexpr UINT SEND_TIMEOUT_MS = 250;      // a sent message to the lobby waits at most this
constexpr uint32_t REPEAT_BIT = 1u << 30;  // lparam: the key was down before (auto-repeat)
constexpr uint32_t ALT_BIT = 1u << 29;     // lparam: Alt was held

struct NativeWindow {
    HWND hwnd;             // null: the slot is free
    int32_t fullscreen;    // 1: the fullscreen view (Alt+Enter) is on
    int32_t window_scale;  // the window's whole factor (Ctrl+Plus, Ctrl+Minus, Ctrl+0)
    int32_t dpi;           // the resolution of the monitor that window_scale was chosen for
    int32_t scale;         // the picture's whole factor on the screen: the window's, or in
                           // the fullscreen view the largest that fits
    int32_t offset_x;      // fullscreen: where the picture's top-left corner lies
    int32_t offset_y;
    RECT windowed;  // the window's place before fullscreen
    RECT damage;    // the part of the grid bitmap output changed since the last present
    int32_t has_damage;
    int32_t whole;        // 1: present all of it (exposed, recoloured, resized)
    uint32_t generation;  // display palette generation last presented with
};

struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

struct Win32State {
    HINSTANCE instance;
    int32_t window_scale;     // plat_set_window_scale's factor; 0 not asked (1), -1 the largest
                              // that fits
    int32_t open_fullscreen;  // plat_set_fullscreen: the next window shown goes fullscreen
    int32_t timer_period;     // timeBeginPeriod(1) is in force
    NativeWindow windows[WM_MAX_WINDOWS];
    PlatWindow focus;               // the window that has the focus
    HCURSOR cursors[CURSOR_SLOTS];  // by slot of the shared cursors
    DibInfo info;                   // colour table of the display palette
    uint32_t info_generation;
    int32_t info_ready;
    std::vector<uint8_t> staging;  // rows copied to a 4-byte stride when the grid has none
    int32_t collecting;            // inside backend_collect: input goes to the batch first
    PlatMessage batch[MAX_BATCH];
    int32_t batch_length;
    Win32PadReader pad_reader;  // null: XInput's
    int32_t xinput_loaded;      // 1: looked for XInput (xinput_get_state may still be null)
    DWORD(WINAPI* xinput_get_state)(DWORD, XINPUT_STATE*);
    int32_t pad_connected[XUSER_MAX_COUNT];
    uint64_t pad_next_look_us;  // when the empty user slots are looked at again
    int32_t counter_started;
    LARGE_INTEGER frequency;
    LARGE_INTEGER start_count;  // the performance counter at the first reading
};
Win32State win = {};

// The pointer over a window: the cursor in that slot, none for -1.
void show_cursor_slot(int32_t slot) { SetCursor(slot >= 0 ? win.cursors[slot] : nullptr); }

// ---------------------------------------------------------------------------------------------
// Windows and handles

NativeWindow* native_of(const WmWindow* w) {
    return &win.windows[w->handle & (WM_MAX_WINDOWS - 1)];
}

HWND hwnd_of(PlatWindow handle) {
    WmWindow* w = wm_window(handle);
    return w != nullptr ? native_of(w)->hwnd : nullptr;
}

HWND foreign_hwnd(PlatWindow handle) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(handle)));
}

uint32_t handle_value(HWND hwnd) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
}

// The lparam that goes to another process: one of the game's own handles becomes its HWND.
LPARAM foreign_lparam(int32_t lparam) {
    HWND own = hwnd_of(static_cast<PlatWindow>(lparam));
    if (own != nullptr) return static_cast<LPARAM>(static_cast<int32_t>(handle_value(own)));
    return static_cast<LPARAM>(lparam);
}

void start_timer_period() {
    if (win.timer_period) return;
    win.timer_period = timeBeginPeriod(1) == TIMERR_NOERROR ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Presenting the index grids

void load_colours() {
    uint32_t generation = display_palette_generation();
    if (win.info_ready && win.info_generation == generation) return;
    const PlatPaletteEntry* palette = display_palette();
    for (int32_t i = 0; i < 256; i++) {
        win.info.colors[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
    }
    win.info_generation = generation;
    win.info_ready = 1;
}

// Draws rows top .. top + rows - 1, columns left .. left + width - 1 of the grid at the given
// place and scale. The rows are handed over as a bottom-up DIB of their own, as the grid keeps
// them, so that the source rectangle always covers the whole DIB's height.
void draw_rows(HDC dc, const WmWindow* w, int32_t left, int32_t top, int32_t width, int32_t rows,
               int32_t dest_x, int32_t dest_y, int32_t scale) {
    const uint8_t* bits = wm_grid_row(w, top + rows - 1);
    int32_t stride = w->width;
    if (stride % 4 != 0) {
        int32_t aligned = (stride + 3) & ~3;
        win.staging.assign(static_cast<size_t>(aligned) * rows, 0);
        for (int32_t y = 0; y < rows; y++) {
            memcpy(&win.staging[static_cast<size_t>(y) * aligned],
                   bits + static_cast<size_t>(y) * stride, static_cast<size_t>(stride));
        }
        bits = win.staging.data();
    }
    win.info.header.biSize = sizeof(BITMAPINFOHEADER);
    win.info.header.biWidth = w->width;
    win.info.header.biHeight = rows;
    win.info.header.biPlanes = 1;
    win.info.header.biBitCount = 8;
    win.info.header.biCompression = BI_RGB;
    win.info.header.biClrUsed = 256;
    StretchDIBits(dc, dest_x, dest_y, width * scale, rows * scale, left, 0, width, rows, bits,
                  reinterpret_cast<const BITMAPINFO*>(&win.info), DIB_RGB_COLORS, SRCCOPY);
}

void present_to(HDC dc, WmWindow* w, bool everything) {
    NativeWindow* n = native_of(w);
    load_colours();
    if (n->generation != win.info_generation) {
        n->generation = win.info_generation;
        everything = true;
    }
    if (n->fullscreen) {
        RECT client;
        GetClientRect(n->hwnd, &client);
        n->scale = fullscreen_fit(client.right, client.bottom, w->width, w->height, &n->offset_x,
                                  &n->offset_y);
        int32_t right = n->offset_x + w->width * n->scale;
        int32_t bottom = n->offset_y + w->height * n->scale;
        // The black border around the picture.
        PatBlt(dc, 0, 0, client.right, n->offset_y, BLACKNESS);
        PatBlt(dc, 0, bottom, client.right, client.bottom - bottom, BLACKNESS);
        PatBlt(dc, 0, n->offset_y, n->offset_x, bottom - n->offset_y, BLACKNESS);
        PatBlt(dc, right, n->offset_y, client.right - right, bottom - n->offset_y, BLACKNESS);
        draw_rows(dc, w, 0, 0, w->width, w->height, n->offset_x, n->offset_y, n->scale);
    } else if (everything || n->whole || !n->has_damage) {
        n->scale = n->window_scale;
        draw_rows(dc, w, 0, 0, w->width, w->height, 0, 0, n->scale);
    } else {
        // Only what changed: a marquee step or a spin frame is a small part of the window.
        const RECT& d = n->damage;
        n->scale = n->window_scale;
        draw_rows(dc, w, d.left, d.top, d.right - d.left, d.bottom - d.top, d.left * n->scale,
                  d.top * n->scale, n->scale);
    }
    GdiFlush();
    n->has_damage = 0;
    n->whole = 0;
    w->dirty = 0;
}

void present(WmWindow* w) {
    NativeWindow* n = native_of(w);
    if (n->hwnd == nullptr || !w->visible) return;
    HDC dc = GetDC(n->hwnd);
    if (dc == nullptr) return;
    present_to(dc, w, false);
    ReleaseDC(n->hwnd, dc);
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

// Queues a message for the game: into the batch while collecting (so that auto-repeats can be
// folded), straight into the queue otherwise.
void queue_for_game(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    if (!win.collecting) {
        wm_queue(window, message, wparam, lparam);
        return;
    }
    bool key_down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (key_down && (static_cast<uint32_t>(lparam) & REPEAT_BIT)) {
        for (int32_t i = win.batch_length - 1; i >= 0; i--) {
            PlatMessage& unread = win.batch[i];
            if (unread.window != window) continue;
            if (unread.message == message && unread.wparam == wparam) {
                uint32_t bits = static_cast<uint32_t>(unread.lparam);
                uint32_t count = (bits & 0xFFFFu) + (static_cast<uint32_t>(lparam) & 0xFFFFu);
                if (count > 0xFFFFu) count = 0xFFFFu;
                unread.lparam = static_cast<int32_t>((bits & ~0xFFFFu) | count);
                return;
            }
            // Anything else of the window's in between (a key-up, a click) ends the fold.
            break;
        }
    }
    if (win.batch_length == MAX_BATCH) return;
    win.batch[win.batch_length++] = {window, message, wparam, lparam};
}

void give_focus(PlatWindow window) {
    if (win.focus == window) return;
    win.focus = window;
    wm_defer_send(window, WM_SETFOCUS, 0, 0);
}

// A point of the native window back in the grid's coordinates, from a scaled window or the
// fullscreen view. It is clamped to the picture; false when it lies on the black border
// around the fullscreen picture.
bool grid_point(const WmWindow* w, int32_t* x, int32_t* y) {
    const NativeWindow* n = native_of(w);
    if (!n->fullscreen) {
        int32_t scale = n->window_scale > 1 ? n->window_scale : 1;
        *x = *x < 0 ? 0 : *x / scale;
        *y = *y < 0 ? 0 : *y / scale;
        return true;
    }
    if (n->scale < 1) return true;
    int32_t gx = (*x - n->offset_x) / n->scale, gy = (*y - n->offset_y) / n->scale;
    bool inside = *x >= n->offset_x && *y >= n->offset_y && gx < w->width && gy < w->height;
    *x = gx < 0 ? 0 : gx >= w->width ? w->width - 1 : gx;
    *y = gy < 0 ? 0 : gy >= w->height ? w->height - 1 : gy;
    return inside;
}

// Alt+Enter: the picture scaled by a whole factor on the whole monitor, black around it; again
// to go back to the window's own place.
void toggle_fullscreen(WmWindow* w) {
    NativeWindow* n = native_of(w);
    if (n->fullscreen) {
        const RECT& r = n->windowed;
        n->fullscreen = 0;
        SetWindowPos(n->hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE);
    } else {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        if (!GetWindowRect(n->hwnd, &n->windowed) ||
            !GetMonitorInfoA(MonitorFromWindow(n->hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
            return;
        }
        const RECT& r = monitor.rcMonitor;
        n->fullscreen = 1;
        SetWindowPos(n->hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE);
    }
    n->scale = n->window_scale;
    n->offset_x = n->offset_y = 0;
    n->whole = 1;
    w->dirty = 1;
    InvalidateRect(n->hwnd, nullptr, FALSE);
}

// The view keys: Ctrl+Plus (the main keyboard's or the keypad's) +1, Ctrl+Minus -1, Ctrl+0
// back to 1x (0); NOT_A_VIEW_KEY for every other key.
constexpr int32_t NOT_A_VIEW_KEY = 2;
int32_t view_step(WPARAM key, uint32_t bits) {
    if (GetKeyState(VK_CONTROL) >= 0 || (bits & ALT_BIT)) return NOT_A_VIEW_KEY;
    switch (key) {
    case VK_OEM_PLUS:
    case VK_ADD: return 1;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: return -1;
    case '0':
    case VK_NUMPAD0: return 0;
    default: return NOT_A_VIEW_KEY;
    }
}

// The window's monitor: its whole area and the part the task bar leaves.
bool monitor_of(HWND hwnd, RECT* whole, RECT* work) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) return false;
    *whole = monitor.rcMonitor;
    *work = monitor.rcWork;
    return true;
}

// Ctrl+Plus and Ctrl+Minus: the window one whole factor larger or smaller, up to the largest
// that fits its monitor's work area; Ctrl+0: 1x. The window is centred on its monitor and the
// view is kept for the next start. Nothing changes in the fullscreen view.
void step_window_scale(WmWindow* w, int32_t step) {
    NativeWindow* n = native_of(w);
    RECT whole, work;
    if (n->fullscreen || !monitor_of(n->hwnd, &whole, &work)) return;
    int32_t x, y;
    int32_t largest =
        fullscreen_fit(work.right - work.left, work.bottom - work.top, w->width, w->height, &x, &y);
    int32_t scale = step == 0 ? 1 : n->window_scale + step;
    if (step > 0 && scale > largest) scale = n->window_scale > largest ? n->window_scale : largest;
    if (scale < 1) scale = 1;
    if (scale == n->window_scale) return;
    n->window_scale = n->scale = scale;
    int32_t width = w->width * scale, height = w->height * scale;
    x = (whole.right - whole.left - width) / 2;
    y = (whole.bottom - whole.top - height) / 2;
    SetWindowPos(n->hwnd, HWND_TOP, whole.left + (x > 0 ? x : 0), whole.top + (y > 0 ? y : 0),
                 width, height, SWP_NOACTIVATE);
    n->whole = 1;
    w->dirty = 1;
    InvalidateRect(n->hwnd, nullptr, FALSE);
    view_settings_save({scale, 0});
}

// The window reached a monitor of another resolution, or the display's scaling changed: the
// window keeps its physical size as nearly as whole factors allow, at the place the system
// proposes; the fullscreen view fits the monitor again. The kept view is the player's choice
// and stays as it is.
void dpi_changed(WmWindow* w, int32_t dpi, const RECT* proposed) {
    NativeWindow* n = native_of(w);
    if (dpi <= 0 || dpi == n->dpi) return;
    int32_t scale = view_scale_clamp(n->window_scale * dpi / (n->dpi > 0 ? n->dpi : 96));
    n->dpi = dpi;
    int32_t width = w->width * scale, height = w->height * scale;
    n->window_scale = scale;
    if (n->fullscreen) {
        // Where the window goes when the fullscreen view ends.
        RECT& r = n->windowed;
        r.left += (r.right - r.left - width) / 2;
        r.top += (r.bottom - r.top - height) / 2;
        r.right = r.left + width;
        r.bottom = r.top + height;
        toggle_fullscreen(w);
        toggle_fullscreen(w);
        return;
    }
    n->scale = scale;
    SetWindowPos(n->hwnd, HWND_TOP, proposed->left, proposed->top, width, height, SWP_NOACTIVATE);
    n->whole = 1;
    w->dirty = 1;
    InvalidateRect(n->hwnd, nullptr, FALSE);
}

LRESULT mouse_message(WmWindow* w, UINT message, WPARAM wparam, LPARAM lparam) {
    int32_t x = static_cast<int16_t>(LOWORD(lparam));
    int32_t y = static_cast<int16_t>(HIWORD(lparam));
    bool inside = grid_point(w, &x, &y);
    // A click on the border around the fullscreen picture is nobody's.
    if (!inside && message != WM_MOUSEMOVE) return 0;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    queue_for_game(w->handle, message, static_cast<uint32_t>(wparam) & 0xFFFFu,
                   plat_make_lparam(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
    return 0;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
    PlatWindow handle = static_cast<PlatWindow>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    WmWindow* w = wm_window(handle);
    if (w == nullptr || native_of(w)->hwnd != hwnd)
        return DefWindowProcA(hwnd, message, wparam, lparam);
    int32_t lparam32 = static_cast<int32_t>(lparam);

    switch (message) {
    case WM_PAINT: {
        // The grid is the window's backing store: the system's repaint shows it again.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        if (dc != nullptr && w->visible) present_to(dc, w, true);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR:
        if (LOWORD(lparam) != HTCLIENT) break;
        show_cursor_slot(cursor_slot(cursor_shown()));
        return TRUE;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        uint32_t bits = static_cast<uint32_t>(lparam);
        bool pressed = (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && !(bits & REPEAT_BIT);
        if (wparam == VK_RETURN && (bits & ALT_BIT)) {
            // The window system's fullscreen switch, never a key for the program.
            if (message == WM_SYSKEYDOWN && pressed) {
                toggle_fullscreen(w);
                view_settings_save({native_of(w)->window_scale, native_of(w)->fullscreen});
            }
            return 0;
        }
        // So are the view keys.
        int32_t step = view_step(wparam, bits);
        if (step != NOT_A_VIEW_KEY) {
            if (pressed) step_window_scale(w, step);
            return 0;
        }
        queue_for_game(handle, message, static_cast<uint32_t>(wparam), lparam32);
        return 0;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
        // The game's characters come from its own translation of the key-downs.
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return mouse_message(w, message, wparam, lparam);
    case WM_CLOSE:
        // The game decides how it closes (farewell picture, lobby, save).
        queue_for_game(handle, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSCOMMAND:
        // No menu to open with Alt or F10; Alt+F4 arrives as its key and the game's default
        // handling closes.
        if ((wparam & 0xFFF0u) == SC_KEYMENU) return 0;
        break;
    case WM_SETFOCUS: give_focus(handle); return 0;
    case WM_KILLFOCUS:
        if (win.focus == handle) win.focus = 0;
        return 0;
    case WM_QUERYENDSESSION: win32_note_close_request(); return TRUE;
    case WM_ENDSESSION:
        if (wparam) win32_note_close_request();
        return 0;
    case WM_DPICHANGED:
        dpi_changed(w, HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
        return 0;
    case WM_DISPLAYCHANGE:
        if (native_of(w)->fullscreen) {
            toggle_fullscreen(w);
            toggle_fullscreen(w);
        }
        return 0;
    case MM_MCINOTIFY:
        // A play that replaced a pending one gives no notice of its own: only the end or stop
        // of a play reaches the game, one per play.
        if (wparam == MCI_NOTIFY_SUPERSEDED) return 0;
        queue_for_game(handle, MM_MCINOTIFY, static_cast<uint32_t>(wparam), lparam32);
        return 0;
    case WM_USER:
        // From the lobby. A sent message is answered at once (the game answers 0) and handed to
        // the game at its next look at the queue; a posted one keeps its place in the queue.
        if (InSendMessage()) {
            wm_defer_send(handle, WM_USER, static_cast<uint32_t>(wparam), lparam32);
        } else {
            queue_for_game(handle, WM_USER, static_cast<uint32_t>(wparam), lparam32);
        }
        return 0;
    default: break;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

bool register_native_class(const char* name) {
    WNDCLASSEXA existing = {};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExA(win.instance, name, &existing)) return true;
    WNDCLASSEXA c = {};
    c.cbSize = sizeof c;
    c.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    c.lpfnWndProc = window_proc;
    c.hInstance = win.instance;
    // The program's own icon (resource 1), or the standard one.
    c.hIcon = LoadIconA(win.instance, MAKEINTRESOURCEA(1));
    if (c.hIcon == nullptr) c.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    c.hIconSm = c.hIcon;
    c.lpszClassName = name;
    return RegisterClassExA(&c) != 0;
}

// ---------------------------------------------------------------------------------------------
// Gamepads through XInput: polled at every look at the queue while the game has the focus.

int xinput_reader(int user) {
    if (!win.xinput_loaded) {
        win.xinput_loaded = 1;
        for (const char* dll : {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"}) {
            HMODULE module = LoadLibraryA(dll);
            if (module == nullptr) continue;
            win.xinput_get_state = reinterpret_cast<DWORD(WINAPI*)(DWORD, XINPUT_STATE*)>(
                reinterpret_cast<void*>(GetProcAddress(module, "XInputGetState")));
            if (win.xinput_get_state != nullptr) break;
        }
    }
    XINPUT_STATE state = {};
    if (win.xinput_get_state == nullptr ||
        win.xinput_get_state(static_cast<DWORD>(user), &state) != ERROR_SUCCESS)
        return -1;
    return state.Gamepad.wButtons;
}

uint64_t elapsed_us();

void collect_pads() {
    static const struct {
        WORD xinput;
        PadButton button;
    } buttons[] = {
        {XINPUT_GAMEPAD_A, PAD_A},
        {XINPUT_GAMEPAD_B, PAD_B},
        {XINPUT_GAMEPAD_X, PAD_X},
        {XINPUT_GAMEPAD_Y, PAD_Y},
        {XINPUT_GAMEPAD_BACK, PAD_BACK},
        {XINPUT_GAMEPAD_START, PAD_START},
        {XINPUT_GAMEPAD_LEFT_SHOULDER, PAD_LEFT_SHOULDER},
        {XINPUT_GAMEPAD_RIGHT_SHOULDER, PAD_RIGHT_SHOULDER},
        {XINPUT_GAMEPAD_DPAD_UP, PAD_DPAD_UP},
        {XINPUT_GAMEPAD_DPAD_DOWN, PAD_DPAD_DOWN},
        {XINPUT_GAMEPAD_DPAD_LEFT, PAD_DPAD_LEFT},
        {XINPUT_GAMEPAD_DPAD_RIGHT, PAD_DPAD_RIGHT},
    };
    Win32PadReader read = win.pad_reader != nullptr ? win.pad_reader : xinput_reader;
    // Asking an empty slot is slow: those are looked at twice a second, so that a gamepad
    // plugged in is found soon.
    uint64_t now = elapsed_us();
    bool look_at_empty = now >= win.pad_next_look_us;
    if (look_at_empty) win.pad_next_look_us = now + 500000;
    for (int32_t user = 0; user < XUSER_MAX_COUNT; user++) {
        if (!win.pad_connected[user] && !look_at_empty) continue;
        // Without the focus the buttons count as let go: input goes to the window in front.
        int held = win.focus != 0 ? read(user) : -1;
        win.pad_connected[user] = held >= 0;
        uint32_t mask = 0;
        for (const auto& b : buttons) {
            if (held > 0 && (held & b.xinput)) mask |= 1u << b.button;
        }
        pad_state(user, mask);
    }
}

}  // namespace

void win32_set_pad_reader(Win32PadReader reader) {
    win.pad_reader = reader;
    for (int32_t& connected : win.pad_connected) connected = 0;
    win.pad_next_look_us = 0;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Time

// Microseconds since the first clock reading.
uint64_t elapsed_us() {
    if (!win.counter_started) {
        QueryPerformanceFrequency(&win.frequency);
        QueryPerformanceCounter(&win.start_count);
        win.counter_started = 1;
    }
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    uint64_t ticks = static_cast<uint64_t>(count.QuadPart - win.start_count.QuadPart);
    uint64_t frequency = static_cast<uint64_t>(win.frequency.QuadPart);
    return (ticks / frequency) * 1000000u + (ticks % frequency) * 1000000u / frequency;
}

}  // namespace

namespace {

// The system's resolution: the program is DPI aware (its manifest says so), so the screen's
// context reports the display's own, 96 dots per inch at 100 %.
int32_t screen_dpi() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return 96;
    int32_t dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

// The whole factor of a new window: the one asked for, or the largest that fits the primary
// monitor's work area.
int32_t window_factor(const WmWindow* w) {
    if (win.window_scale >= 0) return win.window_scale > 0 ? win.window_scale : 1;
    RECT work;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) return 1;
    int32_t x, y;
    return fullscreen_fit(work.right - work.left, work.bottom - work.top, w->width, w->height, &x,
                          &y);
}

// ---------------------------------------------------------------------------------------------
// Hooks of the window manager and the display

int32_t backend_window_created(WmWindow* w) {
    if (w->width <= 0 || w->height <= 0) return 0;
    if (win.instance == nullptr) win.instance = GetModuleHandleA(nullptr);
    start_timer_period();
    const char* class_name = wm_class_name(w);
    if (!register_native_class(class_name)) return 0;
    NativeWindow* n = native_of(w);
    *n = NativeWindow{};
    // Scaled about its centre, so that a window centred on the screen stays centred.
    n->window_scale = n->scale = window_factor(w);
    n->dpi = screen_dpi();
    int32_t width = w->width * n->scale, height = w->height * n->scale;
    HWND hwnd =
        CreateWindowExA(0, class_name, w->title, WS_POPUP, w->x - (width - w->width) / 2,
                        w->y - (height - w->height) / 2, width, height, nullptr, nullptr,
                        win.instance, reinterpret_cast<LPVOID>(static_cast<uintptr_t>(w->handle)));
    if (hwnd == nullptr) return 0;
    n->hwnd = hwnd;
    n->generation = display_palette_generation() - 1;
    n->whole = 1;
    w->native = hwnd;
    return 1;
}

void backend_window_shown(WmWindow* w, int32_t show_command) {
    NativeWindow* n = native_of(w);
    if (n->hwnd == nullptr) return;
    if (show_command == SW_HIDE) {
        ShowWindow(n->hwnd, SW_HIDE);
        return;
    }
    ShowWindow(n->hwnd, SW_SHOW);
    SetForegroundWindow(n->hwnd);
    // The fullscreen view the player left the game in.
    if (win.open_fullscreen && !n->fullscreen) toggle_fullscreen(w);
    win.open_fullscreen = 0;
    n->whole = 1;
    w->dirty = 1;
    // Without a window manager the system may give no focus: the shown window has it.
    give_focus(w->handle);
}

void backend_window_destroyed(WmWindow* w) {
    NativeWindow* n = native_of(w);
    if (win.focus == w->handle) win.focus = 0;
    if (n->hwnd != nullptr) {
        SetWindowLongPtrA(n->hwnd, GWLP_USERDATA, 0);
        DestroyWindow(n->hwnd);
    }
    *n = NativeWindow{};
    w->native = nullptr;
}

void backend_collect() {
    win.collecting = 1;
    win.batch_length = 0;
    MSG msg;
    // Bounded, so a flood of messages cannot keep the program here.
    for (int32_t i = 0; i < MAX_BATCH && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); i++) {
        // The game's own quit comes from its queue; one from outside is a close request.
        if (msg.message == WM_QUIT) {
            win32_note_close_request();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    win.collecting = 0;
    for (int32_t i = 0; i < win.batch_length; i++) {
        const PlatMessage& m = win.batch[i];
        wm_queue(m.window, m.message, m.wparam, m.lparam);
    }
    win.batch_length = 0;
    collect_pads();
}

void backend_queue_empty() { present_changes(); }

void backend_activate(WmWindow* w) {
    NativeWindow* n = native_of(w);
    if (n->hwnd != nullptr) {
        SetForegroundWindow(n->hwnd);
        SetActiveWindow(n->hwnd);
    }
    give_focus(w->handle);
}

PlatWindow backend_find_foreign(const char* class_name, const char* title) {
    HWND hwnd = FindWindowA(class_name, title);
    if (hwnd == nullptr) return 0;
    uint32_t value = handle_value(hwnd);
    // A value that names one of this program's own windows cannot stand for a foreign one.
    if (value == 0 || wm_window(value) != nullptr) return 0;
    return value;
}

int32_t backend_post_foreign(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    HWND hwnd = foreign_hwnd(window);
    if (!IsWindow(hwnd)) return 0;
    return PostMessageA(hwnd, message, wparam, foreign_lparam(lparam)) ? 1 : 0;
}

int32_t backend_send_foreign(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    HWND hwnd = foreign_hwnd(window);
    if (!IsWindow(hwnd)) return 0;
    DWORD_PTR result = 0;
    // A hung receiver is given up on at once, a slow one after the timeout.
    if (!SendMessageTimeoutA(hwnd, message, wparam, foreign_lparam(lparam),
                             SMTO_ABORTIFHUNG | SMTO_NORMAL, SEND_TIMEOUT_MS, &result)) {
        return 0;
    }
    return static_cast<int32_t>(result);
}

// Bitmap output grows the window's damage by its rectangle, clipped to the window.
void backend_note_output(const DibOutput& output) {
    WmWindow* w = wm_window(output.window);
    if (w == nullptr || output.width <= 0 || output.height <= 0) return;
    NativeWindow* n = native_of(w);
    RECT area = {output.dest_x, output.dest_y, output.dest_x + output.width,
                 output.dest_y + output.height};
    RECT bounds = {0, 0, w->width, w->height};
    if (!IntersectRect(&area, &area, &bounds)) return;
    if (!n->has_damage) {
        n->damage = area;
        n->has_damage = 1;
    } else {
        UnionRect(&n->damage, &n->damage, &area);
    }
}

// ---------------------------------------------------------------------------------------------
// Window manager calls that differ between backends

void plat_set_window_scale(int32_t scale) {
    win.window_scale = scale == 0 ? -1 : view_scale_clamp(scale);
}

void plat_set_fullscreen(int32_t on) { win.open_fullscreen = on ? 1 : 0; }

int32_t plat_display_scale() { return view_scale_clamp(screen_dpi() / 96); }

int32_t plat_system_metric(int32_t index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_MOUSEPRESENT: return GetSystemMetrics(index);
    case SM_CXCURSOR:
    case SM_CYCURSOR: {
        int32_t size = GetSystemMetrics(index);
        return size < 16 ? 16 : size;
    }
    default: return 0;
    }
}

void plat_wait_message(int32_t max_ms) {
    present_changes();
    uint64_t deadline = elapsed_us() + static_cast<uint64_t>(max_ms > 0 ? max_ms : 0) * 1000;
    HANDLE close_event = static_cast<HANDLE>(win32_close_event());
    for (;;) {
        backend_collect();
        if (wm_has_work() || plat_close_requested()) return;
        uint64_t now = elapsed_us();
        if (now >= deadline) return;
        DWORD left_ms = static_cast<DWORD>((deadline - now + 999) / 1000);
        MsgWaitForMultipleObjectsEx(close_event != nullptr ? 1 : 0, &close_event, left_ms,
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

namespace {

// How often a box that is up looks for a termination request.
constexpr UINT BOX_CHECK_MS = 50;

BOOL CALLBACK close_box(HWND window, LPARAM) {
    char name[16];
    if (GetClassNameA(window, name, sizeof name) > 0 && strcmp(name, "#32770") == 0)
        EndDialog(window, IDOK);
    return TRUE;
}

// The box's own message loop runs this thread's timers: on a termination request every
// dialog of the thread (the box) is closed.
void CALLBACK check_box(HWND, UINT, UINT_PTR, DWORD) {
    if (plat_close_requested()) EnumThreadWindows(GetCurrentThreadId(), close_box, 0);
}

}  // namespace

int32_t plat_message_box(PlatWindow window, const char* text, const char* caption, uint32_t style) {
    const char* body = text != nullptr ? text : "";
    const char* title = caption != nullptr ? caption : "";
    // After a termination request nobody is waited for: the text goes to stderr, and a box
    // already up closes on the request.
    if (!plat_close_requested()) {
        UINT type =
            (style & MB_ICONERROR) ? static_cast<UINT>(MB_ICONERROR) : static_cast<UINT>(MB_OK);
        UINT_PTR timer = SetTimer(nullptr, 0, BOX_CHECK_MS, check_box);
        MessageBoxA(hwnd_of(window), body, title, type);
        if (timer != 0) KillTimer(nullptr, timer);
    }
    if (plat_close_requested()) fprintf(stderr, "%s: %s\n", title, body);
    return IDOK;
}

// ---------------------------------------------------------------------------------------------
// Cursors

int32_t backend_cursor_created(int32_t slot, PlatCursor /*handle*/, const CursorImage& image) {
    // The system wants rows of whole 16-bit words.
    size_t row = static_cast<size_t>(image.width / 8);
    size_t padded = (row + 1) & ~static_cast<size_t>(1);
    std::vector<uint8_t> and_bits(padded * image.height, 0xFF), xor_bits(padded * image.height, 0);
    for (int32_t y = 0; y < image.height; y++) {
        memcpy(&and_bits[y * padded], image.and_plane + y * row, row);
        memcpy(&xor_bits[y * padded], image.xor_plane + y * row, row);
    }
    if (win.instance == nullptr) win.instance = GetModuleHandleA(nullptr);
    HCURSOR cursor =
        CreateCursor(win.instance, image.hot_x, image.hot_y, static_cast<int>(padded * 8),
                     image.height, and_bits.data(), xor_bits.data());
    if (cursor == nullptr) return 0;
    win.cursors[slot] = cursor;
    return 1;
}

void backend_cursor_destroyed(int32_t slot, PlatCursor /*handle*/) {
    DestroyCursor(win.cursors[slot]);
    win.cursors[slot] = nullptr;
}

// The pointer over a window shows the cursor the shared cursors choose, none while the
// display count is below 0.
void backend_cursor_changed(CursorCall /*call*/, PlatCursor /*requested*/, int32_t shown_slot) {
    show_cursor_slot(shown_slot);
}

// ---------------------------------------------------------------------------------------------
// Sound effects and music

int32_t plat_play_sound(const void* image, size_t size, uint32_t flags) {
    if (image == nullptr) {
        PlaySoundA(nullptr, nullptr, 0);
        return 1;
    }
    if (!wav_image_valid(image, size)) return 0;
    // Played from the caller's memory, which the game keeps until it has stopped the sound.
    DWORD options = SND_MEMORY | SND_ASYNC | SND_NODEFAULT | (flags & SND_NOWAIT);
    return PlaySoundA(static_cast<const char*>(image), nullptr, options) ? 1 : 0;
}

uint32_t plat_mci_open(const char* element, uint32_t flags, uint32_t* device) {
    if (device != nullptr) *device = 0;
    if (element == nullptr) return MCIERR_FILE_NOT_FOUND;
    MCI_OPEN_PARMSA open = {};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = element;
    DWORD options = MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | (flags & MCI_WAIT);
    MCIERROR error = mciSendCommandA(0, MCI_OPEN, options, reinterpret_cast<DWORD_PTR>(&open));
    if (error != 0) return error;
    // Positions (MCI_FROM) are in milliseconds.
    MCI_SET_PARMS format = {};
    format.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    mciSendCommandA(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT,
                    reinterpret_cast<DWORD_PTR>(&format));
    if (device != nullptr) *device = open.wDeviceID;
    return 0;
}

uint32_t plat_mci_play(uint32_t device, uint32_t flags, PlatWindow notify_window, uint32_t from) {
    MCI_PLAY_PARMS play = {};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(hwnd_of(notify_window));
    play.dwFrom = from;
    // Never MCI_WAIT: the piece plays in the background.
    DWORD options = flags & (MCI_NOTIFY | MCI_FROM);
    if (play.dwCallback == 0) options &= ~static_cast<DWORD>(MCI_NOTIFY);
    return mciSendCommandA(device, MCI_PLAY, options, reinterpret_cast<DWORD_PTR>(&play));
}

uint32_t plat_mci_stop(uint32_t device, uint32_t flags) {
    MCI_GENERIC_PARMS stop = {};
    return mciSendCommandA(device, MCI_STOP, flags & MCI_WAIT, reinterpret_cast<DWORD_PTR>(&stop));
}

uint32_t plat_mci_close(uint32_t device, uint32_t flags) {
    MCI_GENERIC_PARMS close = {};
    return mciSendCommandA(device, MCI_CLOSE, flags & MCI_WAIT,
                           reinterpret_cast<DWORD_PTR>(&close));
}

// ---------------------------------------------------------------------------------------------
// Memory, the current directory, time

void* plat_mem_alloc(size_t size) { return calloc(1, size > 0 ? size : 1); }

void plat_mem_free(void* block) { free(block); }

int32_t plat_current_dir_writable() { return files_current_dir_writable_system(); }

uint64_t backend_clock_us() { return elapsed_us(); }

uint64_t backend_time_of_day_us() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    uint64_t day_ms =
        ((static_cast<uint64_t>(now.wHour) * 60 + now.wMinute) * 60 + now.wSecond) * 1000 +
        now.wMilliseconds;
    return day_ms * 1000;
}

void plat_sleep_until_us(uint64_t time_us) {
    present_changes();
    start_timer_period();
    HANDLE close_event = static_cast<HANDLE>(win32_close_event());
    for (;;) {
        uint64_t now = elapsed_us();
        if (now >= time_us || plat_close_requested()) return;
        DWORD ms = static_cast<DWORD>((time_us - now + 999) / 1000);
        if (close_event != nullptr) {
            WaitForSingleObject(close_event, ms);
        } else {
            Sleep(ms);
        }
    }
}
