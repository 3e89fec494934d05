// The MIDI sequencer's devices over a player that holds one piece at a time, shared by the
// backends whose player is like that (SDL_mixer's music, the page's synthesiser): device ids,
// which device the player holds, playing, paused or stopped, and exactly one MM_MCINOTIFY per
// play with a notice. It defines plat_mci_open, plat_mci_play, plat_mci_stop and
// plat_mci_close; the backend supplies the player hooks below.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The backend's player reports that the piece of the device it holds played to its end.
void sequencer_piece_ended(uint32_t device);
// Forgets every device (a backend reset; no hooks run).
void sequencer_reset();

// Hooks, defined by the backend.
//
// A device is being opened on a file: check and keep what the player needs for it. 0, or the
// MCIERR_ code the open fails with.
uint32_t player_open(uint32_t device, const char* element);
// Starts the device's piece from from_ms, in place of whatever the player held: 0, or an
// MCIERR_ code (nothing plays then).
uint32_t player_start(uint32_t device, uint32_t from_ms);
// Pauses the piece the player holds, keeping its position; resumes it.
void player_pause();
void player_resume();
// Drops the piece the player holds (it was the closing device's).
void player_halt();
// The device is closed: release what player_open kept.
void player_close(uint32_t device);
