#include "shell/commands.h"

#include "platform/platform.h"
#include "present/attract.h"
#include "present/overlay.h"
#include "present/reels.h"
#include "present/sound.h"
#include "shell/input.h"

namespace {

struct KeyCommand {
    uint32_t code;  // virtual-key code; letters are their upper-case ASCII codes
    Command command;
};
const KeyCommand key_commands[] = {
    {VK_ESCAPE, CMD_QUIT}, {'Q', CMD_QUIT},  {VK_F12, CMD_QUIT},  {'A', CMD_ABOUT},
    {'B', CMD_BANKROLL},   {'H', CMD_HELP},  {'C', CMD_CAR},      {'M', CMD_MUSIC},
    {'S', CMD_SOUND},
};

}  // namespace

// Searched in this order, first hit wins: the four machine buttons, the car, the menu items.
const HotSpot hot_spots[HOT_SPOT_COUNT] = {
    {ONE_COIN_BUTTON, CMD_PLAY, '1', &ONE_COIN_PRESSED, 0},
    {TWO_COINS_BUTTON, CMD_PLAY, '2', &TWO_COINS_PRESSED, 0},
    {THREE_COINS_BUTTON, CMD_PLAY, '3', &THREE_COINS_PRESSED, 0},
    {SPIN_BUTTON, CMD_PLAY, VK_RETURN, &SPIN_PRESSED, 1},
    {CAR_BUTTON, CMD_CAR, 0, nullptr, 1},
    {ABOUT_ITEM, CMD_ABOUT, 0, nullptr, 1},
    {MUSIC_ITEM, CMD_MUSIC, 0, nullptr, 1},
    {SOUND_ITEM, CMD_SOUND, 0, nullptr, 1},
    {BANKROLL_ITEM, CMD_BANKROLL, 0, nullptr, 1},
    {HELP_ITEM, CMD_HELP, 0, nullptr, 1},
    {QUIT_ITEM, CMD_QUIT, 0, nullptr, 1},
};

Command key_command(uint32_t code) {
    for (const KeyCommand& k : key_commands) {
        if (k.code == code) return k.command;
    }
    return CMD_PLAY;
}

TitleRule title_rule(Command command) {
    switch (command) {
    case CMD_QUIT:
    case CMD_MUSIC:
    case CMD_SOUND:
        return TITLE_ACT;
    case CMD_ABOUT:
    case CMD_BANKROLL:
    case CMD_HELP:
    case CMD_CAR:
        return TITLE_ENTER_THEN_ACT;
    default:
        return TITLE_ENTER_ONLY;
    }
}

int32_t hot_spot_at(int32_t x, int32_t y) {
    for (int32_t i = 0; i < HOT_SPOT_COUNT; i++) {
        if (hot_spots[i].area.contains(x, y)) return i;
    }
    return -1;
}

void run_command(Command command, uint32_t play_code) {
    switch (command) {
    case CMD_QUIT: quit_game(); return;
    case CMD_ABOUT: show_about(); return;
    case CMD_BANKROLL: show_bankroll(); return;
    case CMD_HELP: show_help(); return;
    case CMD_CAR: show_car(); return;
    case CMD_MUSIC: toggle_music(); return;
    case CMD_SOUND: toggle_sound(); return;
    case CMD_PLAY: play_key(play_code); return;
    }
}
