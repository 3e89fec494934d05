// The stand-in lobby on Windows: a real top-level window of class "ORVANIAL" titled "Marzel"
// that the game finds with FindWindow. It prints every WM_USER message it receives as
// "recv WPARAM LPARAM" and sends the game 99 (with its own window handle) or 88 when told to.
//
//   vantorel-lobby [--hang] [--send99] [--send88] [--exit-on-close] [--timeout SECONDS]
//     --hang           print the first message, then stop handling messages (a hung lobby)
//     --send99/--send88  send that to the game as soon as its start notice (88) arrives
//     --exit-on-close  exit after the game's closing notice (99)
//     --timeout        exit after that many seconds whatever happens
//   Lines on stdin: "send99", "send88", "quit".
//
// It prints "ready HANDLE" once the window exists, and "sent N ok" or "sent N failed" after
// each send. The game's handle comes from its start notice, or is looked up by class
// "MARZELGAME" and title "Vantorel".
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/lobby_link.h"

namespace {

constexpr UINT COMMAND = WM_APP + 1;  // wparam: 99 or 88 to send, 0 to quit
constexpr UINT SEND_TIMEOUT_MS = 1000;

struct Lobby {
    HWND window;
    HWND game;
    int hang;
    int send99_on_start, send88_on_start;
    int exit_on_close;
    DWORD timeout_ms;  // 0: none
};
Lobby lobby = {};

uint32_t handle_value(HWND hwnd) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
}

void send_game(WPARAM wparam) {
    if (lobby.game == nullptr) lobby.game = FindWindowA(GAME_WINDOW_CLASS, GAME_WINDOW_TITLE);
    LPARAM lparam = wparam == LOBBY_CLOSING
                        ? static_cast<LPARAM>(static_cast<int32_t>(handle_value(lobby.window)))
                        : 0;
    DWORD_PTR result = 0;
    bool ok = lobby.game != nullptr &&
              SendMessageTimeoutA(lobby.game, WM_USER, wparam, lparam, SMTO_ABORTIFHUNG,
                                  SEND_TIMEOUT_MS, &result) != 0;
    printf("sent %u %s\n", static_cast<unsigned>(wparam), ok ? "ok" : "failed");
    fflush(stdout);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_USER) {
        printf("recv %u %d\n", static_cast<unsigned>(wparam), static_cast<int32_t>(lparam));
        fflush(stdout);
        if (lobby.hang) {
            // Hung: the thread never comes back to its messages.
            for (;;) Sleep(1000);
        }
        if (wparam == LOBBY_START && lparam != 0) {
            lobby.game =
                reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(lparam)));
            // Sent after the start notice has been handled, not from inside it.
            if (lobby.send99_on_start) PostMessageA(hwnd, COMMAND, LOBBY_CLOSING, 0);
            if (lobby.send88_on_start) PostMessageA(hwnd, COMMAND, LOBBY_START, 0);
        }
        if (wparam == LOBBY_CLOSING && lobby.exit_on_close) PostQuitMessage(0);
        return 0;
    }
    if (message == COMMAND) {
        if (wparam == 0) {
            PostQuitMessage(0);
        } else {
            send_game(wparam);
        }
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Commands from stdin, read on a thread of their own and posted to the window.
DWORD WINAPI read_commands(LPVOID) {
    char line[256];
    while (fgets(line, sizeof line, stdin) != nullptr) {
        line[strcspn(line, "\r\n")] = '\0';
        if (strcmp(line, "send99") == 0)
            PostMessageA(lobby.window, COMMAND, LOBBY_CLOSING, 0);
        else if (strcmp(line, "send88") == 0)
            PostMessageA(lobby.window, COMMAND, LOBBY_START, 0);
        else if (strcmp(line, "quit") == 0)
            PostMessageA(lobby.window, COMMAND, 0, 0);
    }
    return 0;
}

// --timeout: a hung lobby, or a test whose game never came, still ends.
DWORD WINAPI watchdog(LPVOID) {
    Sleep(lobby.timeout_ms);
    fflush(stdout);
    ExitProcess(3);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--hang") == 0)
            lobby.hang = 1;
        else if (strcmp(argv[i], "--send99") == 0)
            lobby.send99_on_start = 1;
        else if (strcmp(argv[i], "--send88") == 0)
            lobby.send88_on_start = 1;
        else if (strcmp(argv[i], "--exit-on-close") == 0)
            lobby.exit_on_close = 1;
        else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            lobby.timeout_ms = static_cast<DWORD>(strtoul(argv[++i], nullptr, 10) * 1000u);
        } else {
            fprintf(stderr,
                    "usage: %s [--hang] [--send99] [--send88] [--exit-on-close] [--timeout S]\n",
                    argv[0]);
            return 2;
        }
    }
    // Lines end in LF alone, as the Linux lobby's do, for the scripts that read them.
    _setmode(_fileno(stdout), _O_BINARY);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA c = {};
    c.lpfnWndProc = window_proc;
    c.hInstance = instance;
    c.lpszClassName = LOBBY_WINDOW_CLASS;
    if (!RegisterClassA(&c)) {
        fprintf(stderr, "vantorel-lobby: cannot register the window class\n");
        return 1;
    }
    // Never shown: the game finds top-level windows whether or not they are visible.
    lobby.window = CreateWindowExA(0, LOBBY_WINDOW_CLASS, LOBBY_WINDOW_TITLE, WS_POPUP, 0, 0, 1, 1,
                                   nullptr, nullptr, instance, nullptr);
    if (lobby.window == nullptr) {
        fprintf(stderr, "vantorel-lobby: cannot create the lobby window\n");
        return 1;
    }
    if (lobby.timeout_ms > 0) CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr);
    CreateThread(nullptr, 0, read_commands, nullptr, 0, nullptr);
    printf("ready %u\n", handle_value(lobby.window));
    fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}
