// pxtool: looks into and rebuilds image library archives, and converts PCX pictures and FLI/FLC
// animations to PNG and back through the library's own decoders (on the headless platform).
// Every command reads whole files and checks their size fields against the bytes that exist
// before it allocates anything from them.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/pixmotor.h"
#include "platform/headless.h"
#include "tools/encoders/encoders.h"
#include "tools/encoders/png_io.h"
#include "tools/pxtool/describe.h"
#include "tools/pxtool/directory.h"
#include "tools/pxtool/tool_io.h"

// The only use of the library's internals: the 24-bit frames' bytes (px_get_pixel reads
// palette indexes only).

#ifndef PXTOOL_VERSION
#error "PXTOOL_VERSION must be defined by the build"
#endif

namespace {

enum ExitCode { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

// An animation that keeps producing frames past this is taken as damaged.
constexpr int32_t MAX_FRAMES = 100000;
// The library stages one decoded line of an animation in a 10240-byte area.
constexpr int32_t MAX_FLIC_WIDTH = 10240;
// The library stages a decoded scan line, plus up to 63 bytes of a run that overruns it, in
// 10240 bytes: longer scan lines are refused by its picture decoder.
constexpr int32_t MAX_PCX_LINE = 10240 - 63;
// Pictures and frames larger than this many pixels are refused rather than allocated.
constexpr uint64_t MAX_PIXELS = uint64_t(1) << 28;

const char USAGE[] =
    "usage: pxtool [-h | --help] [--version] COMMAND ARGUMENTS\n"
    "  pxtool list ARCHIVE                      members with offset, size and kind\n"
    "  pxtool info FILE|ARCHIVE:MEMBER...       what a file holds\n"
    "  pxtool extract ARCHIVE MEMBER OUT|-      one member, byte for byte\n"
    "  pxtool pack OUT.gxi|- [NAME=]FILE...     an archive of the files, in order\n"
    "  pxtool pcx IN.pcx|ARCHIVE:MEMBER OUT.png|- [--flags N] [--logical] [--rgb]\n"
    "                                           a picture as an indexed PNG (or RGB)\n"
    "  pxtool flc IN.flc OUTDIR [--flags N] [--depth 8|24] [--rgb]\n"
    "                                           every frame as OUTDIR/frame-NNNN.png\n"
    "  pxtool import IN.png OUT.pcx|- [--like PCX|ARCHIVE:MEMBER] [--remap [--dither]]\n"
    "                                           an 8-bit indexed PNG as an 8-bit PCX; --remap\n"
    "                                           maps any PNG onto the colours the game shows\n"
    "\"-\" writes to standard output. Exit status: 0 done, 1 failed, 2 bad usage.\n";

struct Options {
    int32_t flags = -1;  // -1: the command's default
    int32_t depth = 8;
    bool logical = false;
    bool rgb = false;
    std::string like;
    bool remap = false;
    bool dither = false;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "pxtool: %s\n", message.c_str());
    return EXIT_FAILED;
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "pxtool: %s\n%s", message.c_str(), USAGE);
    return EXIT_USAGE;
}

// Parses a number 0 to 65535 (decimal, 0x hex).
bool parse_number(const char* text, int32_t* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (!*text || *end || v < 0 || v > 0xFFFF) return false;
    *out = int32_t(v);
    return true;
}

int32_t tool_window_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    return plat_def_window_proc(window, message, wparam, lparam);
}

// The library's start-up order on the headless platform, with an 8-bit display.
void start_library() {
    headless_reset(HeadlessConfig{});
    plat_register_class("PXTOOL", CS_OWNDC, tool_window_proc);
    PlatWindow window = plat_create_window("PXTOOL", "pxtool", WS_POPUP, 0, 0, 640, 480);
    px_set_dc(plat_get_dc(window));
    px_realize_palette(px_make_palette());
    px_init();
    px_set_depth(8);
}

void display_palette(uint8_t out[768]) {
    const PlatPaletteEntry* e = headless_display_palette();
    for (int32_t i = 0; i < 256; ++i) {
        out[3 * i] = e[i].red;
        out[3 * i + 1] = e[i].green;
        out[3 * i + 2] = e[i].blue;
    }
}

