/*
 * Recognises a file by its first bytes, or a font by the ending of its name, and turns header
 * fields and chunk structure into text with a verdict on damage. describe sends animations to
 * walk_flic, other known kinds to summary, and the rest to describe_archive, which runs summary on
 * the members it recognises. Text is appended to *out, in several cases before a check fails, so a
 * caller can get both a description and the reason for a refusal. Sizes found in the data are
 * compared with the bytes left before the readers step over them.
 */
#include "tools/pxtool/describe.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gfx/font_layout.h"
#include "image/flic_layout.h"
#include "image/pcx_layout.h"
#include "tools/pxtool/directory.h"
#include "tools/pxtool/tool_io.h"

namespace {

constexpr size_t PCX_HEADER = PCX_HEADER_SIZE;
constexpr size_t PCX_TAIL = PCX_TAIL_SIZE;
constexpr size_t FLIC_HEADER = FLIC_HEADER_SIZE;
constexpr uint32_t FRAME_TYPE = FLIC_FRAME_TYPE, PREFIX_TYPE = FLIC_PREFIX_TYPE;
constexpr size_t FRAME_HEADER = FLIC_FRAME_HEADER_SIZE, CHUNK_HEADER = FLIC_CHUNK_HEADER_SIZE;
constexpr size_t FONT_HEADER = FONT_HEADER_SIZE, FONT_GLYPHS = FONT_GLYPH_COUNT;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    // vsnprintf cuts the text at 511 characters, so this is meant for single lines.
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    return line;
}

// Sizes for the formats below (%zu is not understood everywhere the tool is built).
unsigned long long ull(size_t v) { return v; }

// The result is false so that a failed check can set the reason and leave its function in one
// return statement.
bool refuse(std::string* error, const std::string& why) {
    *error = why;
    return false;
}

// ext must be in lower case. The name is folded for A to Z alone, so the locale plays no part.
bool ends_with(const std::string& name, const char* ext) {
    size_t n = std::strlen(ext);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != ext[i]) return false;
    }
    return true;
}

