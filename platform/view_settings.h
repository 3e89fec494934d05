// The view the player chose (the window's scale, the fullscreen view), kept from run to run
// in a settings file of its own (plat_settings_read and plat_settings_write), never in the
// bankroll file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The largest whole factor a window is scaled by.
constexpr int32_t VIEW_MAX_SCALE = 16;

struct ViewSettings {
    int32_t scale;       // the window's whole factor, 1 to VIEW_MAX_SCALE; 0: none kept
    int32_t fullscreen;  // 1: the fullscreen view
};

// The settings in a text: "scale=N" and "fullscreen=0|1" lines; blank lines and comments
// ("#" or ";") are passed over. A line that is none of these is skipped: *ignored counts them
// and *first_ignored holds the first one (cut short, unprintable bytes as '?').
ViewSettings view_settings_parse(const char* text, size_t size, int32_t* ignored,
                                 std::string* first_ignored);
// The text that view_settings_parse reads back as the same view.
std::string view_settings_format(const ViewSettings& view);
// A whole factor brought into 1 to VIEW_MAX_SCALE.
inline int32_t view_scale_clamp(int32_t factor) {
    return factor < 1 ? 1 : factor > VIEW_MAX_SCALE ? VIEW_MAX_SCALE : factor;
}
// Reads the settings file at start-up. A missing file is no view; skipped lines are reported in
// one line on stderr; nothing here ever fails the start.
ViewSettings view_settings_load();
// Stores the view when it differs from the one last loaded or stored (the file is replaced
// whole, so a killed game never leaves half of one).
void view_settings_save(const ViewSettings& view);
