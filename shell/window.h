// The program's entry point, its one window, the polling main loop, and the start-up and
// shutdown sequences.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "shell/state.h"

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
