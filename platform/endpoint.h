// Windows published to the other processes of this user, and the messages between them.
//
// Each published window is a Unix-domain datagram socket "h-HANDLE" in the runtime directory
// ($XDG_RUNTIME_DIR/vantorel, else /tmp/vantorel-UID; mode 0700, owned by the user), and a
// symbolic link "n-CLASS.TITLE" to it, so that it is found by handle and by class and title.
// A post is one datagram; a send is a datagram and an acknowledgement that carries the
// receiver's result. Only datagrams from this user, for the receiving window, with a message
// number of the WM_USER range are taken.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// How long a send waits for the receiver's acknowledgement.
constexpr int32_t ENDPOINT_SEND_TIMEOUT_MS = 250;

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
