#include "present/ui.h"

namespace {

struct UiState {
    PlatWindow window;           // the game window
    int32_t play_mode;           // a PlayMode
    int32_t menu_bar_shown;      // 1 while the menu bar is on the window
    Cursors cursors;             // made at start-up, destroyed at shutdown
    int32_t arrow_cursor_shown;  // 1 while pointer tracking shows the arrow
    Rect overlay;                // the overlay on the window only; x1 > x2: none
    int32_t (*input_check)();    // the shell's look at the queue
};
constexpr Rect NO_OVERLAY = {0, -1, 0, -1};
UiState ui = {0, MODE_TITLE, 0, {0, 0, 0}, 0, NO_OVERLAY, nullptr};

}  // namespace

PlatWindow ui_window() { return ui.window; }
void ui_set_window(PlatWindow window) { ui.window = window; }

int32_t play_mode() { return ui.play_mode; }
void set_play_mode(int32_t mode) { ui.play_mode = mode; }

int32_t menu_bar_shown() { return ui.menu_bar_shown; }
void set_menu_bar_shown(int32_t shown) { ui.menu_bar_shown = shown; }

const Cursors& ui_cursors() { return ui.cursors; }
void ui_set_cursors(const Cursors& cursors) { ui.cursors = cursors; }
int32_t arrow_cursor_shown() { return ui.arrow_cursor_shown; }
void set_arrow_cursor_shown(int32_t shown) { ui.arrow_cursor_shown = shown; }

void ui_set_overlay(const Rect& area) { ui.overlay = area; }
void ui_clear_overlay() { ui.overlay = NO_OVERLAY; }

int32_t message_window_uncovered(Rect out[2]) {
    const Rect& m = MESSAGE_WINDOW;
    const Rect& o = ui.overlay;
    // The overlays all reach from above the message window to below it, so only the columns
    // left and right of the box stay uncovered.
    bool covers_rows = o.x1 <= o.x2 && o.y1 <= m.y1 && o.y2 >= m.y2;
    if (!covers_rows || o.x2 < m.x1 || o.x1 > m.x2) {
        out[0] = m;
        return 1;
    }
    int32_t n = 0;
    if (o.x1 > m.x1) out[n++] = {m.x1, o.x1 - 1, m.y1, m.y2};
    if (o.x2 < m.x2) out[n++] = {o.x2 + 1, m.x2, m.y1, m.y2};
    return n;
}

int32_t input_waiting() { return ui.input_check ? ui.input_check() : 0; }
void ui_set_input_check(int32_t (*check)()) { ui.input_check = check; }

void ui_reset() { ui = {0, MODE_TITLE, 0, {0, 0, 0}, 0, NO_OVERLAY, nullptr}; }
