#include "shell/commands.h"

#include "platform/platform.h"
#include "present/attract.h"
#include "present/overlay.h"
#include "present/reels.h"
#include "present/sound.h"
#include "shell/lobby.h"
#include "shell/state.h"

namespace {

struct KeyBinding {
    uint32_t code;  // virtual-key code; letters and digits are their upper-case ASCII codes
    GameAction action;
};
// Every key the game knows. Any other key is play input without a request, which only blanks
// the message window (or leaves the title).
const KeyBinding key_bindings[] = {
    {VK_SPACE, {CMD_PLAY, REQUEST_ONE_COIN}},
    {VK_UP, {CMD_PLAY, REQUEST_ONE_COIN}},
    {'1', {CMD_PLAY, REQUEST_ONE_COIN}},
    {'2', {CMD_PLAY, REQUEST_TWO_COINS}},
    {'3', {CMD_PLAY, REQUEST_THREE_COINS}},
    {'0', {CMD_PLAY, REQUEST_THREE_COINS}},
    {VK_INSERT, {CMD_PLAY, REQUEST_THREE_COINS}},
    {'R', {CMD_PLAY, REQUEST_THREE_COINS}},
    {VK_RETURN, {CMD_PLAY, REQUEST_SPIN}},
    {VK_ESCAPE, {CMD_QUIT, REQUEST_NONE}},
    {'Q', {CMD_QUIT, REQUEST_NONE}},
    {VK_F12, {CMD_QUIT, REQUEST_NONE}},
    {'A', {CMD_ABOUT, REQUEST_NONE}},
    {'B', {CMD_BANKROLL, REQUEST_NONE}},
    {'H', {CMD_HELP, REQUEST_NONE}},
    {'C', {CMD_CAR, REQUEST_NONE}},
    {'M', {CMD_MUSIC, REQUEST_NONE}},
    {'S', {CMD_SOUND, REQUEST_NONE}},
};

}  // namespace

// A gamepad plays with the keys above, so nothing new reaches the game: A spins (Enter), X
// inserts a coin (Space), Y shows the help (H), B the bankroll box (B), the shoulder buttons
// bet two and three coins (2, 3), Back quits as Esc does. Start has its own key, which is no
// command: like any such key it leaves the title (and in play only blanks the message window).
// The d-pad stands for no key: it moves nothing.
const uint32_t pad_button_keys[PAD_BUTTON_COUNT] = {
    VK_RETURN,        // PAD_A
    'B',              // PAD_B
    VK_SPACE,         // PAD_X
    'H',              // PAD_Y
    VK_ESCAPE,        // PAD_BACK
    VK_GAMEPAD_MENU,  // PAD_START
    '2',              // PAD_LEFT_SHOULDER
    '3',              // PAD_RIGHT_SHOULDER
    0,
    0,
    0,
    0,  // the d-pad
};

// Searched in this order, first hit wins: the four machine buttons, the car, the menu items.
const HotSpot hot_spots[HOT_SPOT_COUNT] = {
    {ONE_COIN_BUTTON, {CMD_PLAY, REQUEST_ONE_COIN}, &ONE_COIN_PRESSED, 0},
    {TWO_COINS_BUTTON, {CMD_PLAY, REQUEST_TWO_COINS}, &TWO_COINS_PRESSED, 0},
    {THREE_COINS_BUTTON, {CMD_PLAY, REQUEST_THREE_COINS}, &THREE_COINS_PRESSED, 0},
    {SPIN_BUTTON, {CMD_PLAY, REQUEST_SPIN}, &SPIN_PRESSED, 1},
    {CAR_BUTTON, {CMD_CAR, REQUEST_NONE}, nullptr, 1},
    {ABOUT_ITEM, {CMD_ABOUT, REQUEST_NONE}, nullptr, 1},
    {MUSIC_ITEM, {CMD_MUSIC, REQUEST_NONE}, nullptr, 1},
    {SOUND_ITEM, {CMD_SOUND, REQUEST_NONE}, nullptr, 1},
    {BANKROLL_ITEM, {CMD_BANKROLL, REQUEST_NONE}, nullptr, 1},
    {HELP_ITEM, {CMD_HELP, REQUEST_NONE}, nullptr, 1},
    {QUIT_ITEM, {CMD_QUIT, REQUEST_NONE}, nullptr, 1},
};

GameAction key_action(uint32_t code) {
    for (const KeyBinding& k : key_bindings) {
        if (k.code == code) return k.action;
    }
    return {CMD_PLAY, REQUEST_NONE};
}

TitleRule title_rule(Command command) {
    switch (command) {
    case CMD_QUIT:
    case CMD_MUSIC:
    case CMD_SOUND: return TITLE_ACT;
    case CMD_ABOUT:
    case CMD_BANKROLL:
    case CMD_HELP:
    case CMD_CAR: return TITLE_ENTER_THEN_ACT;
    default: return TITLE_ENTER_ONLY;
    }
}

int32_t hot_spot_at(int32_t x, int32_t y) {
    for (int32_t i = 0; i < HOT_SPOT_COUNT; i++) {
        if (hot_spots[i].area.contains(x, y)) return i;
    }
    return -1;
}

void quit_game() {
    lobby_quit_notice();
    plat_post_message(shell.game_window, WM_CLOSE, 0, 0);
}

void run_command(GameAction action) {
    switch (action.command) {
    case CMD_QUIT: quit_game(); return;
    case CMD_ABOUT: show_about(); return;
    case CMD_BANKROLL: show_bankroll(); return;
    case CMD_HELP: show_help(); return;
    case CMD_CAR: show_car(); return;
    case CMD_MUSIC: toggle_music(); return;
    case CMD_SOUND: toggle_sound(); return;
    case CMD_PLAY: play_request(action.request); return;
    }
}
