// Pieces of the Windows platform code that the Win32 backend and the Windows file code share.
// Only standard types here: this header is included beside <windows.h> and beside platform.h.
#pragma once

// The event that a termination request (Ctrl+C, console close, logoff, shutdown) sets, so that
// a wait can end at once instead of polling plat_close_requested. A HANDLE, or null before
// plat_catch_close_requests.
void* win32_close_event();
// Notes a termination request that arrived as a window message (WM_ENDSESSION).
void win32_note_close_request();

// The gamepads' reader: the buttons (XInput's wButtons) that the controller of user slot 0 to
// 3 holds, or -1 when none is connected there. The backend reads XInput's XInputGetState; a
// test may put a reader of its own in its place (null: XInput again).
typedef int (*Win32PadReader)(int user);
void win32_set_pad_reader(Win32PadReader reader);
