// The game's entry point: finds the directory that holds the data files and runs there.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "present/bankroll.h"
#include "shell/window.h"

namespace {

const char* const usage_text =
    "Usage: vantorel [/M] [/S]\n"
    "       vantorel --help | --version\n"
    "\n"
    "A three-reel, one-line slot machine in 256 colours.\n"
    "\n"
    "  /M         start with the music off\n"
    "  /S         start with the sound effects off\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Keys: Space, Up or 1 insert a coin (the third spins); 2 and 3 bet and spin; Enter\n"
    "spins; A, B, H about box, bankroll, help; C drives the car; M, S music and sound\n"
    "on and off; Esc, Q or F12 quit; Alt+Enter fullscreen.\n";

// The data directories relative to the executable's own folder, in the order they are tried:
// an installed game (bin/ beside share/games/vantorel/), the build tree (shell/ beside data/),
// then the program's own folder (an unpacked zip or an installed Windows game). shared marks
// installed data, which the game never writes.
struct DataPlace {
    const char* relative;
    int32_t shared;
};
const DataPlace data_places[] = {
    {"/../share/games/vantorel", 1},
    {"/../data", 0},
    {"", 0},
};

bool holds_data(const std::string& dir) { return plat_path_exists((dir + "/slots.gxi").c_str()); }

// Stays in a current directory that holds the data (a developer's or a modder's set);
// otherwise changes to the first data directory found beside the executable. With none, the
// game stays where it is and reports the missing files at start-up.
void enter_data_directory() {
    char exe_dir[4096];
    bool known = plat_program_dir(exe_dir, sizeof exe_dir) != 0;
    if (holds_data(".")) {
        // The installed data directory itself stays shared when it is the current one.
        for (const DataPlace& place : data_places) {
            if (known && place.shared &&
                plat_same_file(".", (std::string(exe_dir) + place.relative).c_str()))
                shell.shared_data = 1;
        }
        return;
    }
    if (!known) return;
    for (const DataPlace& place : data_places) {
        std::string dir = std::string(exe_dir) + place.relative;
        if (!holds_data(dir) || !plat_change_dir(dir.c_str())) continue;
        shell.shared_data = place.shared;
        return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("vantorel " VANTOREL_VERSION);
            return 0;
        }
    }
    enter_data_directory();
    // One game per bankroll: a second one brings the running game to the front and ends.
    if (!bankroll_claim(shell.shared_data)) {
        PlatWindow running = plat_find_window("MARZELGAME", "Vantorel");
        if (running != 0) plat_send_message(running, WM_USER, 88, 0);
        std::fprintf(stderr, "vantorel: a game is already running on the bankroll %s\n",
                     bankroll_path());
        return 0;
    }
    // The switches are matched anywhere in the command line, as one string.
    std::string command_line;
    for (int i = 1; i < argc; i++) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    return win_main(command_line.c_str(), SW_SHOWNORMAL);
}