bool is_flic(const Bytes& d) {
    if (d.size() < 6) return false;
    uint32_t magic = get16le(&d[FLIC_MAGIC_AT]);
    return magic == FLI_MAGIC || magic == FLC_MAGIC;
}
bool is_midi(const Bytes& d) { return d.size() >= 4 && std::memcmp(d.data(), "MThd", 4) == 0; }
bool is_wav(const Bytes& d) {
    return d.size() >= 12 && std::memcmp(d.data(), "RIFF", 4) == 0 &&
           std::memcmp(&d[8], "WAVE", 4) == 0;
}
bool is_png(const Bytes& d) {
    return d.size() >= 8 && std::memcmp(d.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}
bool is_pcx(const Bytes& d) { return !d.empty() && d[PCX_MANUFACTURER_AT] == PCX_MANUFACTURER; }

// Null for a type that has no name here; walk_flic then prints the number instead, as in type-20.
const char* chunk_name(uint32_t type) {
    switch (type) {
    case 4: return "COLOR_256";
    case 7: return "DELTA_FLC";
    case 11: return "COLOR_64";
    case 12: return "DELTA_FLI";
    case 13: return "BLACK";
    case 15: return "BYTE_RUN";
    case 16: return "FLI_COPY";
    case 18: return "PSTAMP";
    default: return nullptr;
    }
}

// A palette tail decides first. Without one, bits times planes tells: 1 bit in 4 planes makes 4
// and fits the header's 16 colours, while 8 bits in 1 plane makes 8 and does not.
std::string pcx_summary(const PcxHeader& h) {
    const char* palette = h.has_tail ? "256-colour tail"
                          : h.bits * h.planes <= 4
                              ? "16-colour header"
                              : "none (no 256-colour tail; the header's 16 colours are used)";
    return format(
        "PCX picture, version %d, %d x %d at (%d, %d), %d bit%s per pixel, %d plane%s, %d bytes "
        "per line, "
        "palette: %s",
        h.version, h.width, h.height, h.xmin, h.ymin, h.bits, h.bits == 1 ? "" : "s", h.planes,
        h.planes == 1 ? "" : "s", h.bytes_per_line, palette);
}

bool describe_midi(const Bytes& d, std::string* out, std::string* error) {
    if (d.size() < 14)
        return refuse(error, "truncated at byte " + std::to_string(d.size()) +
                                 " (the MIDI header is 14 bytes)");
    // The three 16-bit fields at bytes 8 to 13 need a chunk of at least 6 bytes. A longer header
    // chunk is accepted, and its length then tells where the next chunk starts.
    if (get32be(&d[4]) < 6)
        return refuse(error, "damaged: the MIDI header chunk is shorter than 6 bytes");
    uint32_t format_type = get16be(&d[8]), tracks = get16be(&d[10]), division = get16be(&d[12]);
    size_t at = 8 + size_t(get32be(&d[4]));
    if (at > d.size())
        return refuse(error,
                      "truncated at byte " + std::to_string(d.size()) + ": the MIDI header chunk");
    uint32_t found = 0;
    while (at < d.size()) {
        if (d.size() - at < 8)
            return refuse(error, "truncated at byte " + std::to_string(d.size()) +
                                     ": a chunk header at byte " + std::to_string(at));
        uint32_t length = get32be(&d[at + 4]);
        // At least 8 bytes are left at this point, so the subtraction cannot wrap. Comparing the
        // length with what is left also avoids a sum that might overflow.
        if (length > d.size() - at - 8)
            return refuse(error, "truncated at byte " + std::to_string(d.size()) +
                                     ": the chunk at byte " + std::to_string(at) + " says " +
                                     std::to_string(length) + " bytes");
        // Chunks of other types are stepped over and do not count as damage.
        if (std::memcmp(&d[at], "MTrk", 4) == 0) ++found;
        at += 8 + size_t(length);
    }
    std::string timing = division & 0x8000 ? format("SMPTE timing %u", division)
                                           : format("%u ticks per quarter note", division);
    *out += format("MIDI file, format %u, %u tracks (%u found), %s", format_type, tracks, found,
                   timing.c_str());
    // The description is already in *out here, so a wrong track count is reported along with it.
    if (found != tracks)
        return refuse(error, "damaged: the header names " + std::to_string(tracks) + " tracks");
    return true;
}

// Starts behind the 12 bytes that is_wav has checked. The format and data chunks may come in
// either order, because their values are put to use after the loop; if one is repeated, the last
// one counts.
bool describe_wav(const Bytes& d, std::string* out, std::string* error) {
    uint32_t tag = 0, channels = 0, rate = 0, bits = 0;
    size_t data_bytes = 0;
    bool have_format = false, have_data = false;
    size_t at = 12;
    // When the last chunk has an odd length and no padding byte, at ends up one past the end of
    // the data, and this test still stops the loop.
    while (at < d.size()) {
        if (d.size() - at < 8)
            return refuse(error, "truncated at byte " + std::to_string(d.size()) +
                                     ": a chunk header at byte " + std::to_string(at));
        uint32_t length = get32le(&d[at + 4]);
        if (length > d.size() - at - 8)
            return refuse(error, "truncated at byte " + std::to_string(d.size()) +
                                     ": the chunk at byte " + std::to_string(at) + " says " +
                                     std::to_string(length) + " bytes");
        const uint8_t* body = &d[at + 8];
        // A format chunk under 16 bytes is passed over, since the fields read here reach up to
        // byte 15. Unless another one follows, the sound is then refused as having no format
        // chunk.
        if (std::memcmp(&d[at], "fmt ", 4) == 0 && length >= 16) {
            tag = get16le(body);
            channels = get16le(body + 2);
            rate = get32le(body + 4);
            bits = get16le(body + 14);
            have_format = true;
        } else if (std::memcmp(&d[at], "data", 4) == 0) {
            data_bytes = length;
            have_data = true;
        }
        // Chunks are padded to an even length.
        at += 8 + size_t(length) + (length & 1);
    }
    if (!have_format) return refuse(error, "damaged: the WAV sound has no format chunk");
    // Bits are rounded up to whole bytes, so 12 bits count as 2. At 44100 Hz with 2 channels of 16
    // bits this gives 176400 bytes a second, and 352800 bytes last 2.00 s. If one of the three
    // fields is 0 the rate is 0 and the duration is left out.
    uint64_t per_second = uint64_t(rate) * channels * ((bits + 7) / 8);
    *out += format("WAV sound, format %u, %u channel%s, %u Hz, %u bits, %llu bytes of samples", tag,
                   channels, channels == 1 ? "" : "s", rate, bits, ull(data_bytes));
    if (per_second) *out += format(" (%.2f s)", double(data_bytes) / double(per_second));
    if (!have_data) return refuse(error, "damaged: the WAV sound has no data chunk");
    return true;
}

bool describe_font(const Bytes& d, std::string* out, std::string* error) {
    if (d.size() < FONT_HEADER)
        return refuse(error, "truncated at byte " + std::to_string(d.size()) +
                                 " (a font's header is " + std::to_string(FONT_HEADER) + " bytes)");
    // The first two bytes multiply to the bytes of one cell, and the glyph data takes one such
    // cell per glyph after the header. Extra bytes at the end are accepted.
    uint32_t cell = uint32_t(d[0]) * d[1];
    if (cell == 0) return refuse(error, "damaged: the font's cell size is 0");
    size_t want = FONT_HEADER + FONT_GLYPHS * cell;
    uint32_t widest = 0, tallest = 0;
    for (size_t j = 0; j < FONT_GLYPHS; ++j) {
        uint32_t w = d[FONT_WIDTHS_AT + j], h = d[FONT_HEIGHTS_AT + j];
        if (w > widest) widest = w;
        if (h > tallest) tallest = h;
        // A glyph row takes whole bytes: 10 pixels across and 12 rows need 2 * 12 = 24 bytes. The
        // message gives the character code, which starts at 32 for the first glyph.
        if ((w + 7) / 8 * h > cell)
            return refuse(error,
                          "damaged: glyph " + std::to_string(32 + j) + " does not fit its cell");
    }
    *out += format("bitmap font, 96 glyphs, cell %u x %u = %u bytes, glyphs up to %u x %u pixels",
                   d[0], d[1], cell, widest, tallest);
    if (d.size() < want)
        return refuse(error, "truncated at byte " + std::to_string(d.size()) +
                                 ": the glyphs need " + std::to_string(want) + " bytes");
    return true;
}

// A kind accepted here needs a branch in summary too, or it would be refused there as unknown. The
// longest signature test looks at 12 bytes, so the first 16 bytes of a member are enough for
// describe_archive to ask.
bool known(const std::string& name, const Bytes& d) {
    return is_flic(d) || is_midi(d) || is_wav(d) || is_png(d) || is_pcx(d) ||
           ends_with(name, ".gxf");
}

// One line saying what the bytes are; false for damaged or unknown bytes.
bool summary(const std::string& name, const Bytes& data, std::string* out, std::string* error) {
    if (is_flic(data)) {
        std::string report;
        // The walk goes through the frames and so finds damage behind the header as well, but
        // there is room for one line here, so the rest of the report is dropped.
        bool ok = walk_flic(data, &report, error);
        *out += report.substr(0, report.find('\n'));
        return ok;
    }
    if (is_midi(data)) return describe_midi(data, out, error);
    if (is_wav(data)) return describe_wav(data, out, error);
    // Nothing behind the signature is examined for a PNG picture.
    if (is_png(data)) {
        *out += "PNG picture";
        return true;
    }
    if (is_pcx(data)) {
        PcxHeader h;
        if (!read_pcx_header(data, &h, error)) return false;
        *out += pcx_summary(h);
        return true;
    }
    if (ends_with(name, ".gxf")) return describe_font(data, out, error);
    return refuse(error,
                  "not an archive, PCX picture, FLI/FLC animation, font, WAV sound or MIDI file");
}

bool describe_archive(const Bytes& file, std::string* out, std::string* error) {
    Directory dir;
    if (!read_directory(file, &dir, error)) return false;
    *out += format("image library archive, %llu bytes, %llu directory block%s, %llu member%s\n",
                   ull(file.size()), ull(dir.blocks.size()), dir.blocks.size() == 1 ? "" : "s",
                   ull(dir.members.size()), dir.members.size() == 1 ? "" : "s");
    *out += format("%-14s %10s %10s %4s  %s\n", "NAME", "OFFSET", "SIZE", "KIND", "CONTENT");
    std::string first_error;
    // A damaged member does not stop the listing. Its reason goes into its own line, and the first
    // reason found becomes the result for the archive.
    for (const DirectoryEntry& m : dir.members) {
        // The bounds are checked first because the slices below would otherwise run past the end
        // of the file.
        std::string content, why = member_bounds_error(m, file.size());
        if (why.empty() &&
            !known(m.name, Bytes(file.begin() + m.offset,
                                 file.begin() + m.offset + std::min<uint32_t>(m.size, 16)))) {
            // A member of no known kind is listed as data and is not damage in itself.
            content = "data";
        } else if (why.empty()) {
            Bytes bytes(file.begin() + m.offset, file.begin() + m.offset + m.size);
            if (!summary(m.name, bytes, &content, &why)) why = m.name + ": " + why;
        }
        if (!why.empty()) {
            if (!content.empty()) content += "; ";
            content += "DAMAGED: " + why;
            if (first_error.empty()) first_error = why;
        }
        // Kind 1 promises a PCX picture. A mismatch does not show in the member's line; it becomes
        // the archive's error if no problem was found before it.
        if (m.kind == 1 && content.compare(0, 3, "PCX") != 0 && first_error.empty())
            first_error = m.name + ": marked as a picture but not a PCX picture";
        *out += format("%-14s %10u %10u %4u  %s\n", m.name.c_str(), m.offset, m.size, m.kind,
                       content.c_str());
    }
    if (!first_error.empty()) return refuse(error, first_error);
    return true;
}

}  // namespace

