// The program's entry point, its one window, the polling main loop, and the start-up and
// shutdown sequences.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct ShellState {
    PlatWindow game_window;      // stored when window creation returns
    PlatWindow lobby_window;     // the lobby's window; 0 when none was found
    PlatDC window_dc;            // the window's own context, kept for its life
    PlatPalette palette_handle;  // the palette object made by px_make_palette
    int32_t client_height;       // from the last WM_SIZE; the paint pastes to client_height - 1
    int32_t init_step;           // the last initialisation step begun (1 to 13; 0: none)
    int32_t closing;             // the farewell has begun: no further message is handled
    int32_t shut_down_done;      // shut_down has run
    int32_t close_requested;     // a close arrived while a payout or show drained the queue
    int32_t shared_data;         // 1: the data directory is an installed, shared one: it is
                                 // never written, the bankroll lives in the user's data directory
};
extern ShellState shell;

// The entry point: reads the switches, creates the window, shows the title and runs the main
// loop until the quit message; returns its exit code.
int32_t win_main(const char* command_line, int32_t show_command);
int32_t window_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam);
// The shutdown sequence; runs at most once.
void shut_down();
// win_main in two halves, so a test can act between them: start_game reads the switches,
// catches termination requests, creates the window and shows the title (returns 0, or -1 when
// the window could not be made); run_main_loop runs until the quit message and returns its code.
int32_t start_game(const char* command_line, int32_t show_command);
int32_t run_main_loop();
// Puts every piece of game and library state back as a fresh program has it, so that a test
// can run several sessions in one process.
void game_reset();
