// A stand-in for the suite's lobby program. It publishes the lobby window, prints every
// WM_USER message it receives as "recv WPARAM LPARAM", and sends the game 99 (with its own
// handle) or 88 when told to.
//
//   vantorel-lobby [--hang] [--send99] [--send88] [--exit-on-close]
//     --hang           receive and print, but never acknowledge a sent message
//     --send99/--send88  send that to the game as soon as its start notice (88) arrives
//     --exit-on-close  exit after the game's closing notice (99)
//   Lines on stdin: "send99", "send88", "quit".
//
// It prints "ready HANDLE" once the window is published, and "sent N ok" or "sent N failed"
// after each send. The game's handle comes from its start notice, or is looked up by class
// "MARZELGAME" and title "Vantorel".
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/endpoint.h"
#include "shell/lobby_link.h"

namespace {

struct Lobby {
    PlatWindow window;  // the lobby's own handle
    PlatWindow game;    // the game's window, 0 until known
    int32_t hang;       // never acknowledge
    int32_t send99_on_start, send88_on_start;
    int32_t exit_on_close;
    int32_t done;    // leave the loop
    char line[256];  // a stdin line being collected
    size_t line_length;
    int stdin_open;  // stdin has not reached its end
};
Lobby lobby = {};

volatile sig_atomic_t stop_requested = 0;

void on_signal(int) { stop_requested = 1; }

void send_game(uint32_t wparam) {
    if (lobby.game == 0) lobby.game = endpoint_find(GAME_WINDOW_CLASS, GAME_WINDOW_TITLE);
    int32_t lparam = wparam == LOBBY_CLOSING ? static_cast<int32_t>(lobby.window) : 0;
    int32_t result = 0;
    int32_t ok = lobby.game != 0 && endpoint_send(lobby.game, WM_USER, wparam, lparam,
                                                  ENDPOINT_SEND_TIMEOUT_MS, &result);
    printf("sent %u %s\n", wparam, ok ? "ok" : "failed");
    fflush(stdout);
}

int32_t on_message(PlatWindow /*window*/, uint32_t message, uint32_t wparam, int32_t lparam,
                   int32_t /*sent*/) {
    if (message != WM_USER) return 0;
    printf("recv %u %d\n", wparam, lparam);
    fflush(stdout);
    if (wparam == LOBBY_START && lparam != 0) {
        lobby.game = static_cast<PlatWindow>(lparam);
        if (lobby.send99_on_start) send_game(LOBBY_CLOSING);
        if (lobby.send88_on_start) send_game(LOBBY_START);
    }
    if (wparam == LOBBY_CLOSING && lobby.exit_on_close) lobby.done = 1;
    return 0;
}

void command(const char* text) {
    if (strcmp(text, "send99") == 0)
        send_game(LOBBY_CLOSING);
    else if (strcmp(text, "send88") == 0)
        send_game(LOBBY_START);
    else if (strcmp(text, "quit") == 0)
        lobby.done = 1;
}

void read_stdin() {
    char bytes[256];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof(bytes));
    if (n <= 0) {
        lobby.stdin_open = 0;
        return;
    }
    for (ssize_t i = 0; i < n; i++) {
        char c = bytes[i];
        if (c == '\n' || c == '\r') {
            lobby.line[lobby.line_length] = '\0';
            if (lobby.line_length > 0) command(lobby.line);
            lobby.line_length = 0;
        } else if (lobby.line_length + 1 < sizeof(lobby.line)) {
            lobby.line[lobby.line_length++] = c;
        }
    }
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
        else {
            fprintf(stderr, "usage: %s [--hang] [--send99] [--send88] [--exit-on-close]\n",
                    argv[0]);
            return 2;
        }
    }
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    signal(SIGHUP, on_signal);
    lobby.window = endpoint_process_handle(0);
    if (!endpoint_publish(lobby.window, LOBBY_WINDOW_CLASS, LOBBY_WINDOW_TITLE)) {
        fprintf(stderr, "vantorel-lobby: cannot publish the lobby window\n");
        return 1;
    }
    printf("ready %u\n", lobby.window);
    fflush(stdout);
    lobby.stdin_open = 1;
    while (!lobby.done && !stop_requested) {
        int32_t ready = endpoint_wait(100, lobby.stdin_open ? STDIN_FILENO : -1);
        if (ready & 1) endpoint_receive(on_message, lobby.hang ? 0 : 1);
        if (ready & 2) read_stdin();
    }
    endpoint_withdraw(lobby.window);
    return 0;
}
