// The game's entry point: finds the directory that holds the data files and runs there.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/view_settings.h"
#include "present/bankroll.h"
#include "shell/lobby_link.h"
#include "shell/window.h"

namespace {

const char* const usage_text =
    "Usage: vantorel [--scale N|auto] [/M] [/S]\n"
    "       vantorel -h | --help | --version\n"
    "\n"
    "A three-reel, one-line slot machine in 256 colours.\n"
    "\n"
    "  /M              start with the music off\n"
    "  /S              start with the sound effects off\n"
    "  --scale N       show the window N times as large (a whole number, 1 to 16)\n"
    "  --scale auto    show it as large as fits the screen, by a whole factor\n"
    "  -h, --help      print this text and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Keys: Space, Up or 1 insert a coin (the third spins); 2 and 3 bet and spin; Enter\n"
    "spins; A, B, H about box, bankroll, help; C drives the car; M, S music and sound\n"
    "on and off; Esc, Q or F12 quit; Alt+Enter fullscreen; Ctrl+Plus, Ctrl+Minus a\n"
    "larger or smaller window, Ctrl+0 its own size (kept in settings.ini).\n"
    "\n"
    "Gamepad: A spins, X inserts a coin, the shoulders bet two and three, Y help,\n"
    "B bankroll, Start leaves the title, Back quits.\n";

// A usage error: the reason and the usage on stderr, exit status 2, before any window.
int usage_error(const std::string& reason) {
    std::fprintf(stderr, "vantorel: %s\n\n", reason.c_str());
    std::fputs(usage_text, stderr);
    return 2;
}

// "auto" is 0; otherwise a whole factor from 1 to 16. False for anything else.
bool parse_scale(const char* text, int32_t* scale) {
    if (std::strcmp(text, "auto") == 0) {
        *scale = 0;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 16) return false;
    *scale = static_cast<int32_t>(value);
    return true;
}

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

// The largest factor up to scale at which the window fits the screen (at least 1).
int32_t fitting_scale(int32_t scale) {
    int32_t width = plat_system_metric(SM_CXSCREEN), height = plat_system_metric(SM_CYSCREEN);
    while (scale > 1 && (640 * scale > width || 480 * scale > height)) scale--;
    return scale < 1 ? 1 : scale;
}

// The view the window opens in: the command line's scale, else the one the player left it at,
// else the display's own scale factor; the fullscreen view as the player left it.
void choose_view(int32_t scale_option) {
    ViewSettings kept = view_settings_load();
    int32_t scale = scale_option;
    if (scale < 0) scale = fitting_scale(kept.scale > 0 ? kept.scale : plat_display_scale());
    plat_set_window_scale(scale);
    plat_set_fullscreen(kept.fullscreen);
}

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
        if (plat_in_programs_folder(".")) shell.shared_data = 1;
        return;
    }
    if (!known) return;
    for (const DataPlace& place : data_places) {
        std::string dir = std::string(exe_dir) + place.relative;
        if (!holds_data(dir) || !plat_change_dir(dir.c_str())) continue;
        shell.shared_data = place.shared;
        break;
    }
    // A game installed into the system's programs folders (a Windows installer's) is shared
    // like an installed tree: its bankroll goes to the user's data directory.
    if (plat_in_programs_folder(".")) shell.shared_data = 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Options start with "-"; every other word goes to the game, whose switches "/M" and "/S"
    // are matched anywhere in what it is given. "--" ends the options.
    int32_t scale = -1;  // not given
    std::string command_line;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (options && arg[0] == '-') {
            if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
                std::fputs(usage_text, stdout);
                return 0;
            }
            if (std::strcmp(arg, "--version") == 0) {
                std::puts("vantorel " VANTOREL_VERSION);
                return 0;
            }
            if (std::strcmp(arg, "--") == 0) {
                options = false;
                continue;
            }
            const char* value = nullptr;
            if (std::strcmp(arg, "--scale") == 0) {
                if (i + 1 >= argc)
                    return usage_error("--scale needs a value (a whole number or auto)");
                value = argv[++i];
            } else if (std::strncmp(arg, "--scale=", 8) == 0) {
                value = arg + 8;
            } else {
                return usage_error(std::string("unknown option ") + arg);
            }
            if (!parse_scale(value, &scale))
                return usage_error(std::string("bad --scale value ") + value +
                                   " (1 to 16, or auto)");
            continue;
        }
        if (!command_line.empty()) command_line += ' ';
        command_line += arg;
    }
    enter_data_directory();
    // One game per bankroll: a second one brings the running game to the front and ends.
    if (!bankroll_claim(shell.shared_data)) {
        PlatWindow running = plat_find_window(GAME_WINDOW_CLASS, GAME_WINDOW_TITLE);
        if (running != 0) plat_send_message(running, WM_USER, 88, 0);
        std::fprintf(stderr, "vantorel: a game is already running on the bankroll %s\n",
                     bankroll_path());
        return 0;
    }
    choose_view(scale);
    return win_main(command_line.c_str(), SW_SHOWNORMAL);
}
