// The headless backend: the platform in memory, on a virtual clock, with scripted input and
// recorders of what the program did.
#include "platform/headless.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/cursors.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/ticks.h"
#include "platform/wav_image.h"
#include "platform/window_manager.h"

namespace {

// The stand-in lobby's handle lies in process 0's range, which no window of a real process
// has (window handles carry the process id in their high bits).
constexpr PlatWindow LOBBY_HANDLE = 0x3FF;
constexpr int32_t MAX_DEVICES = 8;
constexpr uint32_t MOUSE_LEFT = 0x0001;   // MK_LBUTTON in a mouse message's wparam
constexpr uint32_t MOUSE_RIGHT = 0x0002;  // MK_RBUTTON
// A key-up's lparam: repeat count 1, previous state down, transition up.
constexpr int32_t KEY_UP_BITS = static_cast<int32_t>(0xC0000001u);

struct ScriptedInput {
    uint64_t time_us;
    uint64_t order;  // ties keep the order of scheduling
    uint32_t message, wparam;
    int32_t lparam;
    int32_t sent;  // 1: a lobby message sent to the window, 0: posted
};

// A copy of a cursor's planes, kept per slot of the shared cursors (cursors.h).
struct Cursor {
    int32_t hot_x, hot_y;
    std::vector<uint8_t> and_plane, xor_plane;
};

struct Device {
    uint32_t id;  // 0: free
    int32_t playing;
    uint32_t position;       // milliseconds, where a play without MCI_FROM starts
    int32_t notify_pending;  // a play asked for a notice that is not yet given
    PlatWindow notify_window;
};

// Block header of plat_mem_alloc: the size, and the reset it belongs to, so that a block
// from before a reset does not unbalance the count. 16 bytes keep the block aligned.
struct BlockHeader {
    uint64_t size;
    uint64_t epoch;
};

struct Headless {
    HeadlessConfig config;              // as given to the last reset
    uint64_t now_us;                    // the virtual clock
    std::vector<ScriptedInput> script;  // pending input, sorted by time then order
    uint64_t script_order;              // scheduled so far
    int32_t close_posted;               // the time limit's WM_CLOSE was posted
    int32_t quit_posted;                // and its WM_QUIT
    PlatWindow focus;                   // the window that has the focus
    std::vector<HeadlessPaste> pastes;
    std::vector<HeadlessSound> sounds;
    std::vector<HeadlessMci> mci;
    std::vector<HeadlessMessageBox> message_boxes;
    std::vector<HeadlessLobbyMessage> lobby_messages;
    std::vector<PlatCursor> cursor_history;
    Cursor cursors[CURSOR_SLOTS];
    int32_t show_cursor_calls;
    Device devices[MAX_DEVICES];
    uint32_t next_device;  // the id the last open got
    int64_t memory_in_use;
    uint64_t memory_epoch;
};
Headless hs = {};

void schedule(uint64_t time_us, uint32_t message, uint32_t wparam, int32_t lparam, int32_t sent) {
    ScriptedInput input = {time_us, hs.script_order++, message, wparam, lparam, sent};
    auto later = std::upper_bound(hs.script.begin(), hs.script.end(), input,
                                  [](const ScriptedInput& a, const ScriptedInput& b) {
                                      return a.time_us < b.time_us;
                                  });
    hs.script.insert(later, input);
}

// Hands every scripted input due by now to the game window (dropped when there is none).
void deliver_due_input() {
    size_t due = 0;
    while (due < hs.script.size() && hs.script[due].time_us <= hs.now_us) due++;
    if (due == 0) return;
    WmWindow* game = wm_first_window();
    for (size_t i = 0; i < due && game != nullptr; i++) {
        const ScriptedInput& in = hs.script[i];
        if (in.sent) {
            wm_defer_send(game->handle, in.message, in.wparam, in.lparam);
        } else {
            wm_queue(game->handle, in.message, in.wparam, in.lparam);
        }
    }
    hs.script.erase(hs.script.begin(), hs.script.begin() + static_cast<std::ptrdiff_t>(due));
}

// Past the time limit the game is asked to close; past twice the limit it is told to quit;
// past three times it is stopped, so that a test cannot hang.
void check_time_limit() {
    uint64_t limit = hs.config.time_limit_us;
    if (hs.now_us <= limit) return;
    if (!hs.close_posted) {
        hs.close_posted = 1;
        WmWindow* game = wm_first_window();
        if (game != nullptr) wm_queue(game->handle, WM_CLOSE, 0, 0);
    }
    uint64_t past = hs.now_us - limit;  // how far beyond the limit the clock is
    if (past > limit && !hs.quit_posted) {
        hs.quit_posted = 1;
        plat_post_quit_message(0);
    }
    if (past > limit && past - limit > limit) {
        fprintf(stderr, "headless: the program ran past three times its time limit\n");
        abort();
    }
}

void advance_to(uint64_t time_us) {
    if (time_us <= hs.now_us) return;
    // Scripted input arrives at its own time, in order, before the clock moves on.
    while (!hs.script.empty() && hs.script.front().time_us <= time_us) {
        if (hs.script.front().time_us > hs.now_us) hs.now_us = hs.script.front().time_us;
        deliver_due_input();
    }
    hs.now_us = time_us;
    check_time_limit();
}

void give_focus(WmWindow* window) {
    if (hs.focus == window->handle) return;
    hs.focus = window->handle;
    wm_call(window->handle, WM_SETFOCUS, 0, 0);
}

Device* find_device(uint32_t id) {
    if (id == 0) return nullptr;
    for (Device& d : hs.devices) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

void record_mci(const char* command, uint32_t device, uint32_t flags, uint32_t from,
                const char* element) {
    hs.mci.push_back({command, device, flags, from, element != nullptr ? element : "", hs.now_us});
}

// A playing piece stops: its pending notice, if one was asked for, goes out with the code.
void end_piece(Device* d, uint32_t code) {
    if (!d->playing) return;
    d->playing = 0;
    if (!d->notify_pending) return;
    d->notify_pending = 0;
    plat_post_message(d->notify_window, MM_MCINOTIFY, code, static_cast<int32_t>(d->id));
}

void record_foreign(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam,
                    int32_t sent) {
    hs.lobby_messages.push_back({message, wparam, lparam, sent, hs.now_us, window});
}

bool lobby_exists(PlatWindow window) { return hs.config.lobby_present && window == LOBBY_HANDLE; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hooks of the window manager and the display

int32_t backend_window_created(WmWindow* /*window*/) { return 1; }

void backend_window_shown(WmWindow* window, int32_t show_command) {
    if (show_command != SW_HIDE) give_focus(window);
}

void backend_window_destroyed(WmWindow* window) {
    if (hs.focus == window->handle) hs.focus = 0;
}

void backend_collect() { deliver_due_input(); }

void backend_queue_empty() {
    uint64_t step =
        hs.config.empty_peek_us > 0 ? static_cast<uint64_t>(hs.config.empty_peek_us) : 1;
    advance_to(hs.now_us + step);
}

void backend_activate(WmWindow* window) { give_focus(window); }

PlatWindow backend_find_foreign(const char* class_name, const char* title) {
    if (!hs.config.lobby_present) return 0;
    if (strcmp(class_name, "ORVANIAL") != 0 || strcmp(title, "Marzel") != 0) return 0;
    return LOBBY_HANDLE;
}

int32_t backend_post_foreign(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    record_foreign(window, message, wparam, lparam, 0);
    return lobby_exists(window) ? 1 : 0;
}

int32_t backend_send_foreign(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    record_foreign(window, message, wparam, lparam, 1);
    return 0;
}

void backend_note_output(const DibOutput& o) {
    hs.pastes.push_back({o.dest_x, o.dest_y, o.width, o.height, o.src_x, o.src_y, o.bitmap_width,
                         o.bitmap_height, o.bit_count, o.color_use, hs.now_us});
}

// ---------------------------------------------------------------------------------------------
// Platform calls that differ between backends

// In memory a window is its grid: there is nothing to scale.
void plat_set_window_scale(int32_t /*scale*/) {}
void plat_set_fullscreen(int32_t /*on*/) {}
int32_t plat_display_scale() { return 1; }

int32_t plat_system_metric(int32_t index) {
    switch (index) {
    case SM_CXSCREEN: return hs.config.screen_width;
    case SM_CYSCREEN: return hs.config.screen_height;
    case SM_CXCURSOR: return hs.config.cursor_width;
    case SM_CYCURSOR: return hs.config.cursor_height;
    case SM_MOUSEPRESENT: return hs.config.mouse_present;
    default: return 0;
    }
}

void plat_wait_message(int32_t max_ms) {
    deliver_due_input();
    if (wm_has_work() || max_ms <= 0) return;
    uint64_t until = hs.now_us + static_cast<uint64_t>(max_ms) * 1000u;
    // Input due earlier ends the wait then, as a message arriving would.
    if (!hs.script.empty() && hs.script.front().time_us < until) {
        until = std::max(hs.script.front().time_us, hs.now_us + 1);
    }
    advance_to(until);
}

int32_t plat_message_box(PlatWindow /*window*/, const char* text, const char* caption,
                         uint32_t style) {
    hs.message_boxes.push_back(
        {text != nullptr ? text : "", caption != nullptr ? caption : "", style});
    return IDOK;
}

int32_t backend_cursor_created(int32_t slot, PlatCursor /*handle*/, const CursorImage& image) {
    Cursor& c = hs.cursors[slot];
    c.hot_x = image.hot_x;
    c.hot_y = image.hot_y;
    c.and_plane.assign(image.and_plane, image.and_plane + image.plane_size);
    c.xor_plane.assign(image.xor_plane, image.xor_plane + image.plane_size);
    return 1;
}

void backend_cursor_destroyed(int32_t slot, PlatCursor /*handle*/) { hs.cursors[slot] = Cursor{}; }

void backend_cursor_changed(CursorCall call, PlatCursor requested, int32_t /*shown_slot*/) {
    if (call == CURSOR_CALL_SET) hs.cursor_history.push_back(requested);
    if (call == CURSOR_CALL_SHOW) hs.show_cursor_calls++;
}

int32_t plat_play_sound(const void* image, size_t size, uint32_t flags) {
    if (image == nullptr) {
        hs.sounds.push_back({{}, flags, hs.now_us});
        return 1;
    }
    if (!wav_image_valid(image, size)) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    hs.sounds.push_back({std::vector<uint8_t>(bytes, bytes + size), flags, hs.now_us});
    return 1;
}

uint32_t plat_mci_open(const char* element, uint32_t flags, uint32_t* device) {
    record_mci("open", 0, flags, 0, element);
    if (device != nullptr) *device = 0;
    struct stat info;
    if (element == nullptr || stat(element, &info) != 0 || !S_ISREG(info.st_mode) ||
        access(element, R_OK) != 0) {
        return MCIERR_FILE_NOT_FOUND;
    }
    for (Device& d : hs.devices) {
        if (d.id != 0) continue;
        d = Device{};
        d.id = ++hs.next_device;
        hs.mci.back().device = d.id;
        if (device != nullptr) *device = d.id;
        return 0;
    }
    return MCIERR_DEVICE_OPEN;
}

uint32_t plat_mci_play(uint32_t device, uint32_t flags, PlatWindow notify_window, uint32_t from) {
    record_mci("play", device, flags, from, nullptr);
    Device* d = find_device(device);
    if (d == nullptr) return MCIERR_INVALID_DEVICE_ID;
    if (flags & MCI_FROM) d->position = from;
    d->playing = 1;
    // A second play while one notice is pending replaces it without a notice of its own,
    // so that a caller answering every notice with a play does not loop.
    if (flags & MCI_NOTIFY) {
        d->notify_pending = 1;
        d->notify_window = notify_window;
    }
    return 0;
}

uint32_t plat_mci_stop(uint32_t device, uint32_t flags) {
    record_mci("stop", device, flags, 0, nullptr);
    Device* d = find_device(device);
    if (d == nullptr) return MCIERR_INVALID_DEVICE_ID;
    end_piece(d, MCI_NOTIFY_ABORTED);
    return 0;
}

uint32_t plat_mci_close(uint32_t device, uint32_t flags) {
    record_mci("close", device, flags, 0, nullptr);
    Device* d = find_device(device);
    if (d == nullptr) return MCIERR_INVALID_DEVICE_ID;
    end_piece(d, MCI_NOTIFY_ABORTED);
    *d = Device{};
    return 0;
}

void* plat_mem_alloc(size_t size) {
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    if (hs.config.memory_limit >= 0 && static_cast<uint64_t>(hs.memory_in_use) + size >
                                           static_cast<uint64_t>(hs.config.memory_limit)) {
        return nullptr;
    }
    void* raw = calloc(1, sizeof(BlockHeader) + size);
    if (raw == nullptr) return nullptr;
    BlockHeader* header = static_cast<BlockHeader*>(raw);
    header->size = size;
    header->epoch = hs.memory_epoch;
    hs.memory_in_use += static_cast<int64_t>(size);
    return header + 1;
}

void plat_mem_free(void* block) {
    if (block == nullptr) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->epoch == hs.memory_epoch) hs.memory_in_use -= static_cast<int64_t>(header->size);
    free(header);
}

int32_t plat_current_dir_writable() {
    if (hs.config.current_dir_writable >= 0) return hs.config.current_dir_writable ? 1 : 0;
    return files_current_dir_writable_system();
}

uint64_t backend_clock_us() { return hs.now_us; }

// Never asked after a reset, which starts the clock at the configured tick.
uint64_t backend_time_of_day_us() { return 0; }

void plat_sleep_until_us(uint64_t time_us) {
    if (plat_close_requested()) return;
    advance_to(time_us);
}

// ---------------------------------------------------------------------------------------------
// Controls

void headless_reset(const HeadlessConfig& config) {
    wm_reset();
    display_reset(config.display_bits);
    files_close_all();
    cursors_reset();
    clock_restart(0, config.start_tick);
    uint64_t epoch = hs.memory_epoch + 1;
    hs = Headless{};
    hs.config = config;
    hs.memory_epoch = epoch;
}

void headless_key_at(uint64_t time_us, uint32_t vk) {
    schedule(time_us, WM_KEYDOWN, vk, 1, 0);
    schedule(time_us, WM_KEYUP, vk, KEY_UP_BITS, 0);
}

void headless_click_at(uint64_t time_us, int32_t x, int32_t y, int32_t right_button) {
    int32_t where = plat_make_lparam(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    if (right_button) {
        schedule(time_us, WM_RBUTTONDOWN, MOUSE_RIGHT, where, 0);
        schedule(time_us, WM_RBUTTONUP, 0, where, 0);
    } else {
        schedule(time_us, WM_LBUTTONDOWN, MOUSE_LEFT, where, 0);
        schedule(time_us, WM_LBUTTONUP, 0, where, 0);
    }
}

void headless_move_at(uint64_t time_us, int32_t x, int32_t y) {
    schedule(time_us, WM_MOUSEMOVE, 0,
             plat_make_lparam(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), 0);
}

void headless_message_at(uint64_t time_us, uint32_t message, uint32_t wparam, int32_t lparam) {
    schedule(time_us, message, wparam, lparam, 0);
}

void headless_lobby_send_at(uint64_t time_us, uint32_t wparam, int32_t lparam) {
    schedule(time_us, WM_USER, wparam, lparam, 1);
}

PlatWindow headless_lobby_window() { return hs.config.lobby_present ? LOBBY_HANDLE : 0; }

uint64_t headless_now_us() { return hs.now_us; }

uint8_t headless_screen_pixel(int32_t x, int32_t y) {
    const WmWindow* game = wm_first_window();
    if (game == nullptr || x < 0 || y < 0 || x >= game->width || y >= game->height) return 0;
    return wm_grid_row(game, y)[x];
}

int32_t headless_screen_width() {
    WmWindow* game = wm_first_window();
    return game != nullptr ? game->width : 0;
}

const PlatPaletteEntry* headless_display_palette() { return display_palette(); }

const std::vector<HeadlessPaste>& headless_pastes() { return hs.pastes; }
const std::vector<HeadlessSound>& headless_sounds() { return hs.sounds; }
const std::vector<HeadlessMci>& headless_mci() { return hs.mci; }
const std::vector<HeadlessMessageBox>& headless_message_boxes() { return hs.message_boxes; }
const std::vector<HeadlessLobbyMessage>& headless_lobby_messages() { return hs.lobby_messages; }
const std::vector<PlatCursor>& headless_cursor_history() { return hs.cursor_history; }
int32_t headless_cursor_count() { return cursor_count(); }

void headless_clear_recorders() {
    hs.pastes.clear();
    hs.sounds.clear();
    hs.mci.clear();
    hs.message_boxes.clear();
    hs.lobby_messages.clear();
    hs.cursor_history.clear();
}

int32_t headless_live_palettes() { return display_live_palettes(); }
int32_t headless_show_cursor_calls() { return hs.show_cursor_calls; }

bool headless_cursor_planes(PlatCursor cursor, std::vector<uint8_t>* and_plane,
                            std::vector<uint8_t>* xor_plane, int32_t* hot_x, int32_t* hot_y) {
    int32_t slot = cursor_slot(cursor);
    if (slot < 0) return false;
    const Cursor* c = &hs.cursors[slot];
    if (and_plane != nullptr) *and_plane = c->and_plane;
    if (xor_plane != nullptr) *xor_plane = c->xor_plane;
    if (hot_x != nullptr) *hot_x = c->hot_x;
    if (hot_y != nullptr) *hot_y = c->hot_y;
    return true;
}

PlatCursor headless_current_cursor() { return cursor_current(); }

bool headless_window_rect(PlatWindow window, int32_t* x, int32_t* y, int32_t* width,
                          int32_t* height) {
    WmWindow* w = wm_window(window);
    if (w == nullptr) return false;
    if (x != nullptr) *x = w->x;
    if (y != nullptr) *y = w->y;
    if (width != nullptr) *width = w->width;
    if (height != nullptr) *height = w->height;
    return true;
}

int64_t headless_memory_in_use() { return hs.memory_in_use; }

int32_t headless_open_files() { return files_open_count(); }

void headless_mci_finish_piece() {
    for (Device& d : hs.devices) {
        if (d.id == 0 || !d.playing) continue;
        d.position = 0;
        end_piece(&d, MCI_NOTIFY_SUCCESSFUL);
    }
}
