#include "shell/window.h"

#include <cstring>

#include "gfx/pixmotor.h"
#include "play/layout.h"
#include "play/machine.h"
#include "play/random.h"
#include "present/assets.h"
#include "present/attract.h"
#include "present/bankroll.h"
#include "present/reels.h"
#include "present/sound.h"
#include "present/ui.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/lobby.h"
#include "shell/lobby_link.h"

ShellState shell = {};

namespace {

// An idle pass on the title or an overlay blocks on the queue this long at most.
constexpr int32_t IDLE_WAIT_MS = 100;
// How long the farewell picture stays up, unless a key or a click ends it.
constexpr int32_t FAREWELL_TICKS = 180;
// Bit 30 of a key-down's lparam: the key was already down (an auto-repeat).
constexpr uint32_t KEY_PREVIOUSLY_DOWN = 1u << 30;

// Initialisation steps that open the asset files and load the fonts, bankroll, animations,
// cursors and sounds; a start-up failure in any of them skips the rest.
void initialise(PlatWindow window) {
    ui_set_window(window);

    shell.init_step = 1;
    shell.window_dc = plat_get_dc(window);
    px_set_dc(shell.window_dc);

    shell.init_step = 2;
    shell.palette_handle = px_make_palette();
    px_realize_palette(shell.palette_handle);

    shell.init_step = 3;
    plat_remove_menu(window);

    shell.init_step = 4;
    open_libraries();
    if (assets.startup_failed) return;

    shell.init_step = 5;
    create_buffers();
    if (assets.startup_failed) return;

    shell.init_step = 6;
    load_fonts();
    if (assets.startup_failed) return;

    shell.init_step = 7;
    load_bankroll(shell.shared_data);

    shell.init_step = 8;
    prepare_attract();

    shell.init_step = 9;
    random_seed(static_cast<uint32_t>(px_get_ticks()));

    shell.init_step = 10;
    px_mouse_init();
    px_show_cursor(1);

    shell.init_step = 11;
    Cursors cursors = {px_make_cursor(hand_cursor_shape, 1, 1),
                       px_make_cursor(arrow_cursor_shape, 1, 0),
                       px_make_cursor(wait_cursor_shape, 8, 8)};
    ui_set_cursors(cursors);
    px_set_cursor(cursors.arrow);

    shell.init_step = 12;
    load_sounds(window);
    if (assets.startup_failed) return;

    shell.init_step = 13;
    lobby_announce();
}

void repaint(PlatWindow window) {
    plat_begin_paint(window);
    px_realize_palette(shell.palette_handle);
    px_paste(SCREEN.x1, SCREEN.x2, SCREEN.y1, SCREEN.y2, SCREEN.x1, shell.client_height - 1);
    plat_end_paint(window);
}

// The farewell's 180 ticks, cut short by a new key press or click (a held key's repeats do
// not count). What else arrives meanwhile is answered as the closing state answers it.
void farewell_wait() {
    for (int32_t tick = 0; tick < FAREWELL_TICKS && !plat_close_requested(); tick++) {
        px_wait_ticks(1);
        PlatMessage message = {};
        while (plat_peek_message(&message)) {
            bool repeat = (static_cast<uint32_t>(message.lparam) & KEY_PREVIOUSLY_DOWN) != 0;
            bool press = (message.message == WM_KEYDOWN && !repeat) ||
                         message.message == WM_LBUTTONDOWN || message.message == WM_RBUTTONDOWN;
            if (message.message == WM_QUIT) {
                plat_post_quit_message(static_cast<int32_t>(message.wparam));
                return;
            }
            if (press) return;
            plat_dispatch_message(&message);
        }
    }
}

// WM_CLOSE: the farewell picture, then the shutdown. After an aborted start-up without
// buffers there is nothing to show it on, and the close goes straight on.
void farewell() {
    shell.closing = 1;
    if (assets.buffers_made > 0 && assets.screen_buffer >= 0) {
        px_buffer_select(assets.screen_buffer);
        px_set_color(0);
        fill_area(SCREEN);
        if (assets.slots_library != 0) px_show_pcx("exit.pcx", 0, assets.slots_library);
        show_screen(assets.screen_buffer);
        farewell_wait();
    }
    shut_down();
}

// Messages while closing are answered as handled and do nothing; a paint request is still
// validated so that it does not come back.
int32_t closing_proc(PlatWindow window, uint32_t message) {
    if (message == WM_PAINT) {
        plat_begin_paint(window);
        plat_end_paint(window);
    }
    return 0;
}

// One idle pass of the main loop (the queue was empty): the title and the overlays block
// briefly on the queue; the machine counts its idle passes and runs the marquee.
void idle_pass() {
    if (play_mode() != MODE_PLAYING) {
        plat_wait_message(IDLE_WAIT_MS);
        return;
    }
    attract_idle_pass();
}

}  // namespace

