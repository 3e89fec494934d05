// pxtool: lists, extracts and packs image library archives, and renders PCX pictures and
// FLI/FLC animations to PNG through the library's own decoders (on the headless platform).
//
//   pxtool list ARCHIVE
//   pxtool extract ARCHIVE MEMBER OUTFILE
//   pxtool pack OUT.gxi FILE...
//   pxtool pcx IN.pcx|ARCHIVE:MEMBER OUT.png [--flags N] [--logical]
//   pxtool flc IN.flc OUTDIR [--flags N] [--depth 8|24]
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"
#include "platform/headless.h"
#include "tools/encoders/encoders.h"

namespace {

enum ExitCode { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

constexpr size_t RECORD_SIZE = 24;
constexpr size_t BLOCK_SIZE = 33 * RECORD_SIZE;
// As the library: a longer chain is damaged.
constexpr int32_t MAX_BLOCKS = 4096;
// An animation that keeps producing frames past this is taken as damaged.
constexpr int32_t MAX_FRAMES = 100000;

const char USAGE[] =
    "usage: pxtool list ARCHIVE\n"
    "       pxtool extract ARCHIVE MEMBER OUTFILE\n"
    "       pxtool pack OUT.gxi FILE...\n"
    "       pxtool pcx IN.pcx|ARCHIVE:MEMBER OUT.png [--flags N] [--logical]\n"
    "       pxtool flc IN.flc OUTDIR [--flags N] [--depth 8|24]\n";

int fail(const std::string& message) {
    fprintf(stderr, "pxtool: %s\n", message.c_str());
    return EXIT_FAILED;
}

int usage(const std::string& message) {
    fprintf(stderr, "pxtool: %s\n%s", message.c_str(), USAGE);
    return EXIT_USAGE;
}

bool read_file(const std::string& path, Bytes* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool write_file(const std::string& path, const Bytes& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

uint32_t get16le(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get32le(const uint8_t* p) { return get16le(p) | get16le(p + 2) << 16; }

// Parses a non-negative number argument.
bool parse_number(const char* text, int32_t* out) {
    char* end = nullptr;
    long v = strtol(text, &end, 0);
    if (!*text || *end || v < 0 || v > 0xFFFF) return false;
    *out = int32_t(v);
    return true;
}

// Writes width x height RGB pixels (3 bytes each, top row first) as a PNG.
bool write_png(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.data() + size_t(y) * size_t(width) * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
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

// The 8-bit buffer's area at (x0, y0) through a palette of 256 RGB triples.
std::vector<uint8_t> area_rgb(int32_t x0, int32_t y0, int32_t width, int32_t height, const uint8_t* palette) {
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(width) * size_t(height) * 3);
    for (int32_t y = y0; y < y0 + height; ++y) {
        for (int32_t x = x0; x < x0 + width; ++x) {
            int32_t v = px_get_pixel(x, y);
            const uint8_t* c = palette + 3 * (v < 0 ? 0 : v);
            rgb.insert(rgb.end(), c, c + 3);
        }
    }
    return rgb;
}

void display_palette(uint8_t out[768]) {
    const PlatPaletteEntry* e = headless_display_palette();
    for (int32_t i = 0; i < 256; ++i) {
        out[3 * i] = e[i].red;
        out[3 * i + 1] = e[i].green;
        out[3 * i + 2] = e[i].blue;
    }
}

int cmd_list(const std::string& path) {
    Bytes file;
    if (!read_file(path, &file)) return fail("cannot read " + path);
    printf("%-12s %10s %10s %4s\n", "NAME", "OFFSET", "SIZE", "KIND");
    size_t block = 0;
    for (int32_t blocks = 1;; ++blocks) {
        if (blocks > MAX_BLOCKS) return fail(path + ": directory chain does not end (damaged)");
        for (size_t r = 0;; ++r) {
            size_t at = block + r * RECORD_SIZE;
            if (r == 33 || at + RECORD_SIZE > file.size())
                return fail(path + ": directory block at " + std::to_string(block) + " has no end record (damaged)");
            const uint8_t* rec = file.data() + at;
            if (rec[0] == 0xFF) {
                uint32_t next = get32le(rec + 12);
                if (next == 0) return EXIT_OK;
                block = next;
                break;
            }
            // Names come from the file: bytes that would not print are shown escaped.
            std::string name;
            for (size_t k = 0; k < 12 && rec[k]; ++k) {
                char hex[5];
                snprintf(hex, sizeof hex, "\\x%02X", rec[k]);
                name += rec[k] >= 32 && rec[k] < 127 ? std::string(1, char(rec[k])) : std::string(hex);
            }
            uint32_t offset = get32le(rec + 12), size = get32le(rec + 16);
            printf("%-12s %10u %10u %4u\n", name.c_str(), offset, size, rec[20]);
            if (uint64_t(offset) + size > file.size())
                fprintf(stderr, "pxtool: %s: member %s runs past the end of the file\n", path.c_str(), name.c_str());
        }
    }
}

// Reads a member through the library; the archive is opened here.
int read_member(const std::string& archive, const std::string& name, int32_t* library, Bytes* out) {
    int32_t lib = px_lib_open(archive.c_str());
    if (lib == 0) return fail("cannot open " + archive);
    if (lib < 0) return fail(archive + ": cannot read its directory");
    int32_t size = px_lib_find(name.c_str(), lib);
    if (size == PX_ERR_NOT_FOUND) return fail(archive + ": no member named " + name);
    if (size < 0) return fail(archive + ": read error while searching (damaged)");
    out->assign(size_t(size), 0);
    int32_t rc = px_lib_read(out->data(), size, lib);
    if (rc == PX_ERR_SHORT_READ) return fail(archive + ": member " + name + " is cut short (damaged)");
    if (rc != 0) return fail(archive + ": read error");
    *library = lib;
    return EXIT_OK;
}

int cmd_extract(const std::string& archive, const std::string& member, const std::string& out) {
    start_library();
    int32_t lib = 0;
    Bytes data;
    int rc = read_member(archive, member, &lib, &data);
    if (rc != EXIT_OK) return rc;
    if (!write_file(out, data)) return fail("cannot write " + out);
    return EXIT_OK;
}

int cmd_pack(const std::string& out, const std::vector<std::string>& inputs) {
    std::vector<ArchiveMember> members;
    for (const std::string& in : inputs) {
        ArchiveMember m;
        if (!read_file(in, &m.data)) return fail("cannot read " + in);
        m.name = std::filesystem::path(in).filename().string();
        std::string ext = std::filesystem::path(in).extension().string();
        for (char& c : ext) c = char(tolower(uint8_t(c)));
        m.kind = ext == ".pcx" ? uint8_t(MEMBER_PCX) : uint8_t(0);
        members.push_back(std::move(m));
    }
    std::string error;
    Bytes archive = encode_archive(members, &error);
    if (archive.empty()) return fail(error);
    if (!write_file(out, archive)) return fail("cannot write " + out);
    return EXIT_OK;
}

int cmd_pcx(const std::string& input, const std::string& out, int32_t flags, bool logical) {
    start_library();
    std::string archive = input, member;
    std::string temp;
    if (!std::filesystem::is_regular_file(input) && input.find(':') != std::string::npos) {
        archive = input.substr(0, input.rfind(':'));
        member = input.substr(input.rfind(':') + 1);
    } else {
        // A loose picture goes into a temporary one-member archive, which px_show_pcx reads.
        Bytes data;
        if (!read_file(input, &data)) return fail("cannot read " + input);
        std::string error;
        Bytes packed = encode_archive({ArchiveMember{"PICTURE.PCX", data, MEMBER_PCX}}, &error);
        char name[] = "/tmp/pxtool-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) return fail("cannot create a temporary file");
        close(fd);
        temp = archive = name;
        member = "PICTURE.PCX";
        if (packed.empty() || !write_file(temp, packed)) {
            std::remove(temp.c_str());
            return fail("cannot write a temporary file");
        }
    }
    int32_t lib = 0;
    Bytes data;
    int rc = read_member(archive, member, &lib, &data);
    if (rc == EXIT_OK && (data.size() < 128 || data[0] != 10)) rc = fail(input + ": not a PCX picture");
    if (rc != EXIT_OK) {
        if (!temp.empty()) std::remove(temp.c_str());
        return rc;
    }
    int32_t xmin = int32_t(get16le(&data[4])), ymin = int32_t(get16le(&data[6]));
    int32_t width = int32_t(get16le(&data[8])) - xmin + 1, height = int32_t(get16le(&data[10])) - ymin + 1;
    int32_t x0 = (flags & PX_PCX_AT_POSITION) ? 0 : xmin, y0 = (flags & PX_PCX_AT_POSITION) ? 0 : ymin;
    if (width <= 0 || height <= 0) rc = fail(input + ": picture bounds are reversed (damaged)");
    int32_t buffer = rc == EXIT_OK ? px_buffer_alloc(x0 + width, y0 + height) : -1;
    if (rc == EXIT_OK && buffer < 0) rc = fail("not enough memory for the picture");
    if (rc == EXIT_OK) {
        px_buffer_select(buffer);
        px_buffer_colors();
        px_move(0, 0);
        int32_t shown = px_show_pcx(member.c_str(), flags, lib);
        if (shown != 0) rc = fail(input + ": the picture cannot be shown (damaged or not a PCX picture)");
    }
    if (!temp.empty()) std::remove(temp.c_str());
    if (rc != EXIT_OK) return rc;

    uint8_t palette[768];
    display_palette(palette);
    if (!logical) {
        // The picture's own colours: its 256-colour tail, or its 16 header colours at 10-25
        // (where the decoder puts 16-colour pixels) over the system's.
        size_t tail = data.size() >= 128 + 769 ? data.size() - 769 : 0;
        if (data[1] == 5 && tail && data[tail] == 12) {
            std::memcpy(palette, &data[tail + 1], 768);
        } else {
            std::memcpy(palette + 30, &data[16], 48);
        }
    }
    if (!write_png(out, width, height, area_rgb(x0, y0, width, height, palette))) return fail("cannot write " + out);
    return EXIT_OK;
}

int cmd_flc(const std::string& input, const std::string& outdir, int32_t flags, int32_t depth) {
    start_library();
    FlicContext ctx = {};
    int32_t rc = px_flic_open(input.c_str(), &ctx);
    if (rc == PX_ERR_CANNOT_OPEN) return fail("cannot open " + input);
    if (rc != 0) return fail(input + ": not an FLI/FLC animation");
    Bytes file;
    if (flags & PX_FLIC_FROM_MEMORY) {
        if (!read_file(input, &file)) return fail("cannot read " + input);
        px_flic_buffer(file.data(), int32_t(file.size()));
    }
    if (ctx.width == 0 || ctx.height == 0) return fail(input + ": the animation has no pixels");
    std::error_code ec;
    std::filesystem::create_directories(outdir, ec);
    if (!std::filesystem::is_directory(outdir)) return fail("cannot create " + outdir);

    px_set_depth(depth);
    int32_t x0 = 0, y0 = 0;
    int32_t buffer = px_buffer_alloc(ctx.width, ctx.height);
    if (buffer < 0) return fail("not enough memory for the animation");
    px_buffer_select(buffer);
    px_buffer_colors();
    px_move(x0, y0);
    int32_t frames = 0;
    while (px_flic_play(&ctx, 1, flags) == 1) {
        if (++frames > MAX_FRAMES) return fail(input + ": too many frames (damaged)");
        std::vector<uint8_t> rgb;
        if (depth == 8) {
            uint8_t palette[768];
            display_palette(palette);
            rgb = area_rgb(0, 0, ctx.width, ctx.height, palette);
        } else {
            for (int32_t y = 0; y < ctx.height; ++y) {
                const uint8_t* row = px_active.pixels + (px_active.max_row - y) * px_active.row_bytes;
                for (int32_t x = 0; x < ctx.width; ++x) rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
            }
        }
        char name[32];
        snprintf(name, sizeof name, "/frame-%04d.png", frames);
        if (!write_png(outdir + name, ctx.width, ctx.height, rgb)) return fail("cannot write " + outdir + name);
    }
    px_flic_close(&ctx);
    px_flic_buffer(nullptr, 0);
    if (frames == 0) return fail(input + ": no frame could be played (damaged)");
    printf("%d frames\n", frames);
    return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage("no command");
    std::string cmd = argv[1];
    std::vector<std::string> args;
    int32_t flags = -1, depth = 8;
    bool logical = false;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--flags" || a == "--depth") {
            if (i + 1 >= argc) return usage(a + " needs a value");
            int32_t v = 0;
            if (!parse_number(argv[++i], &v)) return usage(std::string("bad value for ") + a + ": " + argv[i]);
            if (a == "--flags") flags = v;
            else depth = v;
        } else if (a == "--logical") {
            logical = true;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            return usage("unknown option " + a);
        } else {
            args.push_back(a);
        }
    }
    if (cmd == "list" && args.size() == 1) return cmd_list(args[0]);
    if (cmd == "extract" && args.size() == 3) return cmd_extract(args[0], args[1], args[2]);
    if (cmd == "pack" && args.size() >= 2) return cmd_pack(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    if (cmd == "pcx" && args.size() == 2) return cmd_pcx(args[0], args[1], flags < 0 ? PX_PCX_NO_FIT : flags, logical);
    if (cmd == "flc" && args.size() == 2) {
        if (depth != 8 && depth != 24) return usage("--depth must be 8 or 24");
        return cmd_flc(args[0], args[1], flags < 0 ? 0 : flags, depth);
    }
    return usage("bad command or arguments");
}
