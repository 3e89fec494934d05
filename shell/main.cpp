// The game's entry point: the process runs in the directory that holds the data files.
#include <string>

#include "shell/window.h"

int main(int argc, char** argv) {
    // The switches are matched anywhere in the command line, as one string.
    std::string command_line;
    for (int i = 1; i < argc; i++) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    return win_main(command_line.c_str(), SW_SHOWNORMAL);
}
