// Classes, windows and the message queue, on the program's one thread.
#include "platform/window_manager.h"

#include <unistd.h>

#include <cstring>

#include "platform/backend.h"

namespace {

constexpr int32_t MAX_CLASSES = 32;
constexpr int32_t QUEUE_SIZE = 4096;   // posted messages waiting; a full queue refuses posts
constexpr int32_t MAX_DEFERRED = 256;  // sent messages waiting for the next look at the queue

struct WindowClass {
    char name[64];  // empty: the slot is free
    uint32_t styles;
    PlatWindowProc proc;
};

struct WindowManager {
    WindowClass classes[MAX_CLASSES];
    WmWindow windows[WM_MAX_WINDOWS];
    uint32_t generations[WM_MAX_WINDOWS];     // bumped at each creation in the slot
    uint64_t creation_order[WM_MAX_WINDOWS];  // when each window was made, to find the oldest
    uint64_t creations;                       // windows made so far
    PlatMessage queue[QUEUE_SIZE];            // ring of posted messages
    int32_t queue_head;                       // index of the oldest message
    int32_t queue_length;                     // messages in the ring
    PlatMessage deferred[MAX_DEFERRED];       // sent messages not yet handed over
    int32_t deferred_count;
    int32_t quit_pending;  // plat_post_quit_message was called
    int32_t quit_code;     // its exit code
    PlatWindow active;     // the active window, 0 if none
};
WindowManager wm = {};

// A handle names the process and the slot, so that other processes can address the window:
// process id in the high 22 bits, then 4 bits of slot generation and 6 bits of slot.
constexpr uint32_t SLOT_BITS = 6;
constexpr uint32_t GENERATION_BITS = 4;

PlatWindow make_handle(int32_t slot) {
    uint32_t pid = static_cast<uint32_t>(getpid()) & 0x3FFFFFu;
    uint32_t generation = wm.generations[slot] & ((1u << GENERATION_BITS) - 1);
    return (pid << (SLOT_BITS + GENERATION_BITS)) | (generation << SLOT_BITS) |
           static_cast<uint32_t>(slot);
}

int32_t find_class(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < MAX_CLASSES; i++) {
        if (wm.classes[i].name[0] != '\0' && strcmp(wm.classes[i].name, name) == 0) return i;
    }
    return -1;
}

bool text_matches(const char* wanted, const char* have) {
    return wanted == nullptr || strcmp(wanted, have) == 0;
}

// Takes every queued message for the window out of the queue.
void purge_queue(PlatWindow window) {
    int32_t kept = 0;
    for (int32_t i = 0; i < wm.queue_length; i++) {
        PlatMessage m = wm.queue[(wm.queue_head + i) % QUEUE_SIZE];
        if (m.window == window) continue;
        wm.queue[(wm.queue_head + kept) % QUEUE_SIZE] = m;
        kept++;
    }
    wm.queue_length = kept;
    int32_t deferred_kept = 0;
    for (int32_t i = 0; i < wm.deferred_count; i++) {
        if (wm.deferred[i].window != window) wm.deferred[deferred_kept++] = wm.deferred[i];
    }
    wm.deferred_count = deferred_kept;
}

// Hands the sent messages that were waiting to their windows. Those sent meanwhile wait for
// the next look, so a procedure that sends again cannot keep this loop going.
void deliver_deferred() {
    int32_t count = wm.deferred_count;
    if (count == 0) return;
    PlatMessage batch[MAX_DEFERRED];
    memcpy(batch, wm.deferred, sizeof(PlatMessage) * static_cast<size_t>(count));
    wm.deferred_count = 0;
    for (int32_t i = 0; i < count; i++) {
        wm_call(batch[i].window, batch[i].message, batch[i].wparam, batch[i].lparam);
    }
}

WmWindow* window_to_paint() {
    for (int32_t slot = 0; slot < WM_MAX_WINDOWS; slot++) {
        WmWindow* w = &wm.windows[slot];
        if (w->handle != 0 && w->visible && w->invalid && !w->destroying) return w;
    }
    return nullptr;
}

// The character a key press types, 0 for none (no shift state: letters are lower case).
uint32_t key_character(uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 'a';
    if (vk >= '0' && vk <= '9') return vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return vk - VK_NUMPAD0 + '0';
    if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE) return vk;
    return 0;
}

// An auto-repeat of a key whose key-down is still unread raises that message's repeat count
// (the low 16 bits of lparam, which stop at 65535) instead of queueing another, so a program
// that reads its queue more slowly than the keyboard repeats sees one key-down per held key.
// The search ends at a key-up of the same key: a repeat never joins a key-down from before it.
bool fold_repeat(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    if ((message != WM_KEYDOWN && message != WM_SYSKEYDOWN) || (lparam & (1 << 30)) == 0) {
        return false;
    }
    for (int32_t i = wm.queue_length - 1; i >= 0; i--) {
        PlatMessage* m = &wm.queue[(wm.queue_head + i) % QUEUE_SIZE];
        if (m->window != window || m->wparam != wparam) continue;
        if (m->message == WM_KEYUP) return false;
        if (m->message != message) continue;
        uint32_t count =
            plat_low_word(m->lparam) + (plat_low_word(lparam) ? plat_low_word(lparam) : 1);
        if (count > 0xFFFFu) count = 0xFFFFu;
        m->lparam = static_cast<int32_t>((static_cast<uint32_t>(m->lparam) & 0xFFFF0000u) | count);
        return true;
    }
    return false;
}

}  // namespace

