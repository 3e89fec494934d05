// Gamepads as keys: each backend reports what its pads hold, and a change of a button queues
// the key-down or key-up of the key that button stands for.
#include "platform/backend.h"
#include "platform/window_manager.h"

namespace {

uint32_t pad_keys[PAD_BUTTON_COUNT] = {};
uint32_t held[PAD_MAX_PADS] = {};

void queue_key(int32_t button, bool down) {
    uint32_t key = pad_keys[button];
    WmWindow* window = wm_first_window();
    if (key == 0 || window == nullptr) return;
    // As the keyboard has it: a press with a repeat count of 1, a release with the previous
    // state and transition bits set.
    wm_queue(window->handle, down ? WM_KEYDOWN : WM_KEYUP, key,
             down ? 1 : static_cast<int32_t>(0xC0000001u));
}

}  // namespace

void plat_set_pad_keys(const uint32_t keys[PAD_BUTTON_COUNT]) {
    for (int32_t i = 0; i < PAD_BUTTON_COUNT; i++) pad_keys[i] = keys[i];
}

void pad_state(int32_t pad, uint32_t buttons) {
    if (pad < 0 || pad >= PAD_MAX_PADS) return;
    uint32_t changed = held[pad] ^ buttons;
    held[pad] = buttons & ((1u << PAD_BUTTON_COUNT) - 1u);
    for (int32_t button = 0; button < PAD_BUTTON_COUNT; button++) {
        if (changed & (1u << button)) queue_key(button, (buttons & (1u << button)) != 0);
    }
}

void pad_button(int32_t pad, PadButton button, bool down) {
    if (pad < 0 || pad >= PAD_MAX_PADS || button < 0 || button >= PAD_BUTTON_COUNT) return;
    uint32_t bit = 1u << button;
    pad_state(pad, down ? held[pad] | bit : held[pad] & ~bit);
}

void pad_reset() {
    for (uint32_t& key : pad_keys) key = 0;
    for (uint32_t& buttons : held) buttons = 0;
}
