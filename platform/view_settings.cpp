/*
 * Turns the settings text into a ViewSettings and back, and remembers in last_known the view that
 * was last loaded or written. Loading reads the text into a fixed buffer, parses it line by line
 * and records the result; saving compares with that record and writes only on a difference. Load
 * therefore has to come before the first save, or the comparison is made against an all-zero view
 * instead of the file's.
 */
#include "platform/view_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int32_t MAX_SCALE = 16;
constexpr size_t MAX_SETTINGS = 4096;  // far more than the file ever holds
constexpr size_t SHOWN_LINE = 60;      // how much of a skipped line the report quotes

ViewSettings last_known = {};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string trimmed(const char* begin, const char* end) {
    while (begin < end && blank(*begin)) begin++;
    while (end > begin && blank(end[-1])) end--;
    return std::string(begin, end);
}

// A whole number from low to high and nothing else.
bool parse_number(const std::string& text, int32_t low, int32_t high, int32_t* value) {
    // At most three digits keep v at 999 or below, so the sum cannot overflow. "016" passes as 16;
    // "0016", "+2" and "-1" are refused.
    if (text.empty() || text.size() > 3) return false;
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high) return false;
    *value = v;
    return true;
}

// One line: true when it is a setting, a comment or blank.
bool parse_line(const std::string& line, ViewSettings* view) {
    if (line.empty() || line[0] == '#' || line[0] == ';') return true;
    size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    // Both sides are trimmed, so "scale = 2" works. Only the first '=' splits: "scale=2=3" leaves
    // "2=3", which is no number.
    std::string key = trimmed(line.data(), line.data() + equals);
    std::string value = trimmed(line.data() + equals + 1, line.data() + line.size());
    if (key == "scale") return parse_number(value, 1, MAX_SCALE, &view->scale);
    if (key == "fullscreen") return parse_number(value, 0, 1, &view->fullscreen);
    return false;
}

std::string printable(const std::string& line) {
    std::string shown;
    // Bytes from 0x80 up become '?' whether char is signed or not: they are either negative or
    // above 0x7E.
    for (char c : line.substr(0, SHOWN_LINE)) shown += c >= 0x20 && c < 0x7F ? c : '?';
    if (line.size() > SHOWN_LINE) shown += "...";
    return shown;
}

}  // namespace

ViewSettings view_settings_parse(const char* text, size_t size, int32_t* ignored,
                                 std::string* first_ignored) {
    ViewSettings view = {};
    *ignored = 0;
    first_ignored->clear();
    const char* end = text + size;
    for (const char* line = text; line < end;) {
        const char* stop =
            static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
        // The last line may lack a newline and then runs to the end of the text.
        if (stop == nullptr) stop = end;
        std::string content = trimmed(line, stop);
        // A damaged line leaves what it would have set as it was.
        ViewSettings attempt = view;
        if (content.find('\0') == std::string::npos && parse_line(content, &attempt)) {
            // A later valid line wins: "scale=2", "scale=3", "scale=99" gives 3 and one ignored
            // line.
            view = attempt;
        } else if ((*ignored)++ == 0) {
            *first_ignored = printable(content);
        }
        line = stop + 1;
    }
    return view;
}

std::string view_settings_format(const ViewSettings& view) {
    std::string text = "# The view of Vantorel (the game rewrites this file when it changes)\n";
    // The parser refuses "scale=0", so an unset scale is left out and reads back as 0.
    if (view.scale > 0) text += "scale=" + std::to_string(view.scale) + "\n";
    text += "fullscreen=" + std::to_string(view.fullscreen ? 1 : 0) + "\n";
    return text;
}

ViewSettings view_settings_load() {
    static char text[MAX_SETTINGS];
    int32_t length = plat_settings_read(text, sizeof text);
    if (length < 0) return last_known = {};
    int32_t ignored = 0;
    std::string first;
    ViewSettings view = view_settings_parse(text, static_cast<size_t>(length), &ignored, &first);
    if (ignored > 0) {
        std::fprintf(stderr, "vantorel: settings.ini: %d line%s ignored (\"%s\"%s)\n", ignored,
                     ignored == 1 ? "" : "s", first.c_str(), ignored > 1 ? " and others" : "");
    }
    return last_known = view;
}

void view_settings_save(const ViewSettings& view) {
    if (view.scale == last_known.scale && view.fullscreen == last_known.fullscreen) return;
    std::string text = view_settings_format(view);
    // A failed write leaves last_known alone, so the next save of the same view tries again.
    if (!plat_settings_write(text.data(), static_cast<uint32_t>(text.size()))) {
        std::fprintf(stderr, "vantorel: the view could not be kept in settings.ini\n");
        return;
    }
    last_known = view;
}
