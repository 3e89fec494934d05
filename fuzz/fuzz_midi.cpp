// MIDI music as the SDL backend opens it: the bytes as a file, Mix_LoadMUS on it with the
// soundfont set as the game sets it (SDL_mixer hands MIDI to FluidSynth), with SDL's dummy audio
// driver. FluidSynth reads the file's events only when the piece starts to play, on the audio
// thread; so the same bytes then go through FluidSynth's player directly, rendered for a
// moment of music on this thread, which is where the game's MIDI data is parsed.
#include <SDL.h>
#include <SDL_mixer.h>
#include <fluidsynth.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct MidiFuzz {
    std::string path;            // the file the input is written to
    fluid_settings_t* settings;  // for the direct player
    fluid_synth_t* synth;
    bool load_music;  // a soundfont is set: Mix_LoadMUS runs as in the game
};
MidiFuzz fuzz = {};

const char* soundfont() {
    static const char* const places[] = {
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/default-GM.sf2",
    };
    for (const char* place : places)
        if (access(place, R_OK) == 0) return place;
    return nullptr;
}

void remove_file() { unlink(fuzz.path.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // One synthesiser thread: FluidSynth otherwise starts a pool for each piece.
    setenv("OMP_NUM_THREADS", "1", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        std::fprintf(stderr, "fuzz_midi: %s\n", SDL_GetError());
        std::abort();
    }
    // Without a soundfont the game opens no music; the direct player below needs none.
    const char* font = soundfont();
    fuzz.load_music = font != nullptr && Mix_SetSoundFonts(font);
    if (!fuzz.load_music) std::fprintf(stderr, "fuzz_midi: no soundfont, Mix_LoadMUS left out\n");
    char name[] = "/tmp/vantorel-fuzz-midi-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    fuzz.path = name;
    std::atexit(remove_file);
    fluid_set_log_function(FLUID_PANIC, nullptr, nullptr);
    fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    fuzz.settings = new_fluid_settings();
    fluid_settings_setint(fuzz.settings, "synth.reverb.active", 0);
    fluid_settings_setint(fuzz.settings, "synth.chorus.active", 0);
    fuzz.synth = new_fluid_synth(fuzz.settings);
    if (fuzz.synth == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(fuzz.path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    if (fuzz.load_music) {
        Mix_Music* music = Mix_LoadMUS(fuzz.path.c_str());
        if (music != nullptr) Mix_FreeMusic(music);
    }

    // The events of the piece, read and played for about a tenth of a second of music.
    fluid_player_t* player = new_fluid_player(fuzz.synth);
    if (player == nullptr) std::abort();
    if (fluid_player_add_mem(player, data, size) == FLUID_OK &&
        fluid_player_play(player) == FLUID_OK) {
        float left[1024], right[1024];
        for (int block = 0; block < 4 && fluid_player_get_status(player) == FLUID_PLAYER_PLAYING;
             block++) {
            fluid_synth_write_float(fuzz.synth, 1024, left, 0, 1, right, 0, 1);
        }
        fluid_player_stop(player);
    }
    delete_fluid_player(player);
    fluid_synth_system_reset(fuzz.synth);
    return 0;
}