WmWindow* wm_window(PlatWindow handle) {
    if (handle == 0) return nullptr;
    int32_t slot = static_cast<int32_t>(handle & ((1u << SLOT_BITS) - 1));
    WmWindow* w = &wm.windows[slot];
    return w->handle == handle ? w : nullptr;
}

WmWindow* wm_window_at(int32_t slot) {
    if (slot < 0 || slot >= WM_MAX_WINDOWS || wm.windows[slot].handle == 0) return nullptr;
    return &wm.windows[slot];
}

const char* wm_class_name(const WmWindow* window) { return wm.classes[window->class_index].name; }

WmWindow* wm_first_window() {
    WmWindow* oldest = nullptr;
    uint64_t oldest_order = 0;
    for (int32_t slot = 0; slot < WM_MAX_WINDOWS; slot++) {
        WmWindow* w = &wm.windows[slot];
        if (w->handle == 0) continue;
        if (oldest == nullptr || wm.creation_order[slot] < oldest_order) {
            oldest = w;
            oldest_order = wm.creation_order[slot];
        }
    }
    return oldest;
}

int32_t wm_has_work() {
    return wm.deferred_count > 0 || wm.queue_length > 0 || wm.quit_pending ||
           window_to_paint() != nullptr;
}

int32_t wm_queue(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    if (wm_window(window) == nullptr) return 0;
    if (fold_repeat(window, message, wparam, lparam)) return 1;
    if (wm.queue_length == QUEUE_SIZE) return 0;
    wm.queue[(wm.queue_head + wm.queue_length) % QUEUE_SIZE] = {window, message, wparam, lparam};
    wm.queue_length++;
    return 1;
}

int32_t wm_defer_send(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    if (wm_window(window) == nullptr || wm.deferred_count == MAX_DEFERRED) return 0;
    wm.deferred[wm.deferred_count++] = {window, message, wparam, lparam};
    return 1;
}

int32_t wm_call(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    WmWindow* w = wm_window(window);
    if (w == nullptr) return 0;
    return wm.classes[w->class_index].proc(window, message, wparam, lparam);
}

void wm_reset() {
    for (int32_t slot = 0; slot < WM_MAX_WINDOWS; slot++) wm.windows[slot] = WmWindow{};
    for (int32_t i = 0; i < MAX_CLASSES; i++) wm.classes[i] = WindowClass{};
    wm.queue_head = 0;
    wm.queue_length = 0;
    wm.deferred_count = 0;
    wm.quit_pending = 0;
    wm.quit_code = 0;
    wm.active = 0;
}

int32_t plat_register_class(const char* class_name, uint32_t styles, PlatWindowProc proc) {
    if (class_name == nullptr || class_name[0] == '\0' || proc == nullptr) return 0;
    if (strlen(class_name) >= sizeof(wm.classes[0].name)) return 0;
    if (find_class(class_name) >= 0) return 0;
    for (int32_t i = 0; i < MAX_CLASSES; i++) {
        WindowClass* c = &wm.classes[i];
        if (c->name[0] != '\0') continue;
        strcpy(c->name, class_name);
        c->styles = styles;
        c->proc = proc;
        return 1;
    }
    return 0;
}

PlatWindow plat_create_window(const char* class_name, const char* title, uint32_t /*style*/,
                              int32_t x, int32_t y, int32_t width, int32_t height) {
    int32_t class_index = find_class(class_name);
    if (class_index < 0) return 0;
    int32_t slot = 0;
    while (slot < WM_MAX_WINDOWS && wm.windows[slot].handle != 0) slot++;
    if (slot == WM_MAX_WINDOWS) return 0;
    wm.generations[slot]++;
    WmWindow* w = &wm.windows[slot];
    *w = WmWindow{};
    w->handle = make_handle(slot);
    w->class_index = class_index;
    if (title != nullptr) {
        strncpy(w->title, title, sizeof(w->title) - 1);
    }
    w->x = x;
    w->y = y;
    w->width = width < 0 ? 0 : width > WM_MAX_GRID_SIDE ? WM_MAX_GRID_SIDE : width;
    w->height = height < 0 ? 0 : height > WM_MAX_GRID_SIDE ? WM_MAX_GRID_SIDE : height;
    w->grid.assign(static_cast<size_t>(w->width) * static_cast<size_t>(w->height), 0);
    wm.creation_order[slot] = ++wm.creations;
    PlatWindow handle = w->handle;
    if (!backend_window_created(w)) {
        *w = WmWindow{};
        return 0;
    }
    if (wm_call(handle, WM_CREATE, 0, 0) == -1) {
        plat_destroy_window(handle);
        return 0;
    }
    // The procedure may have destroyed the window itself.
    w = wm_window(handle);
    if (w == nullptr) return 0;
    wm_call(handle, WM_SIZE, 0,
            plat_make_lparam(static_cast<uint32_t>(w->width), static_cast<uint32_t>(w->height)));
    return handle;
}