// The active 8-bit buffer's top-left width x height pixels, with a palette.
IndexedImage active_area(int32_t width, int32_t height, const uint8_t palette[768]) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.reserve(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.pixels.push_back(uint8_t(px_get_pixel(x, y)));
    std::memcpy(image.palette, palette, 768);
    return image;
}

std::vector<uint8_t> to_rgb(const IndexedImage& image) {
    std::vector<uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (uint8_t v : image.pixels)
        rgb.insert(rgb.end(), image.palette + 3 * v, image.palette + 3 * v + 3);
    return rgb;
}

bool write_png(const std::string& path, const IndexedImage& image, bool rgb, std::string* error) {
    Bytes png =
        rgb ? encode_png_rgb(image.width, image.height, to_rgb(image)) : encode_png_indexed(image);
    if (png.empty()) {
        *error = path + ": cannot encode a " + std::to_string(image.width) + " x " +
                 std::to_string(image.height) + " PNG";
        return false;
    }
    return write_output(path, png, error);
}

// A file given as FILE or as ARCHIVE:MEMBER (a name that is an existing file is a file).
struct Source {
    std::string label;    // as given
    std::string archive;  // the archive, for a member
    std::string member;   // the member's name, for a member
    Bytes bytes;          // the file's or the member's bytes
    int32_t kind = -1;    // the member's kind; -1 for a file
};

bool load_source(const std::string& spec, Source* out, std::string* error) {
    out->label = spec;
    std::error_code ec;
    size_t colon = spec.rfind(':');
    if (std::filesystem::exists(spec, ec) || colon == std::string::npos || colon == 0 ||
        !std::filesystem::is_regular_file(spec.substr(0, colon), ec))
        return read_whole_file(spec, &out->bytes, error);
    out->archive = spec.substr(0, colon);
    out->member = spec.substr(colon + 1);
    Bytes file;
    Directory dir;
    if (!read_whole_file(out->archive, &file, error)) return false;
    if (!read_directory(file, &dir, error)) {
        *error = out->archive + ": " + *error;
        return false;
    }
    const DirectoryEntry* m = find_member(dir, out->member);
    if (!m) {
        *error = out->archive + ": member not found: " + out->member;
        return false;
    }
    std::string why = member_bounds_error(*m, file.size());
    if (!why.empty()) {
        *error = out->archive + ": " + why;
        return false;
    }
    out->bytes.assign(file.begin() + m->offset, file.begin() + m->offset + m->size);
    out->kind = m->kind;
    return true;
}

// Reads an archive's directory, reporting failures as pxtool does.
bool open_archive(const std::string& path, Bytes* file, Directory* dir, std::string* error) {
    if (!read_whole_file(path, file, error)) return false;
    if (read_directory(*file, dir, error)) return true;
    *error = path + ": " + *error;
    return false;
}

int cmd_list(const std::string& path) {
    Bytes file;
    Directory dir;
    std::string error;
    if (!open_archive(path, &file, &dir, &error)) return fail(error);
    std::printf("%-12s %10s %10s %4s\n", "NAME", "OFFSET", "SIZE", "KIND");
    int rc = EXIT_OK;
    for (const DirectoryEntry& m : dir.members)
        std::printf("%-12s %10u %10u %4u\n", m.name.c_str(), m.offset, m.size, m.kind);
    std::fflush(stdout);
    for (const DirectoryEntry& m : dir.members) {
        std::string why = member_bounds_error(m, file.size());
        if (!why.empty()) rc = fail(path + ": " + why);
    }
    return rc;
}

int cmd_extract(const std::string& archive, const std::string& member, const std::string& out) {
    Source src;
    std::string error;
    if (!load_source(archive + ":" + member, &src, &error)) return fail(error);
    if (!write_output(out, src.bytes, &error)) return fail(error);
    return EXIT_OK;
}

