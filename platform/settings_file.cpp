// The settings file on a desktop system: settings.ini in $XDG_CONFIG_HOME/vantorel (by default
// ~/.config/vantorel), or in %APPDATA%\Vantorel on Windows.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

#ifdef _WIN32
constexpr char SEPARATOR = '\\';
#else
constexpr char SEPARATOR = '/';
#endif

// The folder that holds the settings file, and in *parent the one above it; "" when the
// environment names none (a relative XDG_CONFIG_HOME is ignored, as the directory standard
// says).
std::string settings_dir(std::string* parent) {
#ifdef _WIN32
    const char* appdata = std::getenv("APPDATA");
    if (appdata == nullptr || appdata[0] == '\0') return "";
    *parent = appdata;
    return *parent + "\\Vantorel";
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config != nullptr && config[0] == '/') {
        *parent = config;
    } else if (home != nullptr && home[0] == '/') {
        *parent = std::string(home) + "/.config";
    } else {
        return "";
    }
    return *parent + "/vantorel";
#endif
}

}  // namespace

int32_t plat_settings_read(char* out, size_t cap) {
    std::string parent, dir = settings_dir(&parent);
    if (dir.empty() || out == nullptr || cap == 0) return -1;
    std::FILE* file = std::fopen((dir + SEPARATOR + "settings.ini").c_str(), "rb");
    if (file == nullptr) return -1;
    size_t got = std::fread(out, 1, cap - 1, file);
    std::fclose(file);
    out[got] = '\0';
    return static_cast<int32_t>(got);
}

int32_t plat_settings_write(const char* text, uint32_t size) {
    std::string parent, dir = settings_dir(&parent);
    if (dir.empty()) return 0;
    // Either may exist already.
    plat_make_dir(parent.c_str());
    plat_make_dir(dir.c_str());
    return plat_file_replace((dir + SEPARATOR + "settings.ini").c_str(), text, size);
}
