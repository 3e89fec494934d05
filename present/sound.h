// Sound effects from memory and the looping MIDI music.
#pragma once

#include <cstdint>
#include <cstddef>

struct SoundImage {
    uint8_t* data;  // a whole WAV file, read from slots.gxi
    size_t size;
};

struct SoundState {
    SoundImage click1_sound, click2_sound;
    SoundImage coins1_sound, coins2_sound, coins3_sound, coins4_sound, coins5_sound;
    SoundImage insert_sound;
    uint32_t music_device;  // the open sequencer device (0: none could be opened)
    int32_t loaded;         // every effect was loaded
};
extern SoundState sound;

void load_sounds(uint32_t window);
void play_sound(const SoundImage& image);
void play_coin_sound();
void toggle_music();
void toggle_sound();
void restart_music();
void switch_music(const char* file_name);
void close_sounds();
// Frees the eight sound images (shutdown, after the fonts and animations).
void free_sounds();