int cmd_pack(const std::string& out, const std::vector<std::string>& inputs) {
    std::vector<ArchiveMember> members;
    std::string error;
    for (const std::string& spec : inputs) {
        // NAME=FILE names the member; a file whose own name holds "=" is taken as it is.
        std::string in = spec, name;
        size_t equals = spec.find('=');
        std::error_code ec;
        if (equals != std::string::npos && equals > 0 && !std::filesystem::exists(spec, ec)) {
            name = spec.substr(0, equals);
            in = spec.substr(equals + 1);
        }
        ArchiveMember m;
        if (!read_whole_file(in, &m.data, &error)) return fail(error);
        m.name = name.empty() ? std::filesystem::path(in).filename().string() : name;
        if (m.name.size() > 12)
            return fail(spec + ": the member name \"" + m.name + "\" has " +
                        std::to_string(m.name.size()) +
                        " characters, but the archive's member names hold at most 12 (as in "
                        "VANTIT.PCX); give it "
                        "a shorter one with NAME=" +
                        in);
        std::string ext = std::filesystem::path(m.name).extension().string();
        for (char& c : ext) c = char(tolower(uint8_t(c)));
        m.kind = ext == ".pcx" ? uint8_t(MEMBER_PCX) : uint8_t(0);
        members.push_back(std::move(m));
    }
    Bytes archive = encode_archive(members, &error);
    if (archive.empty()) return fail(error);
    if (!write_output(out, archive, &error)) return fail(error);
    return EXIT_OK;
}

// Writes a one-member archive of a loose picture to a private temporary file, which the
// library's picture decoder reads; its path in *path.
bool temporary_archive(const Bytes& picture, const std::string& member, std::string* path,
                       std::string* error) {
    Bytes packed = encode_archive({ArchiveMember{member, picture, MEMBER_PCX}}, error);
    if (packed.empty()) return false;
    std::string name = (std::filesystem::temp_directory_path() / "pxtool-XXXXXX").string();
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    int fd = mkstemp(buf.data());
    if (fd < 0) {
        *error = "cannot create a temporary file: " + std::string(std::strerror(errno));
        return false;
    }
    close(fd);
    *path = buf.data();
    if (write_output(*path, packed, error)) return true;
    std::remove(path->c_str());
    return false;
}

// Decodes a picture through the library into *image (pixels as the library leaves them, the
// palette the display holds afterwards); the header already checked.
bool show_picture(const Source& src, const PcxHeader& h, int32_t flags, IndexedImage* image,
                  std::string* error) {
    if (uint64_t(h.width) * uint64_t(h.height) > MAX_PIXELS) {
        *error = src.label + ": the picture is too large";
        return false;
    }
    if (h.planes * h.bytes_per_line > MAX_PCX_LINE) {
        *error = src.label + ": its scan lines of " + std::to_string(h.planes * h.bytes_per_line) +
                 " bytes are longer than the library decodes (" + std::to_string(MAX_PCX_LINE) +
                 ")";
        return false;
    }
    start_library();
    std::string temp, archive = src.archive, member = src.member;
    if (archive.empty()) {
        member = "PICTURE.PCX";
        if (!temporary_archive(src.bytes, member, &temp, error)) return false;
        archive = temp;
    }
    int32_t lib = px_lib_open(archive.c_str());
    int32_t buffer = lib > 0 ? px_buffer_alloc(h.width, h.height) : -1;
    int32_t shown = PX_ERR_IO;
    if (buffer >= 0) {
        px_buffer_select(buffer);
        px_buffer_colors();
        // Drawn at (0, 0) of a buffer of the picture's own size, wherever its origin lies.
        px_move(0, 0);
        shown = px_show_pcx(member.c_str(), flags | PX_PCX_AT_POSITION, lib);
    }
    if (lib > 0) plat_file_close(PlatFile(lib));
    if (!temp.empty()) std::remove(temp.c_str());
    if (lib <= 0)
        *error = archive + ": the library cannot open it";
    else if (buffer < 0)
        *error = src.label + ": not enough memory for the picture";
    else if (shown != 0)
        *error = src.label + ": the library refuses the picture (" + std::to_string(shown) + ")";
    if (lib <= 0 || buffer < 0 || shown != 0) return false;
    uint8_t palette[768];
    display_palette(palette);
    *image = active_area(h.width, h.height, palette);
    return true;
}

// A file or member that should be a picture: its bytes and checked header.
bool load_picture(const std::string& input, Source* src, PcxHeader* h, std::string* error) {
    if (!load_source(input, src, error)) return false;
    // The library shows only members marked as pictures.
    if (src->kind >= 0 && src->kind != MEMBER_PCX) {
        *error = input + ": the member is not marked as a PCX picture (kind " +
                 std::to_string(src->kind) + ")";
        return false;
    }
    if (read_pcx_header(src->bytes, h, error)) return true;
    *error = input + ": " + *error;
    return false;
}

