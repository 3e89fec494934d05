// The game's commands, and the one table each of keys and of click areas that leads to them.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "play/layout.h"
#include "play/machine.h"

enum Command : int32_t {
    CMD_PLAY = 0,  // play input for the machine: play_request with the bet request
    CMD_QUIT,      // the lobby's quit notice, then the close of the game window
    CMD_ABOUT,     // the about box
    CMD_BANKROLL,  // the bankroll box
    CMD_HELP,      // the help picture
    CMD_CAR,       // the car drives
    CMD_MUSIC,     // music on or off
    CMD_SOUND,     // sound effects on or off
};

// What a key or a click asks for: a command, and for CMD_PLAY what goes into the machine.
struct GameAction {
    Command command;
    BetRequest request;  // REQUEST_NONE unless command is CMD_PLAY
};
// The action of a key-down's virtual-key code. Space, Up and 1 insert a coin, 2 bets two,
// 3, 0, Insert and R bet three, Enter spins; the letter keys A, B, H, C, M, S are the
// overlays, the car and the switches; Esc, Q and F12 quit. Every other key is play input
// with no request.
GameAction key_action(uint32_t code);

// The key each gamepad button stands for (0: none), by PadButton: what a button does is what
// its key does.
extern const uint32_t pad_button_keys[PAD_BUTTON_COUNT];

// What a command does on the title picture, where the machine is not yet set up.
enum TitleRule : int32_t {
    TITLE_ENTER_ONLY = 0,  // the input sets the machine up and does nothing more
    TITLE_ACT = 1,         // acts at once, the title staying up (quit, music, sound)
    TITLE_ENTER_THEN_ACT,  // sets the machine up, then acts (the overlays and the car)
};
TitleRule title_rule(Command command);

// A click area: searched in table order, first hit wins. The machine's buttons show their
// pressed image and play the coin-drop sound; every area from the spin button on also plays
// the click sound.
struct HotSpot {
    Rect area;
    GameAction action;
    const Rect* pressed;  // the button's pressed image in machine_buffer; null: no button
    int32_t click_sound;  // 1: the click sound plays
};
constexpr int32_t HOT_SPOT_COUNT = 11;
extern const HotSpot hot_spots[HOT_SPOT_COUNT];
// The index of the first area holding the point, or -1.
int32_t hot_spot_at(int32_t x, int32_t y);

// The quit command: the lobby's quit notice, then WM_CLOSE to the game window.
void quit_game();
// Carries a command out (in play; the title's rule is the caller's).
void run_command(GameAction action);