bool read_pcx_header(const Bytes& data, PcxHeader* out, std::string* error) {
    if (data.empty() || data[PCX_MANUFACTURER_AT] != PCX_MANUFACTURER)
        return refuse(error, "not a PCX picture");
    if (data.size() < PCX_HEADER)
        return refuse(error, "truncated at byte " + std::to_string(data.size()) +
                                 " (a PCX header is 128 bytes)");
    // The fields are collected in a local and copied at the end, so a refusal leaves *out
    // untouched.
    PcxHeader h;
    h.version = data[PCX_VERSION_AT];
    h.bits = data[PCX_BITS_AT];
    h.xmin = int32_t(get16le(&data[PCX_XMIN_AT]));
    h.ymin = int32_t(get16le(&data[PCX_YMIN_AT]));
    // The stored bounds are inclusive, hence the added 1: xmin 0 and xmax 319 make a width of 320.
    h.width = int32_t(get16le(&data[PCX_XMAX_AT])) - h.xmin + 1;
    h.height = int32_t(get16le(&data[PCX_YMAX_AT])) - h.ymin + 1;
    h.planes = data[PCX_PLANES_AT];
    h.bytes_per_line = int32_t(get16le(&data[PCX_BYTES_PER_LINE_AT]));
    // The size test stands before the look at the mark, so the index cannot land inside the
    // header. A missing tail is no error; the bytes at the end then count as image data.
    h.has_tail = h.version == PCX_VERSION_TAIL && data.size() >= PCX_HEADER + PCX_TAIL &&
                 data[data.size() - PCX_TAIL] == PCX_TAIL_MARK;
    if (h.width <= 0 || h.height <= 0)
        return refuse(error, "damaged: the PCX picture's bounds are reversed");
    if (h.planes == 0 || h.bytes_per_line == 0)
        return refuse(error, "damaged: the PCX picture's scan lines are empty");
    // Every scan line must be producible: a run of two bytes gives at most 63, a lone byte one.
    uint64_t image_bytes = data.size() - PCX_HEADER - (h.has_tail ? PCX_TAIL : 0);
    // For 200 lines of 320 bytes 64000 are needed: 2032 bytes of data can give 1016 * 63 = 64008
    // and pass, while 2031 give at most 1015 * 63 + 1 = 63946 and are refused. Passing does not
    // prove that the data really decode to complete lines.
    uint64_t most = image_bytes / 2 * PCX_MAX_RUN + image_bytes % 2;
    // The product needs 64 bits: 255 planes of 65535 bytes over 65535 lines come to more than
    // 10^12.
    uint64_t needed = uint64_t(h.planes) * uint64_t(h.bytes_per_line) * uint64_t(h.height);
    if (needed > most)
        return refuse(error, "truncated at byte " + std::to_string(data.size()) + ": " +
                                 std::to_string(image_bytes) + " bytes of image data cannot hold " +
                                 std::to_string(h.height) + " scan lines of " +
                                 std::to_string(h.planes * h.bytes_per_line) + " bytes");
    *out = h;
    return true;
}

