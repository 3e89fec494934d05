// The shell's process-wide state, shared by the window procedure, input and the lobby link.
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
