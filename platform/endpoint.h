// Windows published to the other processes of this user, and the messages between them.
//
// Each published window is a Unix-domain datagram socket "h-HANDLE" in the runtime directory,
// and a symbolic link "n-CLASS.TITLE" to it, so that it is found by handle and by class and
// title. The runtime directory is $XDG_RUNTIME_DIR/vantorel when XDG_RUNTIME_DIR is set, else
// $TMPDIR/vantorel-UID ($TMPDIR defaults to /tmp). It must be a directory of this user's, mode
// 0700, not a symbolic link; when the one in the temporary directory is not (another user made
// it first, or it has the wrong mode or is a link), $XDG_CACHE_HOME/vantorel-run-HOST (by
// default under ~/.cache) takes its place, so that every program of this user still agrees on
// one directory. With no usable directory nothing is published and nothing is found; either
// case is said once on stderr.
//
// A post is one datagram; a send is a datagram and an acknowledgement that carries the
// receiver's result. Only datagrams whose sender's credentials name this user, for the
// receiving window, with a message number of the WM_USER range are taken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// How long a send waits for the receiver's acknowledgement.
constexpr int32_t ENDPOINT_SEND_TIMEOUT_MS = 250;

// One datagram: 28 bytes, "VTM1" then six 32-bit little-endian fields in this order.
constexpr int32_t ENDPOINT_DATAGRAM_SIZE = 28;
enum : uint32_t { ENDPOINT_POST = 1, ENDPOINT_SEND = 2, ENDPOINT_ACK = 3 };
struct EndpointDatagram {
    uint32_t kind;    // ENDPOINT_POST, ENDPOINT_SEND or ENDPOINT_ACK
    uint32_t window;  // the window it is addressed to
    uint32_t message, wparam;
    int32_t lparam;     // the receiver's result, in an acknowledgement
    uint32_t sequence;  // numbers a send, and its acknowledgement carries it back
};
// Decodes received bytes: 1 when they are exactly one datagram of this format, 0 otherwise.
int32_t endpoint_decode(const uint8_t* bytes, size_t length, EndpointDatagram* out);
// 1 when a decoded datagram is a message the window takes: a post or a send addressed to it,
// with a message number from WM_USER to 0x7FFF.
int32_t endpoint_accepts(const EndpointDatagram& datagram, PlatWindow window);
// The runtime directory chosen as above (checked again at each call), or null when there is
// none.
const char* endpoint_runtime_dir();

// A handle that names this process's window `slot` (0 to 1023) to other processes.
PlatWindow endpoint_process_handle(uint32_t slot);
// Publishes a window of this process under its handle and, when they fit in a file name,
// its class and title (a newer window of the same class and title replaces an older one).
// Returns 1, or 0 when the runtime directory or the socket cannot be made.
int32_t endpoint_publish(PlatWindow window, const char* class_name, const char* title);
// Removes the window's socket and its name (if the name still points at it).
void endpoint_withdraw(PlatWindow window);
// The handle of the live window published under class and title; 0 when there is none. A
// name left by a process that died is removed.
PlatWindow endpoint_find(const char* class_name, const char* title);
// Posts a message: 1 when the datagram reached the receiver's socket, 0 when the window is
// gone or its queue is full (never waits).
int32_t endpoint_post(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam);
// Sends a message and waits up to timeout_ms for the acknowledgement: 1 with *result set, or
// 0 when the window is gone or did not answer in time.
int32_t endpoint_send(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam,
                      int32_t timeout_ms, int32_t* result);

// Receives a message for one of this process's windows; its result goes back to a sender.
typedef int32_t (*EndpointHandler)(PlatWindow window, uint32_t message, uint32_t wparam,
                                   int32_t lparam, int32_t sent);
// Takes what has arrived at this process's endpoints without waiting, hands each valid
// message to the handler and, when acknowledge is 1, acknowledges sent ones (0 plays a hung
// receiver). Returns the number handled.
int32_t endpoint_receive(EndpointHandler handler, int32_t acknowledge);
// Waits up to timeout_ms for a datagram at an endpoint or for input on extra_fd (-1: none).
// Returns bit 0 set for an endpoint, bit 1 for extra_fd; 0 on timeout.
int32_t endpoint_wait(int32_t timeout_ms, int extra_fd);
// 1 when this process has published at least one window.
int32_t endpoint_any();
