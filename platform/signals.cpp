// Termination requests on POSIX systems: SIGTERM, SIGINT and SIGHUP set a flag instead of
// ending the program, so that the game can save and tell the lobby before it goes.
#include <csignal>

#include "platform/platform.h"

namespace {

// Written by the handler, read by the program's one thread.
volatile std::sig_atomic_t close_request = 0;

void on_close_request(int) { close_request = 1; }

}  // namespace

void plat_catch_close_requests() {
    struct sigaction action = {};
    action.sa_handler = on_close_request;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

int32_t plat_close_requested() { return close_request ? 1 : 0; }

void plat_clear_close_request() { close_request = 0; }
