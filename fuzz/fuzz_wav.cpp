// Sound effects as the SDL backend plays them: the WAV check, then, for an image it passes,
// SDL_mixer's decoder on the bytes in memory (SDL_RWFromConstMem, Mix_LoadWAV_RW), with SDL's
// dummy audio driver. An image the check passes must have its chunks inside it.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/wav_image.h"

namespace {

bool audio_open = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "fuzz_wav: %s\n", SDL_GetError());
        std::abort();
    }
    // The format the game opens the mixer with: decoded sounds are converted to it.
    audio_open = Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) == 0;
    if (!audio_open) {
        std::fprintf(stderr, "fuzz_wav: %s\n", Mix_GetError());
        std::abort();
    }
    Mix_AllocateChannels(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past its end is caught.
    uint8_t* image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(image, data, size);
    if (wav_image_converts_safely(image, size, 44100)) {
        SDL_RWops* source = SDL_RWFromConstMem(image, static_cast<int>(size));
        Mix_Chunk* chunk = source != nullptr ? Mix_LoadWAV_RW(source, 1) : nullptr;
        if (chunk != nullptr) Mix_FreeChunk(chunk);
    }
    std::free(image);
    return 0;
}
