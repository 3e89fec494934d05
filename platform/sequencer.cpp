#include "platform/sequencer.h"

namespace {

constexpr int32_t MAX_DEVICES = 4;

enum DeviceState : int32_t { DEVICE_STOPPED = 0, DEVICE_PLAYING = 1, DEVICE_PAUSED = 2 };

struct Device {
    uint32_t id;               // 0: free
    int32_t state;             // a DeviceState; STOPPED plays from the start next
    int32_t notify_pending;    // a play asked for a notice that is not yet given
    PlatWindow notify_window;  // where that notice goes
};

struct Sequencer {
    Device devices[MAX_DEVICES];
    uint32_t next_device;  // the id the last open got
    uint32_t held;         // the device whose piece the player holds, 0 for none
};
Sequencer seq = {};

Device* find_device(uint32_t id) {
    if (id == 0) return nullptr;
    for (Device& d : seq.devices) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

void give_notice(Device* d, uint32_t code) {
    if (!d->notify_pending) return;
    d->notify_pending = 0;
    plat_post_message(d->notify_window, MM_MCINOTIFY, code, static_cast<int32_t>(d->id));
}

}  // namespace

void sequencer_piece_ended(uint32_t device) {
    Device* d = find_device(device);
    if (d == nullptr || seq.held != device || d->state != DEVICE_PLAYING) return;
    d->state = DEVICE_STOPPED;
    give_notice(d, MCI_NOTIFY_SUCCESSFUL);
}

void sequencer_reset() { seq = {}; }

uint32_t plat_mci_open(const char* element, uint32_t /*flags*/, uint32_t* device) {
    if (device != nullptr) *device = 0;
    if (element == nullptr) return MCIERR_FILE_NOT_FOUND;
    Device* d = nullptr;
    for (Device& candidate : seq.devices) {
        if (candidate.id == 0 && d == nullptr) d = &candidate;
    }
    if (d == nullptr) return MCIERR_DEVICE_OPEN;
    uint32_t id = seq.next_device + 1;
    uint32_t refused = player_open(id, element);
    if (refused != 0) return refused;
    seq.next_device = id;
    *d = Device{};
    d->id = id;
    if (device != nullptr) *device = id;
    return 0;
}

uint32_t plat_mci_play(uint32_t device, uint32_t flags, PlatWindow notify_window, uint32_t from) {
    Device* d = find_device(device);
    if (d == nullptr) return MCIERR_INVALID_DEVICE_ID;
    // The player holds one piece: another device's playing piece is stopped first.
    Device* other = find_device(seq.held);
    if (other != nullptr && other != d && other->state == DEVICE_PLAYING) {
        player_pause();
        other->state = DEVICE_PAUSED;
        give_notice(other, MCI_NOTIFY_ABORTED);
    }
    bool held = seq.held == d->id;
    if (!(flags & MCI_FROM) && d->state == DEVICE_PAUSED && held) {
        player_resume();
    } else if ((flags & MCI_FROM) || d->state != DEVICE_PLAYING || !held) {
        uint32_t failed = player_start(d->id, (flags & MCI_FROM) ? from : 0);
        if (failed != 0) return failed;
        seq.held = d->id;
    }
    d->state = DEVICE_PLAYING;
    // A second play while a notice is pending replaces it without a notice of its own, so
    // that a caller answering every notice with a play does not loop.
    if (flags & MCI_NOTIFY) {
        d->notify_pending = 1;
        d->notify_window = notify_window;
    }
    return 0;
}

uint32_t plat_mci_stop(uint32_t device, uint32_t /*flags*/) {
    Device* d = find_device(device);
    if (d == nullptr) return MCIERR_INVALID_DEVICE_ID;
    if (d->state != DEVICE_PLAYING) return 0;
    // Paused, the player keeps the position for a play without MCI_FROM.
    player_pause();
    d->state = DEVICE_PAUSED;
    give_notice(d, MCI_NOTIFY_ABORTED);
    return 0;
}

uint32_t plat_mci_close(uint32_t device, uint32_t /*flags*/) {
    Device* d = find_device(device);
    if (d == nullptr) return MCIERR_INVALID_DEVICE_ID;
    if (d->state == DEVICE_PLAYING) give_notice(d, MCI_NOTIFY_ABORTED);
    if (seq.held == d->id) {
        player_halt();
        seq.held = 0;
    }
    player_close(d->id);
    *d = Device{};
    return 0;
}
