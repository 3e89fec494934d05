#include "shell/window.h"

#include <cstring>

#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"
#include "play/machine.h"
#include "play/random.h"
#include "present/assets.h"
#include "present/attract.h"
#include "present/bankroll.h"
#include "present/sound.h"
#include "shell/input.h"
#include "shell/lobby.h"

ShellState shell = {};

namespace {

// About 120 marquee pixels a second, whatever the hardware.
constexpr uint64_t MARQUEE_STEP_US = 8333;
// An idle pass on the title or an overlay blocks on the queue this long at most.
constexpr int32_t IDLE_WAIT_MS = 100;

// Initialisation steps that open the asset files and load the fonts, bankroll, animations,
// cursors and sounds; a start-up failure in any of them skips the rest.
void initialise(PlatWindow window) {
    shell.creating_window = window;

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
    if (shell.startup_failed) return;

    shell.init_step = 5;
    create_buffers();
    if (shell.startup_failed) return;

    shell.init_step = 6;
    load_fonts();
    if (shell.startup_failed) return;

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
    shell.hand_cursor = px_make_cursor(hand_cursor_shape, 1, 1);
    shell.arrow_cursor = px_make_cursor(arrow_cursor_shape, 1, 0);
    shell.wait_cursor = px_make_cursor(wait_cursor_shape, 8, 8);
    px_set_cursor(shell.arrow_cursor);

    shell.init_step = 12;
    load_sounds(window);
    if (shell.startup_failed) return;

    shell.init_step = 13;
    lobby_announce();
}

void repaint(PlatWindow window) {
    plat_begin_paint(window);
    px_realize_palette(shell.palette_handle);
    px_paste(0, 639, 0, 479, 0, shell.client_height - 1);
    plat_end_paint(window);
}

// WM_CLOSE: the farewell picture for 180 ticks, then the shutdown. After an aborted start-up
// without buffers there is nothing to show it on, and the close goes straight on.
void farewell() {
    shell.closing = 1;
    if (assets.buffers_made > 0 && assets.screen_buffer >= 0) {
        px_buffer_select(assets.screen_buffer);
        px_set_color(0);
        px_fill_rect(0, 639, 0, 479);
        if (assets.slots_library != 0) px_show_pcx("exit.pcx", 0, assets.slots_library);
        show_screen(assets.screen_buffer);
        px_wait_ticks(180);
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

// One idle pass of the main loop (the queue was empty).
void idle_pass() {
    if (shell.play_mode != MODE_PLAYING) {
        plat_wait_message(IDLE_WAIT_MS);
        return;
    }
    if (shell.idle_count <= 40) {
        px_wait_ticks(1);
        shell.idle_count += 1;
        return;
    }
    // Pace the steps to a steady scroll; after a pause the first step goes at once.
    uint64_t now = plat_now_us();
    if (shell.next_marquee_us + 4 * MARQUEE_STEP_US < now) shell.next_marquee_us = now;
    plat_sleep_until_us(shell.next_marquee_us);
    shell.next_marquee_us += MARQUEE_STEP_US;
    marquee_step();
    attract.marquee_pos += 1;
    if (attract.marquee_pos >= attract.marquee_end) clear_message_area();
}

}  // namespace

int32_t window_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    if (shell.closing) return closing_proc(window, message);
    switch (message) {
    case WM_CREATE:
        initialise(window);
        return 0;
    case WM_DESTROY:
        shut_down();
        return 0;
    case WM_SIZE:
        shell.client_width = static_cast<int32_t>(plat_low_word(lparam));
        shell.client_height = static_cast<int32_t>(plat_high_word(lparam));
        return 0;
    case WM_SETFOCUS:
        px_realize_palette(shell.palette_handle);
        plat_invalidate(window, 1);
        return 0;
    case WM_PAINT:
        repaint(window);
        return 0;
    case WM_CLOSE:
        farewell();
        return 0;
    case WM_KEYDOWN:
        key_down(wparam);
        return 0;
    case WM_MOUSEMOVE:
        track_mouse(static_cast<int32_t>(plat_low_word(lparam)),
                    static_cast<int32_t>(plat_high_word(lparam)));
        return 0;
    case WM_LBUTTONDOWN: {
        int32_t on_title = shell.play_mode == MODE_TITLE;
        left_click(static_cast<int32_t>(plat_low_word(lparam)),
                   static_cast<int32_t>(plat_high_word(lparam)));
        return on_title ? plat_def_window_proc(window, message, wparam, lparam) : 0;
    }
    case WM_RBUTTONDOWN: {
        int32_t on_title = shell.play_mode == MODE_TITLE;
        right_click();
        return on_title ? plat_def_window_proc(window, message, wparam, lparam) : 0;
    }
    case MM_MCINOTIFY:
        if (shell.music_on) restart_music();
        return plat_def_window_proc(window, message, wparam, lparam);
    case WM_USER:
        lobby_message(wparam, lparam);
        return 0;
    default:
        return plat_def_window_proc(window, message, wparam, lparam);
    }
}

void clear_message_area() {
    attract.marquee_pos = -1;
    shell.idle_count = 0;
    px_set_color(0);
    px_fill_rect(40, 597, 24, 75);
    px_paste(40, 597, 24, 75, 40, 75);
}

void shut_down() {
    if (shell.shut_down_done) return;
    shell.shut_down_done = 1;
    shell.closing = 1;

    if (shell.init_step >= 12) close_sounds();
    lobby_closing_messages();
    save_bankroll();
    bankroll_report_unsaved(shell.game_window);

    px_buffer_unselect();
    // Allocation order: screen, machine, save, marquee, then the three reels.
    const int32_t buffers[7] = {assets.screen_buffer, assets.machine_buffer, assets.save_buffer,
                                assets.marquee_buffer, assets.reel_buffer[0],
                                assets.reel_buffer[1], assets.reel_buffer[2]};
    for (int32_t i = 0; i < assets.buffers_made && i < 7; i++) {
        if (buffers[i] >= 0) px_buffer_free(buffers[i]);
    }
    assets.buffers_made = 0;
    if (shell.init_step >= 2) px_restore_palette();

    if (assets.marfont_image) plat_mem_free(assets.marfont_image);
    if (assets.dotfont_image) plat_mem_free(assets.dotfont_image);
    assets.marfont_image = nullptr;
    assets.dotfont_image = nullptr;
    free_animations();
    free_sounds();

    if (shell.arrow_cursor) plat_destroy_cursor(shell.arrow_cursor);
    if (shell.hand_cursor) plat_destroy_cursor(shell.hand_cursor);
    if (shell.wait_cursor) plat_destroy_cursor(shell.wait_cursor);
    shell.arrow_cursor = shell.hand_cursor = shell.wait_cursor = 0;

    if (shell.palette_handle) plat_delete_palette(shell.palette_handle);
    shell.palette_handle = 0;
    PlatWindow window = shell.game_window ? shell.game_window : shell.creating_window;
    if (shell.window_dc) plat_release_dc(window, shell.window_dc);
    shell.window_dc = 0;

    plat_post_quit_message(0);
}

int32_t start_game(const char* command_line, int32_t show_command) {
    shell.idle_count = 0;
    shell.music_on = 1;
    shell.sound_on = 1;
    if (command_line && std::strstr(command_line, "/M")) shell.music_on = 0;
    if (command_line && std::strstr(command_line, "/S")) shell.sound_on = 0;
    shell.sound_options = SND_ASYNC | SND_MEMORY | SND_NOWAIT;
    plat_catch_close_requests();

    plat_register_class("MARZELGAME", CS_OWNDC | CS_HREDRAW | CS_VREDRAW, window_proc);
    int32_t x = (plat_system_metric(SM_CXSCREEN) - 640) / 2;
    int32_t y = (plat_system_metric(SM_CYSCREEN) - 480) / 2;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    shell.game_window = plat_create_window("MARZELGAME", "Vantorel", WS_POPUP, x, y, 640, 480);
    if (!shell.game_window) return -1;
    plat_show_window(shell.game_window, show_command);
    if (!shell.startup_failed) show_title();
    plat_update_window(shell.game_window);
    return 0;
}

int32_t run_main_loop() {
    PlatMessage message = {};
    for (;;) {
        // A termination signal, or a close that a payout or show took off the queue, is
        // handled before anything queued after it.
        if ((plat_close_requested() || shell.close_requested) && !shell.closing) {
            plat_clear_close_request();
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
    free_animations();
    free_sounds();
    if (assets.marfont_image) plat_mem_free(assets.marfont_image);
    if (assets.dotfont_image) plat_mem_free(assets.dotfont_image);
    if (assets.slots_library > 0) plat_file_close(static_cast<PlatFile>(assets.slots_library));
    if (assets.game_library > 0) plat_file_close(static_cast<PlatFile>(assets.game_library));
    shell = {};
    machine = {};
    accounts = {};
    assets = {};
    attract = {};
    sound = {};
    plat_clear_close_request();
    random_seed(1);
    bankroll_reset();
    px_gfx_reset();
    px_image_reset();
}