int32_t window_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    if (shell.closing) return closing_proc(window, message);
    switch (message) {
    case WM_CREATE: initialise(window); return 0;
    case WM_DESTROY: shut_down(); return 0;
    case WM_SIZE:
        // The width is not needed: pastes are placed by their lower-left corner.
        shell.client_height = static_cast<int32_t>(plat_high_word(lparam));
        return 0;
    case WM_SETFOCUS:
        px_realize_palette(shell.palette_handle);
        plat_invalidate(window, 1);
        return 0;
    case WM_PAINT: repaint(window); return 0;
    case WM_CLOSE: farewell(); return 0;
    case WM_KEYDOWN: key_down(wparam); return 0;
    case WM_MOUSEMOVE:
        track_mouse(static_cast<int32_t>(plat_low_word(lparam)),
                    static_cast<int32_t>(plat_high_word(lparam)));
        return 0;
    case WM_LBUTTONDOWN: {
        int32_t on_title = play_mode() == MODE_TITLE;
        left_click(static_cast<int32_t>(plat_low_word(lparam)),
                   static_cast<int32_t>(plat_high_word(lparam)));
        return on_title ? plat_def_window_proc(window, message, wparam, lparam) : 0;
    }
    case WM_RBUTTONDOWN: {
        int32_t on_title = play_mode() == MODE_TITLE;
        right_click();
        return on_title ? plat_def_window_proc(window, message, wparam, lparam) : 0;
    }
    case MM_MCINOTIFY:
        if (music_on()) restart_music();
        return plat_def_window_proc(window, message, wparam, lparam);
    case WM_USER: lobby_message(wparam, lparam); return 0;
    default: return plat_def_window_proc(window, message, wparam, lparam);
    }
}

void shut_down() {
    if (shell.shut_down_done) return;
    shell.shut_down_done = 1;
    shell.closing = 1;

    // The accounts are saved first, so that neither a lobby that does not answer nor the
    // sound devices stand between the player and the file.
    settle_for_close();
    save_bankroll();
    if (shell.init_step >= 12) close_sounds();
    lobby_closing_messages();
    bankroll_report_unsaved(shell.game_window);

    px_buffer_unselect();
    // Allocation order: screen, machine, save, marquee, then the three reels.
    const int32_t buffers[7] = {assets.screen_buffer,  assets.machine_buffer, assets.save_buffer,
                                assets.marquee_buffer, assets.reel_buffer[0], assets.reel_buffer[1],
                                assets.reel_buffer[2]};
    for (int32_t i = 0; i < assets.buffers_made && i < 7; i++) {
        if (buffers[i] >= 0) px_buffer_free(buffers[i]);
    }
    assets.buffers_made = 0;
    if (shell.init_step >= 2) px_restore_palette();

    free_fonts();
    free_animations();
    free_sounds();

    const Cursors cursors = ui_cursors();
    if (cursors.arrow) plat_destroy_cursor(cursors.arrow);
    if (cursors.hand) plat_destroy_cursor(cursors.hand);
    if (cursors.wait) plat_destroy_cursor(cursors.wait);
    ui_set_cursors({0, 0, 0});

    if (shell.palette_handle) plat_delete_palette(shell.palette_handle);
    shell.palette_handle = 0;
    if (shell.window_dc) plat_release_dc(ui_window(), shell.window_dc);
    shell.window_dc = 0;

    plat_post_quit_message(0);
}

int32_t start_game(const char* command_line, int32_t show_command) {
    // The switches are matched anywhere in the command line, upper case only.
    int32_t music = !(command_line && std::strstr(command_line, "/M"));
    int32_t effects = !(command_line && std::strstr(command_line, "/S"));
    set_sound_switches(music, effects);
    plat_catch_close_requests();

    plat_register_class("MARZELGAME", CS_OWNDC | CS_HREDRAW | CS_VREDRAW, window_proc);
    plat_set_pad_keys(pad_button_keys);
    int32_t x = (plat_system_metric(SM_CXSCREEN) - 640) / 2;
    int32_t y = (plat_system_metric(SM_CYSCREEN) - 480) / 2;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    shell.game_window = plat_create_window(GAME_WINDOW_CLASS, GAME_WINDOW_TITLE, WS_POPUP, x, y, 640, 480);
    if (!shell.game_window) return -1;
    ui_set_window(shell.game_window);
    // Long loops of the presentation look at the queue through this.
    ui_set_input_check(input_pending);
    plat_show_window(shell.game_window, show_command);
    if (!assets.startup_failed) show_title();
    plat_update_window(shell.game_window);
    return 0;
}

int32_t run_main_loop() {
    PlatMessage message = {};
    for (;;) {
        // The system asks the program to end (SIGTERM and the like): the shutdown runs at
        // once, without the farewell, so the accounts are saved and the lobby is told.
        if (plat_close_requested() && !shell.shut_down_done) {
            shell.closing = 1;
            shut_down();
            continue;
        }
        // A close that a payout or show took off the queue is handled before anything queued
        // after it.
        if (shell.close_requested && !shell.closing) {
            shell.close_requested = 0;
            plat_send_message(shell.game_window, WM_CLOSE, 0, 0);
            continue;
        }
        if (plat_peek_message(&message)) {
            if (message.message == WM_QUIT) return static_cast<int32_t>(message.wparam);
            plat_translate_message(&message);
            plat_dispatch_message(&message);
            continue;
        }
        // After the farewell only the quit message is awaited: no idle work touches what the
        // shutdown released.
        if (shell.closing) {
            plat_wait_message(IDLE_WAIT_MS);
            continue;
        }
        idle_pass();
    }
}

int32_t win_main(const char* command_line, int32_t show_command) {
    if (start_game(command_line, show_command) != 0) return 1;
    return run_main_loop();
}

void game_reset() {
    // Memory a session that never shut down still holds goes back first, and the archives,
    // which stay open for the whole life of a program, are closed.
    attract_reset();
    sound_reset();
    assets_reset();
    ui_reset();
    shell = {};
    machine = {};
    accounts = {};
    plat_clear_close_request();
    random_seed(1);
    bankroll_reset();
    px_gfx_reset();
    px_image_reset();
}
