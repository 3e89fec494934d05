// The names and numbers by which the game and the suite's lobby program find and tell each
// other things (the game's shell, the stand-in lobby in tools/lobby). Messages are WM_USER,
// told apart by their first parameter.
#pragma once

#include <cstdint>

// The game's one window, which the lobby (and a second copy of the game) looks for.
constexpr const char GAME_WINDOW_CLASS[] = "MARZELGAME";
constexpr const char GAME_WINDOW_TITLE[] = "Vantorel";
// The lobby's window.
constexpr const char LOBBY_WINDOW_CLASS[] = "ORVANIAL";
constexpr const char LOBBY_WINDOW_TITLE[] = "Marzel";

// LOBBY_START: game to lobby, running (lparam: the game window); lobby to game, come forward.
// LOBBY_QUIT: the player chose to quit.
// LOBBY_CLOSING: game to lobby, ending; lobby to game, its window handle in lparam.
enum LobbyCode : uint32_t { LOBBY_START = 88, LOBBY_QUIT = 77, LOBBY_CLOSING = 99 };
