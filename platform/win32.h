// Pieces of the Windows platform code that the Win32 backend and the Windows file code share.
// Only standard types here: this header is included beside <windows.h> and beside platform.h.
#pragma once

// The event that a termination request (Ctrl+C, console close, logoff, shutdown) sets, so that
// a wait can end at once instead of polling plat_close_requested. A HANDLE, or null before
// plat_catch_close_requests.
void* win32_close_event();
// Notes a termination request that arrived as a window message (WM_ENDSESSION).
void win32_note_close_request();