bool walk_flic(const Bytes& d, std::string* report, std::string* error) {
    if (!is_flic(d)) return refuse(error, "not an FLI/FLC animation");
    if (d.size() < FLIC_HEADER)
        return refuse(error, "truncated at byte " + std::to_string(d.size()) +
                                 " (an animation's header is 128 bytes)");
    bool fli = get16le(&d[FLIC_MAGIC_AT]) == FLI_MAGIC;
    uint32_t frames = get16le(&d[FLIC_FRAMES_AT]), width = get16le(&d[FLIC_WIDTH_AT]);
    uint32_t height = get16le(&d[FLIC_HEIGHT_AT]), depth = get16le(&d[FLIC_DEPTH_AT]);
    uint32_t speed = fli ? get16le(&d[FLIC_SPEED_AT]) : get32le(&d[FLIC_SPEED_AT]);
    // A tick is 55 ms. FLI speeds count 1/70 s, about 14.29 ms, so a speed of 7 gives 7 * 1429 /
    // 5500 = 1 tick; FLC speeds are in ms, so 110 gives 2. Fractions are dropped.
    uint64_t ticks = fli ? uint64_t(speed) * 1429 / 5500 : speed / 55;
    // The text collects in out and is handed over after the loop, so a walk that fails midway
    // still reports the frames it has seen.
    std::string out = format(
        "%s animation, %u x %u, %u frames in the header, speed %u %s (%llu tick%s a frame), depth "
        "%u\n",
        fli ? "FLI" : "FLC", width, height, frames, speed, fli ? "x 1/70 s" : "ms",
        static_cast<unsigned long long>(ticks), ticks == 1 ? "" : "s", depth);
    size_t at = FLIC_HEADER;
    uint32_t played = 0, prefixes = 0;
    std::string why;
    while (at < d.size() && why.empty()) {
        size_t left = d.size() - at;
        if (left < CHUNK_HEADER) {
            why = "truncated at byte " + std::to_string(d.size()) + ": a frame header at byte " +
                  std::to_string(at);
            break;
        }
        uint32_t size = get32le(&d[at]), type = get16le(&d[at + 4]);
        if (type == PREFIX_TYPE) {
            // The lower limit also keeps the walk moving: with a size of 0 the position would stay
            // the same and the loop would not end.
            if (size < CHUNK_HEADER || size > left) {
                why = "truncated at byte " + std::to_string(d.size()) +
                      ": the prefix chunk at byte " + std::to_string(at) + " says " +
                      std::to_string(size) + " bytes";
                break;
            }
            out += format("prefix chunk at byte %llu, %u bytes\n", ull(at), size);
            ++prefixes;
            at += size;
            continue;
        }
        // This ends the walk without an error of its own, as playback ends here too. If no frame
        // came before it, the check on played at the end refuses the file.
        if (type != FRAME_TYPE || size < FRAME_HEADER) {
            out += format("byte %llu: %s, playback stops here (%llu bytes not played)\n", ull(at),
                          type != FRAME_TYPE ? "not a frame" : "a frame shorter than its header",
                          ull(left));
            break;
        }
        if (size > left) {
            why = "truncated at byte " + std::to_string(d.size()) + ": frame " +
                  std::to_string(played + 1) + " at byte " + std::to_string(at) + " says " +
                  std::to_string(size) + " bytes";
            break;
        }
        uint32_t chunks = get16le(&d[at + 6]);
        std::string kinds;
        // end - c_at cannot wrap below: the frame is at least as long as its header, and a chunk
        // is stepped over only if it fits into what is left.
        size_t c_at = at + FRAME_HEADER, end = at + size;
        for (uint32_t c = 0; c < chunks; ++c) {
            if (end - c_at < CHUNK_HEADER) {
                why = "damaged: chunk " + std::to_string(c + 1) + " of frame " +
                      std::to_string(played + 1) + " runs past the frame's end at byte " +
                      std::to_string(end);
                break;
            }
            uint32_t c_size = get32le(&d[c_at]), c_type = get16le(&d[c_at + 4]);
            if (c_size < CHUNK_HEADER || c_size > end - c_at) {
                why = "damaged: chunk " + std::to_string(c + 1) + " of frame " +
                      std::to_string(played + 1) + " at byte " + std::to_string(c_at) + " says " +
                      std::to_string(c_size) + " bytes";
                break;
            }
            const char* n = chunk_name(c_type);
            kinds += " " + (n ? std::string(n) : format("type-%u", c_type));
            c_at += c_size;
        }
        // A damaged chunk leaves just the inner loop. Its frame is still counted and printed with
        // the kinds read so far, and the reason in why then ends the outer loop.
        ++played;
        out += format("frame %4u at byte %8llu: %7u bytes, %u chunk%s%s%s\n", played, ull(at), size,
                      chunks, chunks == 1 ? "" : "s", chunks ? ":" : "", kinds.c_str());
        // Goes by the frame's own size, so bytes behind its last chunk are skipped.
        at = end;
    }
    out += format("%u frames", played);
    if (prefixes) out += format(" and %u prefix chunk%s", prefixes, prefixes == 1 ? "" : "s");
    // With 20 frames in the header and 21 found, the extra one is put down to the ring frame;
    // other differences are left without a remark.
    if (played == frames + 1) out += " (the header's count and the ring frame)";
    out += "\n";
    *report += out;
    if (!why.empty()) return refuse(error, why);
    if (played == 0) return refuse(error, "damaged: no frame to play");
    return true;
}

bool describe(const std::string& name, const Bytes& data, std::string* out, std::string* error) {
    // Animations go first so that the full report with its frame lines is given, where summary
    // would keep one line. That report ends its own lines, while summary leaves the newline to its
    // caller.
    if (is_flic(data)) return walk_flic(data, out, error);
    if (known(name, data)) {
        bool ok = summary(name, data, out, error);
        *out += "\n";
        return ok;
    }
    // An archive is tried last because it has no signature test; read_directory judges from the
    // records whether the bytes are one.
    return describe_archive(data, out, error);
}
