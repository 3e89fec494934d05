// The link to the suite's lobby program: WM_USER messages told apart by their first parameter.
#include "shell/lobby.h"

#include "platform/platform.h"
#include "present/sound.h"
#include "present/ui.h"
#include "shell/lobby_link.h"
#include "shell/state.h"

namespace {

// During creation the handle is the one WM_CREATE carried; game_window is set only after.
PlatWindow own_window() { return ui_window(); }

// Every reply is ignored, and a missing lobby gets nothing. A game that is asked to end waits
// for no reply: the message is posted.
void send_to_lobby(uint32_t wparam) {
    if (!shell.lobby_window) return;
    if (plat_close_requested()) {
        plat_post_message(shell.lobby_window, WM_USER, wparam, 0);
    } else {
        plat_send_message(shell.lobby_window, WM_USER, wparam, 0);
    }
}

}  // namespace

void lobby_announce() {
    shell.lobby_window = plat_find_window(LOBBY_WINDOW_CLASS, LOBBY_WINDOW_TITLE);
    if (!shell.lobby_window) return;
    plat_post_message(shell.lobby_window, WM_USER, LOBBY_START,
                      static_cast<int32_t>(own_window()));
}

void lobby_quit_notice() { send_to_lobby(LOBBY_QUIT); }

void lobby_closing_messages() {
    send_to_lobby(static_cast<uint32_t>(2 * music_on() + sound_on()));
    send_to_lobby(LOBBY_CLOSING);
}

void lobby_message(uint32_t wparam, int32_t lparam) {
    if (wparam == LOBBY_CLOSING) {
        shell.lobby_window = static_cast<PlatWindow>(lparam);
    } else if (wparam == LOBBY_START) {
        PlatWindow window = own_window();
        if (window) plat_set_active_window(window);
    }
}
