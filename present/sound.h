// Sound effects from memory and the looping MIDI music.
#pragma once

#include <cstddef>
#include <cstdint>

struct SoundImage {
    uint8_t* data;  // a whole WAV file, read from slots.gxi
    size_t size;
};

struct SoundState {
    SoundImage click1_sound, click2_sound;
    SoundImage coins1_sound, coins2_sound, coins3_sound, coins4_sound, coins5_sound;
    SoundImage insert_sound;
    uint32_t music_device;   // the open sequencer device (0: none could be opened)
    uint32_t notify_window;  // the window that receives the music's MM_MCINOTIFY notices
};
extern SoundState sound;

// The two settings: effects on ("/S" clears it) and music on ("/M" clears it). This module owns
// them; the toggles below flip them.
int32_t sound_on();
int32_t music_on();
// Start-up: the settings the command line gives.
void set_sound_switches(int32_t music, int32_t effects);

// Loads the eight effects from slots.gxi and opens "chachafm.mid", playing it when music_on.
// A missing member or a failed allocation shows the start-up failure and loads nothing more;
// a missing music file only leaves the game without music.
void load_sounds(uint32_t window);
// Plays an effect asynchronously from memory, never waiting for a busy device (callers check
// sound_on); an image that was never loaded plays nothing.
void play_sound(const SoundImage& image);
// One of the five coin sounds at random, or (one draw in six) none; nothing when sound is off.
void play_coin_sound();
// Flips music_on: stops the piece, or resumes it where it stopped (overlay.h's toggle_music
// shows the switch).
void switch_music_on_off();
// Flips sound_on.
void switch_sound_on_off();
// The answer to every MM_MCINOTIFY: when music_on, plays the open piece from its start.
void restart_music();
// Stops and closes the open piece and opens another, without starting it.
void switch_music(const char* file_name);
// Shutdown: stops the effect and the music and closes the device; no notice is answered after.
void close_sounds();
// Frees the eight sound images (shutdown, after the fonts and animations).
void free_sounds();
// Frees the images and forgets the device and the settings, as a fresh program has them.
void sound_reset();
