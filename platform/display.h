// The emulated 256-colour display shared by the backends: the system palette, palette objects,
// device contexts and bitmap output into the windows' index grids. It defines the plat_*
// context, palette and bitmap calls; the backend supplies backend_note_output (backend.h).
#pragma once

#include <cstdint>

#include "platform/platform.h"

bool display_is_static(int32_t index);

// Back to the system palette alone: no palette objects, nothing selected or realised.
void display_reset(int32_t display_bits);
// What the display shows each index as (256 entries).
const PlatPaletteEntry* display_palette();
// Counts changes of the display palette, so a presenter reloads its colours only when needed.
uint32_t display_palette_generation();
// The palette objects that exist (created and not yet deleted).
int32_t display_live_palettes();

// One bitmap output call as it was given, described for the backend's records.
struct DibOutput {
    PlatWindow window;
    int32_t dest_x, dest_y, width, height, src_x, src_y;
    int32_t bitmap_width, bitmap_height, bit_count, color_use;
};

// The fullscreen view: the largest whole factor (at least 1) by which a width x height picture
// fits on a screen_width x screen_height screen, and the offsets that centre it there.
int32_t fullscreen_fit(int32_t screen_width, int32_t screen_height, int32_t width, int32_t height,
                       int32_t* offset_x, int32_t* offset_y);
