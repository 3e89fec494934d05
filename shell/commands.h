// The game's commands, and the one table each of keys and of click areas that leads to them.
#pragma once

#include <cstdint>

#include "play/layout.h"

enum Command : int32_t {
    CMD_PLAY = 0,   // play input for the machine: play_key with the key's or button's code
    CMD_QUIT,       // the lobby's quit notice, then the close of the game window
    CMD_ABOUT,      // the about box
    CMD_BANKROLL,   // the bankroll box
    CMD_HELP,       // the help picture
    CMD_CAR,        // the car drives
    CMD_MUSIC,      // music on or off
    CMD_SOUND,      // sound effects on or off
};

// The command of a key-down's virtual-key code: the letter keys A, B, H, C, M, S, and Esc, Q
// and F12 for quit; every other key is play input.
Command key_command(uint32_t code);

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
    Command command;
    uint32_t play_code;      // for CMD_PLAY: the key code the button stands for
    const Rect* pressed;     // the button's pressed image in machine_buffer; null: no button
    int32_t click_sound;     // 1: the click sound plays
};
constexpr int32_t HOT_SPOT_COUNT = 11;
extern const HotSpot hot_spots[HOT_SPOT_COUNT];
// The index of the first area holding the point, or -1.
int32_t hot_spot_at(int32_t x, int32_t y);

// Carries a command out (in play; the title's rule is the caller's).
void run_command(Command command, uint32_t play_code);