int cmd_pcx(const std::string& input, const std::string& out, int32_t flags, bool logical,
            bool rgb) {
    Source src;
    PcxHeader h;
    IndexedImage image;
    std::string error;
    if (!load_picture(input, &src, &h, &error)) return fail(error);
    if (!show_picture(src, h, flags, &image, &error)) return fail(error);
    // Pixel values index the picture's own colours unless the library fitted them into the
    // logical palette: then (and with --logical) the palette is the one the library holds.
    bool fitted = h.has_tail && !(flags & (PX_PCX_NO_PALETTE | PX_PCX_NO_FIT));
    if (!logical && !fitted) {
        if (h.has_tail)
            std::memcpy(image.palette, &src.bytes[src.bytes.size() - 768], 768);
        else
            std::memcpy(image.palette + 30, &src.bytes[16], 48);  // 16-colour pixels lie at 10-25
    }
    if (!write_png(out, image, rgb, &error)) return fail(error);
    return EXIT_OK;
}

// The pixel values a picture draws as the game shows it unfitted: how many, their range, and
// which of the system's static entries 0-9 and 246-255 it uses.
std::string pixel_summary(const IndexedImage& image) {
    size_t count[256] = {};
    for (uint8_t v : image.pixels) ++count[v];
    int32_t used = 0, lowest = -1, highest = 0;
    std::string statics;
    for (int32_t v = 0; v < 256; ++v) {
        if (!count[v]) continue;
        ++used;
        if (lowest < 0) lowest = v;
        highest = v;
        if (v < 10 || v > 245) statics += (statics.empty() ? "" : " ") + std::to_string(v);
    }
    return "pixels: " + std::to_string(used) + " values, " + std::to_string(lowest) + " to " +
           std::to_string(highest) + "; static entries: " + (statics.empty() ? "none" : statics) +
           "\n";
}

int cmd_info(const std::vector<std::string>& inputs) {
    int rc = EXIT_OK;
    for (const std::string& input : inputs) {
        Source src;
        std::string error, text;
        if (!load_source(input, &src, &error)) {
            rc = fail(error);
            continue;
        }
        std::string name = src.member.empty() ? input : src.member;
        bool ok = describe(name, src.bytes, &text, &error);
        // A picture is also decoded, to show which palette entries its pixels use.
        PcxHeader h;
        IndexedImage image;
        std::string why;
        bool shown = true;
        if (ok && (src.kind < 0 || src.kind == MEMBER_PCX) &&
            read_pcx_header(src.bytes, &h, &why)) {
            shown = show_picture(src, h, PX_PCX_NO_PALETTE, &image, &why);
            if (shown) text += pixel_summary(image);
        }
        if (!text.empty()) std::printf("%s: %s", input.c_str(), text.c_str());
        std::fflush(stdout);
        if (!ok) rc = fail(input + ": " + error);
        if (!shown) rc = fail(why);
    }
    return rc;
}

