// Checks a WAV file image held in memory before it is handed to a player.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when the size bytes at image are a complete RIFF "WAVE" image: a "fmt " chunk of at least
// 16 bytes with 1 to 8 channels, a nonzero rate and sample size, and a "data" chunk, all lying
// inside the image. 0 otherwise.
int32_t wav_image_valid(const void* image, size_t size);