void plat_show_window(PlatWindow window, int32_t show_command) {
    WmWindow* w = wm_window(window);
    if (w == nullptr) return;
    if (show_command == SW_HIDE) {
        w->visible = 0;
        backend_window_shown(w, show_command);
        return;
    }
    if (!w->visible) w->invalid = 1;
    w->visible = 1;
    wm.active = window;
    backend_window_shown(w, show_command);
}

void plat_update_window(PlatWindow window) {
    WmWindow* w = wm_window(window);
    if (w == nullptr || !w->visible || !w->invalid) return;
    wm_call(window, WM_PAINT, 0, 0);
}

void plat_remove_menu(PlatWindow /*window*/) {}

void plat_destroy_window(PlatWindow window) {
    WmWindow* w = wm_window(window);
    if (w == nullptr || w->destroying) return;
    w->destroying = 1;
    wm_call(window, WM_DESTROY, 0, 0);
    // The procedure has run; the record is still this window's (slots are reused only here).
    backend_window_destroyed(w);
    purge_queue(window);
    if (wm.active == window) wm.active = 0;
    *w = WmWindow{};
}

int32_t plat_peek_message(PlatMessage* message) {
    backend_collect();
    deliver_deferred();
    if (message == nullptr) return 0;
    if (wm.queue_length > 0) {
        *message = wm.queue[wm.queue_head];
        wm.queue_head = (wm.queue_head + 1) % QUEUE_SIZE;
        wm.queue_length--;
        return 1;
    }
    if (wm.quit_pending) {
        wm.quit_pending = 0;
        *message = {0, WM_QUIT, static_cast<uint32_t>(wm.quit_code), 0};
        return 1;
    }
    WmWindow* paint = window_to_paint();
    if (paint != nullptr) {
        *message = {paint->handle, WM_PAINT, 0, 0};
        return 1;
    }
    backend_queue_empty();
    return 0;
}

void plat_translate_message(const PlatMessage* message) {
    if (message == nullptr || message->message != WM_KEYDOWN) return;
    uint32_t character = key_character(message->wparam);
    if (character != 0) wm_queue(message->window, WM_CHAR, character, message->lparam);
}

int32_t plat_dispatch_message(const PlatMessage* message) {
    if (message == nullptr) return 0;
    return wm_call(message->window, message->message, message->wparam, message->lparam);
}

int32_t plat_def_window_proc(PlatWindow window, uint32_t message, uint32_t wparam,
                             int32_t /*lparam*/) {
    constexpr uint32_t F4 = 0x73;
    switch (message) {
    case WM_CLOSE: plat_destroy_window(window); return 0;
    case WM_PAINT:
        // Painting nothing still validates, or the request would come back for ever.
        plat_begin_paint(window);
        plat_end_paint(window);
        return 0;
    case WM_SYSKEYDOWN:
        if (wparam == F4) wm_call(window, WM_CLOSE, 0, 0);
        return 0;
    default: return 0;
    }
}

void plat_post_quit_message(int32_t exit_code) {
    wm.quit_pending = 1;
    wm.quit_code = exit_code;
}

int32_t plat_post_message(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    if (window == 0) return 0;
    if (wm_window(window) != nullptr) return wm_queue(window, message, wparam, lparam);
    return backend_post_foreign(window, message, wparam, lparam);
}

int32_t plat_send_message(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    if (window == 0) return 0;
    if (wm_window(window) != nullptr) return wm_call(window, message, wparam, lparam);
    return backend_send_foreign(window, message, wparam, lparam);
}

PlatWindow plat_find_window(const char* class_name, const char* title) {
    for (int32_t slot = 0; slot < WM_MAX_WINDOWS; slot++) {
        WmWindow* w = &wm.windows[slot];
        if (w->handle == 0 || w->destroying) continue;
        if (text_matches(class_name, wm.classes[w->class_index].name) &&
            text_matches(title, w->title)) {
            return w->handle;
        }
    }
    if (class_name == nullptr || title == nullptr) return 0;
    return backend_find_foreign(class_name, title);
}

void plat_set_active_window(PlatWindow window) {
    WmWindow* w = wm_window(window);
    if (w == nullptr) return;
    wm.active = window;
    backend_activate(w);
}

PlatWindow plat_get_active_window() { return wm_window(wm.active) != nullptr ? wm.active : 0; }

uint32_t plat_window_instance(PlatWindow /*window*/) {
    // One program, one instance: any nonzero value serves.
    return 1;
}

void plat_begin_paint(PlatWindow window) {
    WmWindow* w = wm_window(window);
    if (w != nullptr) w->invalid = 0;
}

void plat_end_paint(PlatWindow /*window*/) {}

void plat_invalidate(PlatWindow window, int32_t /*erase*/) {
    WmWindow* w = wm_window(window);
    if (w != nullptr) w->invalid = 1;
}