// A 24-bit frame as RGB, top row first (the buffer holds blue, green, red).
std::vector<uint8_t> active_rgb24(int32_t width, int32_t height) {
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> row(size_t(width) * 3);
    rgb.reserve(size_t(width) * size_t(height) * 3);
    for (int32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        px_get_row(y, row.data(), int32_t(row.size()));
        for (int32_t x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    return rgb;
}

int cmd_flc(const std::string& input, const std::string& outdir, int32_t flags, int32_t depth,
            bool rgb) {
    Bytes file;
    std::string error, report;
    if (!read_whole_file(input, &file, &error)) return fail(error);
    if (!walk_flic(file, &report, &error)) return fail(input + ": " + error);
    uint32_t width = get16le(&file[8]), height = get16le(&file[10]);
    if (width == 0 || height == 0) return fail(input + ": the animation has no pixels");
    if (width > uint32_t(MAX_FLIC_WIDTH))
        return fail(input + ": the animation is wider than 10240 pixels");
    if (uint64_t(width) * height > MAX_PIXELS) return fail(input + ": the animation is too large");
    std::error_code ec;
    std::filesystem::create_directories(outdir, ec);
    if (!std::filesystem::is_directory(outdir, ec))
        return fail(outdir + ": cannot create the directory");

    start_library();
    FlicContext ctx = {};
    int32_t rc = px_flic_open(input.c_str(), &ctx);
    if (rc != 0)
        return fail(input + ": the library cannot open the animation (" + std::to_string(rc) + ")");
    if (flags & PX_FLIC_FROM_MEMORY) {
        // The library takes the block's size as a 32-bit count.
        if (file.size() > size_t(INT32_MAX)) {
            px_flic_close(&ctx);
            return fail(input + ": too large to play from memory");
        }
        px_flic_buffer(file.data(), int32_t(file.size()));
    }
    px_set_depth(depth);
    int32_t buffer = px_buffer_alloc(ctx.width, ctx.height);
    if (buffer < 0) {
        px_flic_close(&ctx);
        return fail(input + ": not enough memory for the animation");
    }
    px_buffer_select(buffer);
    px_buffer_colors();
    px_move(0, 0);
    int32_t frames = 0;
    int result = EXIT_OK;
    // An offline conversion never waits for the frame delays.
    while (result == EXIT_OK && px_flic_play(&ctx, 1, flags | PX_FLIC_NO_DELAY) == 1) {
        if (++frames > MAX_FRAMES) {
            result = fail(input + ": too many frames (damaged)");
            break;
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", frames);
        std::string path = (std::filesystem::path(outdir) / name).string();
        bool ok;
        if (depth == 8) {
            uint8_t palette[768];
            display_palette(palette);
            ok = write_png(path, active_area(ctx.width, ctx.height, palette), rgb, &error);
        } else {
            Bytes png = encode_png_rgb(ctx.width, ctx.height, active_rgb24(ctx.width, ctx.height));
            ok = !png.empty() && write_output(path, png, &error);
        }
        if (!ok) result = fail(error.empty() ? path + ": cannot encode the frame" : error);
    }
    px_flic_close(&ctx);
    px_flic_buffer(nullptr, 0);
    if (result != EXIT_OK) return result;
    if (frames == 0) return fail(input + ": no frame could be played (damaged)");
    std::printf("%d frames\n", frames);
    return EXIT_OK;
}

// The colours a picture shown as stored gets on the screen: its palette's entries 10-245 and
// the system's static colours at 0-9 and 246-255, whatever the palette says there.
void shown_palette(const uint8_t palette[768], uint8_t out[768]) {
    const PlatPaletteEntry* system = headless_display_palette();
    std::memcpy(out, palette, 768);
    for (int32_t v = 0; v < 256; ++v) {
        if (v >= 10 && v <= 245) continue;
        out[3 * v] = system[v].red;
        out[3 * v + 1] = system[v].green;
        out[3 * v + 2] = system[v].blue;
    }
}

// The entry of the palette nearest to a colour (squared distance in RGB; the lowest entry of
// equals).
uint8_t nearest_entry(const uint8_t palette[768], int32_t r, int32_t g, int32_t b) {
    int32_t best = 0, best_distance = INT32_MAX;
    for (int32_t v = 0; v < 256 && best_distance > 0; ++v) {
        int32_t dr = r - palette[3 * v], dg = g - palette[3 * v + 1], db = b - palette[3 * v + 2];
        int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = v;
        }
    }
    return uint8_t(best);
}

// Maps RGB pixels onto the palette, nearest colour first, optionally spreading each pixel's
// error onto its neighbours (Floyd-Steinberg: 7/16 right, 3/16, 5/16 and 1/16 below). Returns
// the number of pixels whose colour changed.
size_t remap_pixels(const std::vector<uint8_t>& rgb, int32_t width, int32_t height,
                    const uint8_t palette[768], bool dither, std::vector<uint8_t>* out) {
    out->assign(size_t(width) * size_t(height), 0);
    // Errors carried to this row and the next, three channels a pixel, one spare pixel each side.
    std::vector<int32_t> here(size_t(width + 2) * 3, 0), below(size_t(width + 2) * 3, 0);
    size_t moved = 0;
    for (int32_t y = 0; y < height; ++y) {
        std::fill(below.begin(), below.end(), 0);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* c = &rgb[(size_t(y) * width + x) * 3];
            int32_t want[3];
            for (int32_t k = 0; k < 3; ++k)
                want[k] = std::clamp(c[k] + here[size_t(x + 1) * 3 + k] / 16, 0, 255);
            uint8_t v = nearest_entry(palette, want[0], want[1], want[2]);
            (*out)[size_t(y) * width + x] = v;
            const uint8_t* got = palette + 3 * v;
            if (got[0] != c[0] || got[1] != c[1] || got[2] != c[2]) ++moved;
            if (!dither) continue;
            for (int32_t k = 0; k < 3; ++k) {
                int32_t e = want[k] - got[k];
                here[size_t(x + 2) * 3 + k] += 7 * e;
                below[size_t(x) * 3 + k] += 3 * e;
                below[size_t(x + 1) * 3 + k] += 5 * e;
                below[size_t(x + 2) * 3 + k] += e;
            }
        }
        std::swap(here, below);
    }
    return moved;
}

int cmd_import(const std::string& input, const std::string& out, const std::string& like,
               bool remap, bool dither) {
    Bytes file;
    std::string error;
    if (!read_whole_file(input, &file, &error)) return fail(error);
    // The limits are checked on the header, before a pixel is decoded. Scan lines are padded to
    // an even length.
    PngHeader header;
    if (!read_png_header(file.data(), file.size(), &header, &error))
        return fail(input + ": " + error);
    if ((uint64_t(header.width) + 1) / 2 * 2 > uint64_t(MAX_PCX_LINE))
        return fail(input + ": " + std::to_string(header.width) +
                    " pixels wide; the game's picture decoder takes at most " +
                    std::to_string(MAX_PCX_LINE - 1));
    int32_t xmin = 0, ymin = 0;
    Source ref;
    PcxHeader h;
    if (!like.empty()) {
        if (!load_source(like, &ref, &error)) return fail(error);
        if (!read_pcx_header(ref.bytes, &h, &error)) return fail(like + ": " + error);
        if (uint32_t(h.width) != header.width || uint32_t(h.height) != header.height)
            return fail(input + " is " + std::to_string(header.width) + " x " +
                        std::to_string(header.height) + " but " + like + " is " +
                        std::to_string(h.width) + " x " + std::to_string(h.height));
        xmin = h.xmin;
        ymin = h.ymin;
    }
    if (!remap && header.colour_type != 3)
        return fail(input + ": not an 8-bit indexed picture (colour type " +
                    std::to_string(header.colour_type) +
                    "); save it with an indexed palette of at most 256 colours, or give --remap "
                    "(with --like for "
                    "the palette) to map it onto the game's colours");
    PngPicture picture;
    if (!decode_png(file.data(), file.size(), &picture, &error)) return fail(input + ": " + error);
    IndexedImage& image = picture.image;

    // Pictures the game shows as stored draw entries 0-9 and 246-255 in the system's colours,
    // whatever the picture's palette says there.
    start_library();
    if (!remap) {
        uint8_t shown[768];
        shown_palette(image.palette, shown);
        size_t off_colour = 0;
        for (uint8_t v : image.pixels)
            if (std::memcmp(image.palette + 3 * v, shown + 3 * v, 3) != 0) ++off_colour;
        if (off_colour)
            return fail(input + ": " + std::to_string(off_colour) +
                        " pixels use palette entries 0-9 or 246-255 in colours the game does not "
                        "show there (it "
                        "shows the system's); --remap moves them to the nearest colours it shows");
        Bytes pcx = encode_pcx8(image, xmin, ymin);
        if (pcx.empty())
            return fail(input + ": cannot encode it as a PCX picture at (" + std::to_string(xmin) +
                        ", " + std::to_string(ymin) + ")");
        if (!write_output(out, pcx, &error)) return fail(error);
        return EXIT_OK;
    }

    // The colours to map onto: the original's palette with --like, else the picture's own.
    uint8_t target[768] = {};
    if (!like.empty() && h.has_tail)
        std::memcpy(target, &ref.bytes[ref.bytes.size() - 768], 768);
    else if (picture.indexed)
        std::memcpy(target, image.palette, 768);
    else
        return fail(
            input +
            ": a picture without a palette needs --like to give the palette to map it onto");
    shown_palette(target, target);
    if (picture.indexed) picture.rgb = to_rgb(image);
    size_t moved =
        remap_pixels(picture.rgb, image.width, image.height, target, dither, &image.pixels);
    std::memcpy(image.palette, target, 768);
    Bytes pcx = encode_pcx8(image, xmin, ymin);
    if (pcx.empty())
        return fail(input + ": cannot encode it as a PCX picture at (" + std::to_string(xmin) +
                    ", " + std::to_string(ymin) + ")");
    if (!write_output(out, pcx, &error)) return fail(error);
    std::fprintf(stderr, "pxtool: %zu of %zu pixels moved to the nearest colour the game shows%s\n",
                 moved, image.pixels.size(), dither ? " (dithered)" : "");
    return EXIT_OK;
}

enum OptionId {
    OPT_VERSION = 256,
    OPT_FLAGS,
    OPT_DEPTH,
    OPT_LOGICAL,
    OPT_RGB,
    OPT_LIKE,
    OPT_REMAP,
    OPT_DITHER
};

const struct option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"flags", required_argument, nullptr, OPT_FLAGS},
    {"depth", required_argument, nullptr, OPT_DEPTH},
    {"logical", no_argument, nullptr, OPT_LOGICAL},
    {"rgb", no_argument, nullptr, OPT_RGB},
    {"like", required_argument, nullptr, OPT_LIKE},
    {"remap", no_argument, nullptr, OPT_REMAP},
    {"dither", no_argument, nullptr, OPT_DITHER},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    bool seen_flags = false, seen_depth = false;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":h", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
        case 'h': std::fputs(USAGE, stdout); return EXIT_OK;
        case OPT_VERSION: std::puts("pxtool " PXTOOL_VERSION); return EXIT_OK;
        case OPT_FLAGS:
        case OPT_DEPTH: {
            int32_t v = 0;
            if (!parse_number(optarg, &v)) return usage_error(std::string("bad number: ") + optarg);
            if (c == OPT_FLAGS) {
                opt.flags = v;
                seen_flags = true;
            } else {
                opt.depth = v;
                seen_depth = true;
            }
            break;
        }
        case OPT_LOGICAL: opt.logical = true; break;
        case OPT_RGB: opt.rgb = true; break;
        case OPT_LIKE: opt.like = optarg; break;
        case OPT_REMAP: opt.remap = true; break;
        case OPT_DITHER: opt.dither = true; break;
        case ':': return usage_error(std::string(argv[optind - 1]) + " needs a value");
        default: return usage_error(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    std::vector<std::string> args(argv + optind, argv + argc);
    if (args.empty()) return usage_error("no command");
    std::string cmd = args[0];
    args.erase(args.begin());

    // Each option belongs to the commands it changes.
    if (seen_flags && cmd != "pcx" && cmd != "flc")
        return usage_error("--flags applies to pcx and flc only");
    if (seen_depth && cmd != "flc") return usage_error("--depth applies to flc only");
    if (opt.logical && cmd != "pcx") return usage_error("--logical applies to pcx only");
    if (opt.rgb && cmd != "pcx" && cmd != "flc")
        return usage_error("--rgb applies to pcx and flc only");
    if (!opt.like.empty() && cmd != "import") return usage_error("--like applies to import only");
    if (opt.remap && cmd != "import") return usage_error("--remap applies to import only");
    if (opt.dither && !opt.remap) return usage_error("--dither applies to import --remap only");

    if (cmd == "list" && args.size() == 1) return cmd_list(args[0]);
    if (cmd == "info" && !args.empty()) return cmd_info(args);
    if (cmd == "extract" && args.size() == 3) return cmd_extract(args[0], args[1], args[2]);
    if (cmd == "pack" && args.size() >= 2)
        return cmd_pack(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    if (cmd == "pcx" && args.size() == 2)
        return cmd_pcx(args[0], args[1], opt.flags < 0 ? PX_PCX_NO_FIT : opt.flags, opt.logical,
                       opt.rgb);
    if (cmd == "flc" && args.size() == 2) {
        if (opt.depth != 8 && opt.depth != 24) return usage_error("--depth must be 8 or 24");
        if (args[1] == "-")
            return usage_error("flc writes one file a frame: give a directory, not -");
        if (opt.depth == 24 && !opt.rgb) opt.rgb = true;
        return cmd_flc(args[0], args[1], opt.flags < 0 ? 0 : opt.flags, opt.depth, opt.rgb);
    }
    if (cmd == "import" && args.size() == 2)
        return cmd_import(args[0], args[1], opt.like, opt.remap, opt.dither);
    if (cmd == "list" || cmd == "info" || cmd == "extract" || cmd == "pack" || cmd == "pcx" ||
        cmd == "flc" || cmd == "import")
        return usage_error("wrong number of arguments for " + cmd);
    return usage_error("unknown command " + cmd);
}
