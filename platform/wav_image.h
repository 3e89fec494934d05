// Checks a WAV file image held in memory before it is handed to a player.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when the size bytes at image are a complete RIFF "WAVE" image: a "fmt " chunk of at least
// 16 bytes with 1 to 8 channels, a nonzero rate and sample size, and a "data" chunk, all lying
// inside the image, whose 32-bit float samples (if that is the format) are all numbers. 0
// otherwise.
int32_t wav_image_valid(const void* image, size_t size);
// 1 when the image is valid and a player that converts it to output_rate in 32-bit
// arithmetic, as SDL_mixer does, stays inside that range: a very low rate (1 Hz) multiplies
// the size by up to output_rate, and the overflowed size gives a buffer too short for what is
// written into it. Rates below WAV_MIN_CONVERTED_RATE are refused too: resampling a few
// hundred bytes at 5 Hz makes tens of megabytes and holds the game for seconds, and no real
// sound is recorded that slowly (the lowest common rate is 8000 Hz).
constexpr uint32_t WAV_MIN_CONVERTED_RATE = 1000;
int32_t wav_image_converts_safely(const void* image, size_t size, uint32_t output_rate);
// A 64-bit fingerprint of the image's bytes (FNV-1a), by which a player knows a sound it has
// decoded before even when the bytes stand at the same address as another's did.
uint64_t wav_image_hash(const void* image, size_t size);
