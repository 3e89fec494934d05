// Sound effects played from memory and the background music on the platform's sequencer.
#include "present/sound.h"

#include "gfx/pixmotor.h"
#include "platform/platform.h"
#include "play/layout.h"
#include "play/random.h"
#include "present/assets.h"
#include "present/ui.h"

SoundState sound = {};

namespace {

struct SoundSettings {
    int32_t sound_on;  // effects on
    int32_t music_on;  // background music on
};
SoundSettings settings = {1, 1};

// Every effect plays asynchronously from memory and is dropped, not waited for, when the
// device is busy.
constexpr uint32_t SOUND_OPTIONS = SND_ASYNC | SND_MEMORY | SND_NOWAIT;

struct SoundMember {
    const char* name;   // the member of slots.gxi
    SoundImage* image;  // where its bytes are kept
};

// The load order, which is also the order in which shutdown frees them.
const SoundMember sound_members[] = {
    {"click1.wav", &sound.click1_sound}, {"click2.wav", &sound.click2_sound},
    {"coins1.wav", &sound.coins1_sound}, {"coins2.wav", &sound.coins2_sound},
    {"coins3.wav", &sound.coins3_sound}, {"coins4.wav", &sound.coins4_sound},
    {"coins5.wav", &sound.coins5_sound}, {"insert.wav", &sound.insert_sound},
};

// What each draw modulo 6 plays: draw 1 is the silent one.
// clang-format off
SoundImage* const coin_sounds[6] = {
    &sound.coins1_sound, nullptr,          &sound.coins2_sound,
    &sound.coins3_sound, &sound.coins4_sound, &sound.coins5_sound,
};
// clang-format on

const uint32_t open_flags = MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT;

void open_music(const char* file_name) {
    uint32_t device = 0;
    // A piece that cannot be opened leaves device 0: every later command on it is skipped,
    // which is the silent failure the game wants.
    if (plat_mci_open(file_name, open_flags, &device) != 0) device = 0;
    sound.music_device = device;
}

}  // namespace

int32_t sound_on() { return settings.sound_on; }
int32_t music_on() { return settings.music_on; }

void set_sound_switches(int32_t music, int32_t effects) {
    settings.music_on = music ? 1 : 0;
    settings.sound_on = effects ? 1 : 0;
}

void load_sounds(uint32_t window) {
    for (const SoundMember& member : sound_members) {
        int32_t size = px_lib_find(member.name, assets.slots_library);
        uint8_t* block = size > 0 ? static_cast<uint8_t*>(plat_mem_alloc(size)) : nullptr;
        if (!block) {
            startup_failure("Unable to allocate sound memory", "ORVANIA");
            return;
        }
        // A short read leaves the rest of the zero-filled block, which the platform refuses
        // to play as a WAV; the game keeps going as it would with a bad sound.
        px_lib_read(block, size, assets.slots_library);
        member.image->data = block;
        member.image->size = static_cast<size_t>(size);
    }

    sound.notify_window = window;
    open_music("chachafm.mid");
    if (settings.music_on && sound.music_device)
        plat_mci_play(sound.music_device, MCI_NOTIFY, sound.notify_window, 0);
}

void play_sound(const SoundImage& image) {
    // A null image would stop the playing effect instead of playing one.
    if (!image.data) return;
    plat_play_sound(image.data, image.size, SOUND_OPTIONS);
}

void play_coin_sound() {
    if (!settings.sound_on) return;
    SoundImage* image = coin_sounds[random_next() % 6];
    if (image) play_sound(*image);
}

void restart_music() {
    if (!settings.music_on || !sound.music_device) return;
    plat_mci_play(sound.music_device, MCI_NOTIFY | MCI_FROM, sound.notify_window, 0);
}

void switch_music_on_off() {
    if (settings.music_on) {
        // The stop posts a notice; restart_music ignores it because music_on is 0 by then.
        if (sound.music_device) plat_mci_stop(sound.music_device, 0);
        settings.music_on = 0;
    } else {
        // No start position: the piece resumes where the last stop left it.
        if (sound.music_device)
            plat_mci_play(sound.music_device, MCI_NOTIFY, sound.notify_window, 0);
        settings.music_on = 1;
    }
}

void switch_sound_on_off() { settings.sound_on = 1 - settings.sound_on; }

void switch_music(const char* file_name) {
    if (sound.music_device) {
        // When the old piece was playing, this stop's notice makes restart_music start the
        // new one from its beginning.
        plat_mci_stop(sound.music_device, 0);
        plat_mci_close(sound.music_device, 0);
        open_music(file_name);
        return;
    }
    // No piece was open (its file could not be opened), so no notice will come to start the
    // new one: with the music on it starts here, or the music would stay silent for good.
    open_music(file_name);
    restart_music();
}

void close_sounds() {
    plat_play_sound(nullptr, 0, 0);
    if (sound.music_device) {
        plat_mci_stop(sound.music_device, MCI_WAIT);
        plat_mci_close(sound.music_device, MCI_WAIT);
    }
    // The stop's notice may still arrive: with no device it is not answered.
    sound.music_device = 0;
}

void free_sounds() {
    for (const SoundMember& member : sound_members) {
        if (!member.image->data) continue;
        plat_mem_free(member.image->data);
        member.image->data = nullptr;
        member.image->size = 0;
    }
}

void sound_reset() {
    free_sounds();
    sound = {};
    settings = {1, 1};
}
