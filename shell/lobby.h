// The link to the suite's lobby program: a few WM_USER messages.
#pragma once

#include <cstdint>

// Looks for the lobby window (class "ORVANIAL", title "Marzel") and posts it the start notice.
void lobby_announce();
// Sends the quit notice (77).
void lobby_quit_notice();
// Sends the settings (2 x music_on + sound_on) and then the closing notice (99).
void lobby_closing_messages();
// A WM_USER message from the lobby: 99 gives its window handle, 88 activates the game window.
void lobby_message(uint32_t wparam, int32_t lparam);
