// px_show_pcx against SDL2_image's and libavcodec's PCX decoders, and px_flic_play against
// libavcodec's FLIC decoder, each pair on the same bytes. Two kinds of input: the game's own files
// (the farewell and machine pictures from the generated archives, both car animations), and
// synthetic ones made with the project's encoders: a busy 640 x 480 picture in 147 colours, the
// same picture with a strip that uses all 256 indexes (so that fitting it merges 20 colours), and a
// 640 x 480 animation of a shape moving over such a picture. With VANTOREL_BENCH_CORPUS naming a
// folder made by bench/make_corpus.sh, every picture and animation of it as well (16-colour
// pictures written as 4-plane PCX, animations encoded as FLC, and as FLI at 320 x 200). Before
// timing, each picture and animation is decoded once by both sides and the pixels compared.
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"
#include "image/flic_layout.h"
#include "image/flic_wide.h"
#include "image/image_internal.h"
#include "platform/byte_order.h"
#include "platform/headless.h"
#include "tools/encoders/encoders.h"

namespace {

constexpr int32_t W = 640, H = 480, FRAMES = 36;

// One picture: the archive that holds it, its member name, and the member's bytes.
struct Picture {
    std::string label;
    std::string archive;
    std::string member;
    Bytes pcx;
    int32_t width = W, height = H;  // of the buffer it is shown in
};

// One animation: its file and its bytes; the game's origin and flags for it.
struct Animation {
    std::string label;
    std::string path;
    Bytes flc;
    int32_t game_flags;
    int32_t x, y;
    int32_t width = W, height = H;  // of the buffer it is played in
};

struct Inputs {
    std::string dir;  // where the synthetic inputs were written
    std::vector<Picture> pictures;
    std::vector<Animation> animations;
};

// A picture like the game's art: a smooth vertical gradient with a sun, stripes of panels,
// circles and small lettering-like texture, in palette indexes 10 to 245. With all_indexes, a
// strip along the top holds every value 0 to 255.
std::vector<uint8_t> busy_pixels(int32_t shift, bool all_indexes = false) {
    std::vector<uint8_t> p(size_t(W) * H);
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            int32_t v = 10 + y * 60 / H;  // sky gradient: long runs
            int32_t dx = x - 480, dy = y - 120;
            if (dx * dx + dy * dy < 60 * 60) v = 80 + (dx * dx + dy * dy) / 400;
            if (y > 300) v = 100 + ((x / 40 + y / 30) % 2) * 20 + (y - 300) / 12;  // panels
            if (y > 320 && y < 360 && x % 9 < 5 && (x / 9 + y) % 3)
                v = 200 + (x * y) % 30;  // texture
            int32_t cx = x - 150 - shift, cy = y - 250;
            if (cx * cx + cy * cy < 70 * 70)
                v = 160 + (std::abs(cx) + std::abs(cy)) % 40;  // the mover
            if (all_indexes && y < 8) v = (x / 2 + y * 37) & 255;
            p[size_t(y) * W + x] = uint8_t(v);
        }
    }
    return p;
}

void make_palette(uint8_t palette[768]) {
    for (int32_t i = 0; i < 256; ++i) {
        palette[3 * i] = uint8_t(i);
        palette[3 * i + 1] = uint8_t((i * 3) & 255);
        palette[3 * i + 2] = uint8_t(255 - i);
    }
}

void write(const std::string& path, const Bytes& b) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

Bytes read_file(const std::string& path) {
    Bytes b;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return b;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + got);
    fclose(f);
    return b;
}

int32_t window_proc(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    return plat_def_window_proc(window, message, wparam, lparam);
}

void start_library(int32_t width = W, int32_t height = H) {
    headless_reset(HeadlessConfig{});
    px_gfx_reset();
    px_image_reset();
    plat_register_class("PXBENCH", CS_OWNDC, window_proc);
    PlatWindow window = plat_create_window("PXBENCH", "bench", WS_POPUP, 0, 0, width, height);
    px_set_dc(plat_get_dc(window));
    px_realize_palette(px_make_palette());
    px_init();
    px_set_depth(8);
    px_buffer_select(px_buffer_alloc(width, height));
    px_buffer_colors();
}

// The bytes of one archive member, read through the library itself.
Bytes member_bytes(const std::string& archive, const std::string& member) {
    start_library();
    int32_t lib = px_lib_open(archive.c_str());
    if (lib <= 0) return {};
    int32_t size = px_lib_find(member.c_str(), lib);
    if (size <= 0) return {};
    Bytes b(size_t(size), 0);
    if (px_lib_read(b.data(), size, lib) != 0) b.clear();
    return b;
}

Inputs make_inputs(const std::string& data_dir) {
    Inputs in;
    char dir[] = "/tmp/bench_image-XXXXXX";
    if (!mkdtemp(dir)) abort();
    in.dir = dir;

    IndexedImage im;
    im.width = W;
    im.height = H;
    make_palette(im.palette);
    std::string error;
    for (bool all : {false, true}) {
        im.pixels = busy_pixels(0, all);
        Picture p;
        p.label = all ? "busy256" : "busy147";
        p.archive = in.dir + "/" + p.label + ".gxi";
        p.member = "BUSY.PCX";
        p.pcx = encode_pcx8(im);
        write(p.archive, encode_archive({ArchiveMember{p.member, p.pcx, MEMBER_PCX}}, &error));
        in.pictures.push_back(p);
    }
    // The game's pictures, where the build has made them.
    const struct {
        const char* label;
        const char* archive;
        const char* member;
    } game_pictures[] = {{"EXIT.PCX", "slots.gxi", "EXIT.PCX"},
                         {"slotvan1.pcx", "vantor.gxi", "slotvan1.pcx"}};
    for (const auto& g : game_pictures) {
        Picture p;
        p.label = g.label;
        p.archive = data_dir + "/" + g.archive;
        p.member = g.member;
        p.pcx = member_bytes(p.archive, p.member);
        if (p.pcx.empty()) {
            std::fprintf(stderr, "bench_image: %s not found in %s, left out\n", g.member,
                         p.archive.c_str());
            continue;
        }
        in.pictures.push_back(p);
    }

    std::vector<std::vector<uint8_t>> frames;
    for (int32_t f = 0; f < FRAMES; ++f) frames.push_back(busy_pixels(f * 9));
    Animation moving;
    moving.label = "moving.flc";
    moving.flc = encode_flc(W, H, 55, im.palette, frames);
    moving.path = in.dir + "/moving.flc";
    moving.game_flags = PX_FLIC_FROM_MEMORY;
    moving.x = moving.y = 0;
    write(moving.path, moving.flc);
    in.animations.push_back(moving);
    // The game plays car.FLC at (429, 97) and car2.FLC at the top-left corner.
    const struct {
        const char* name;
        int32_t flags, x, y;
    } game_animations[] = {{"car.FLC", PX_FLIC_FROM_MEMORY | PX_FLIC_AT_POSITION, 429, 97},
                           {"car2.FLC", PX_FLIC_FROM_MEMORY, 0, 0}};
    for (const auto& g : game_animations) {
        Animation a;
        a.label = g.name;
        a.path = data_dir + "/" + g.name;
        a.flc = read_file(a.path);
        a.game_flags = g.flags;
        a.x = g.x;
        a.y = g.y;
        if (a.flc.size() < 128) {
            std::fprintf(stderr, "bench_image: %s not found, left out\n", a.path.c_str());
            continue;
        }
        in.animations.push_back(a);
    }
    return in;
}

// An 8-bit picture decoded by SDL2_image: its indexes, top row first, and its palette.
bool sdl_indexes(const Bytes& pcx, IndexedImage* out) {
    SDL_RWops* rw = SDL_RWFromConstMem(pcx.data(), int(pcx.size()));
    SDL_Surface* s = IMG_LoadPCX_RW(rw);
    SDL_RWclose(rw);
    if (!s) return false;
    bool ok = s->format->BitsPerPixel == 8 && s->format->palette;
    if (ok) {
        out->width = s->w;
        out->height = s->h;
        out->pixels.resize(size_t(s->w) * size_t(s->h));
        for (int32_t y = 0; y < s->h; ++y)
            std::memcpy(&out->pixels[size_t(y) * s->w],
                        static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch, size_t(s->w));
        std::memset(out->palette, 0, sizeof out->palette);
        for (int32_t i = 0; i < s->format->palette->ncolors && i < 256; ++i) {
            out->palette[3 * i] = s->format->palette->colors[i].r;
            out->palette[3 * i + 1] = s->format->palette->colors[i].g;
            out->palette[3 * i + 2] = s->format->palette->colors[i].b;
        }
    }
    SDL_FreeSurface(s);
    return ok;
}

// BYTE_RUN lines of literal packets, for the FLI writer below.
Bytes fli_byte_run(const std::vector<uint8_t>& f, int32_t w, int32_t h) {
    Bytes b;
    for (int32_t y = 0; y < h; ++y) {
        b.push_back(0);
        for (int32_t x = 0; x < w;) {
            int32_t n = std::min(127, w - x);
            b.push_back(uint8_t(-n));
            b.insert(b.end(), &f[size_t(y) * w + x], &f[size_t(y) * w + x] + n);
            x += n;
        }
    }
    return b;
}

// DELTA_FLI from one frame to the next: the changed rows, each a list of literal packets over
// its changed stretches (gaps of fewer than 4 equal pixels are sent along).
Bytes fli_delta(const std::vector<uint8_t>& a, const std::vector<uint8_t>& f, int32_t w,
                int32_t h) {
    int32_t first = 0, last = h - 1;
    auto same_row = [&](int32_t y) {
        return std::equal(&a[size_t(y) * w], &a[size_t(y) * w] + w, &f[size_t(y) * w]);
    };
    while (first < h && same_row(first)) ++first;
    while (last > first && same_row(last)) --last;
    if (first == h) return {};
    Bytes b(4);
    put16le(b.data(), uint32_t(first));
    put16le(b.data() + 2, uint32_t(last - first + 1));
    for (int32_t y = first; y <= last; ++y) {
        const uint8_t* ra = &a[size_t(y) * w];
        const uint8_t* rf = &f[size_t(y) * w];
        size_t count_at = b.size();
        b.push_back(0);
        int32_t packets = 0, x = 0, col = 0;
        while (x < w) {
            while (x < w && ra[x] == rf[x]) ++x;
            if (x == w) break;
            int32_t end = x;
            for (int32_t gap = 0; end < w && gap < 4 && end - x < 127;) {
                gap = ra[end] == rf[end] ? gap + 1 : 0;
                ++end;
            }
            while (end > x && ra[end - 1] == rf[end - 1]) --end;
            // Column skips are one byte: a long gap takes empty packets.
            while (x - col > 255 || packets == 255) {
                if (packets == 255) break;
                b.push_back(255);
                b.push_back(0);
                col += 255;
                ++packets;
            }
            if (packets == 255) break;
            b.push_back(uint8_t(x - col));
            b.push_back(uint8_t(end - x));
            b.insert(b.end(), rf + x, rf + end);
            ++packets;
            col = x = end;
        }
        b[count_at] = uint8_t(packets);
    }
    return b;
}

// An FLI animation of the frames (COLOR_64 and BYTE_RUN first, then DELTA_FLI, then the ring
// frame back to the first).
Bytes encode_fli(int32_t w, int32_t h, const uint8_t palette[768],
                 const std::vector<std::vector<uint8_t>>& frames) {
    Bytes out(FLIC_HEADER_SIZE, 0);
    auto frame = [&](std::vector<std::pair<uint16_t, Bytes>> chunks) {
        size_t at = out.size();
        out.resize(at + FLIC_FRAME_HEADER_SIZE, 0);
        put16le(&out[at + 4], FLIC_FRAME_TYPE);
        put16le(&out[at + 6], uint32_t(chunks.size()));
        for (auto& c : chunks) {
            if (c.second.size() & 1) c.second.push_back(0);
            size_t ch = out.size();
            out.resize(ch + FLIC_CHUNK_HEADER_SIZE, 0);
            put32le(&out[ch], uint32_t(FLIC_CHUNK_HEADER_SIZE + c.second.size()));
            put16le(&out[ch + 4], c.first);
            out.insert(out.end(), c.second.begin(), c.second.end());
        }
        put32le(&out[at], uint32_t(out.size() - at));
    };
    Bytes colours = {1, 0, 0, 0};
    for (int32_t i = 0; i < 768; ++i) colours.push_back(uint8_t(palette[i] >> 2));
    frame({{FLIC_COLOR_64, colours}, {FLIC_BYTE_RUN, fli_byte_run(frames[0], w, h)}});
    for (size_t k = 1; k <= frames.size(); ++k) {
        Bytes d = fli_delta(frames[k - 1], frames[k % frames.size()], w, h);
        if (d.empty())
            frame({});
        else
            frame({{FLIC_DELTA_FLI, d}});
    }
    put32le(&out[FLIC_SIZE_AT], uint32_t(out.size()));
    put16le(&out[FLIC_MAGIC_AT], FLI_MAGIC);
    put16le(&out[FLIC_FRAMES_AT], uint32_t(frames.size()));
    put16le(&out[FLIC_WIDTH_AT], uint32_t(w));
    put16le(&out[FLIC_HEIGHT_AT], uint32_t(h));
    put16le(&out[FLIC_DEPTH_AT], 8);
    put16le(&out[FLIC_FLAGS_AT], 3);
    put16le(&out[FLIC_SPEED_AT], 5);
    return out;
}

// Rounded up to the buffers' multiple of 4.
int32_t buffer_width(int32_t w) { return (w + 3) & ~3; }

void add_corpus(const std::string& corpus, Inputs* in) {
    namespace fs = std::filesystem;
    std::vector<fs::path> pictures, animations;
    for (const auto& e : fs::directory_iterator(corpus + "/pictures")) pictures.push_back(e.path());
    for (const auto& e : fs::directory_iterator(corpus + "/animations"))
        animations.push_back(e.path());
    std::sort(pictures.begin(), pictures.end());
    std::sort(animations.begin(), animations.end());
    std::string error;
    for (const fs::path& path : pictures) {
        Picture p;
        p.label = path.stem().string();
        p.member = "PICTURE.PCX";
        p.pcx = read_file(path.string());
        IndexedImage im;
        if (!sdl_indexes(p.pcx, &im)) {
            std::fprintf(stderr, "bench_image: SDL2_image cannot read %s, left out\n",
                         path.c_str());
            continue;
        }
        // ImageMagick writes 16 colours as an 8-bit picture: these are written as 4 planes.
        if (p.label.find("planar16") != std::string::npos) p.pcx = encode_pcx16_planar(im);
        if (p.pcx.empty()) abort();
        p.width = buffer_width(im.width);
        p.height = im.height;
        p.archive = in->dir + "/" + p.label + ".gxi";
        write(p.archive, encode_archive({ArchiveMember{p.member, p.pcx, MEMBER_PCX}}, &error));
        in->pictures.push_back(p);
    }
    for (const fs::path& dir : animations) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<std::vector<uint8_t>> frames;
        IndexedImage first;
        for (const fs::path& f : files) {
            IndexedImage im;
            if (!sdl_indexes(read_file(f.string()), &im)) abort();
            if (frames.empty()) first = im;
            frames.push_back(im.pixels);
        }
        if (frames.empty()) continue;
        for (bool fli : {false, true}) {
            if (fli && (first.width != 320 || first.height != 200)) continue;
            Animation a;
            a.label = dir.filename().string() + (fli ? ".fli" : ".flc");
            a.flc = fli ? encode_fli(first.width, first.height, first.palette, frames)
                        : encode_flc(first.width, first.height, 55, first.palette, frames);
            a.path = in->dir + "/" + a.label;
            a.game_flags = PX_FLIC_FROM_MEMORY;
            a.x = a.y = 0;
            a.width = buffer_width(first.width);
            a.height = first.height;
            write(a.path, a.flc);
            in->animations.push_back(a);
        }
    }
}

// The picture shown without fitting against SDL2_image's pixels (+ 10 for the 1-bit and
// 16-colour formats, which the library moves to entries 10 and up).
bool same_picture(const Picture& p) {
    IndexedImage im;
    if (!sdl_indexes(p.pcx, &im)) return false;
    start_library(p.width, p.height);
    int32_t lib = px_lib_open(p.archive.c_str());
    if (px_show_pcx(p.member.c_str(), PX_PCX_NO_FIT, lib) != 0) return false;
    int32_t add = p.pcx[3] == 8 ? 0 : 10;
    for (int32_t y = 0; y < im.height; ++y) {
        const uint8_t* row = px_active.pixels + size_t(px_active.max_row - y) * px_active.row_bytes;
        for (int32_t x = 0; x < im.width; ++x)
            if (row[x] != uint8_t(im.pixels[size_t(y) * im.width + x] + add)) return false;
    }
    return true;
}

// Every frame libavcodec decodes, as width x height indexes.
std::vector<std::vector<uint8_t>> libavcodec_frames(const Animation& a) {
    std::vector<std::vector<uint8_t>> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, a.path.c_str(), nullptr, nullptr) < 0) return out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avformat_find_stream_info(fmt, nullptr) >= 0 &&
        avcodec_parameters_to_context(dec, fmt->streams[0]->codecpar) >= 0 &&
        avcodec_open2(dec, codec, nullptr) >= 0) {
        while (av_read_frame(fmt, pkt) >= 0) {
            if (avcodec_send_packet(dec, pkt) >= 0) {
                while (avcodec_receive_frame(dec, frame) == 0) {
                    std::vector<uint8_t> f(size_t(frame->width) * frame->height);
                    for (int32_t y = 0; y < frame->height; ++y)
                        std::memcpy(&f[size_t(y) * frame->width],
                                    frame->data[0] + size_t(y) * frame->linesize[0],
                                    size_t(frame->width));
                    out.push_back(std::move(f));
                    av_frame_unref(frame);
                }
            }
            av_packet_unref(pkt);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return out;
}

// Each frame played without fitting against libavcodec's frame.
bool same_animation(const Animation& a) {
    std::vector<std::vector<uint8_t>> theirs = libavcodec_frames(a);
    if (theirs.empty()) return false;
    start_library(a.width, a.height);
    FlicContext ctx = {};
    if (px_flic_open(a.path.c_str(), &ctx) != 0) return false;
    px_flic_close(&ctx);
    px_flic_buffer(const_cast<uint8_t*>(a.flc.data()), int32_t(a.flc.size()));
    bool same = true;
    for (const std::vector<uint8_t>& f : theirs) {
        if (px_flic_play(&ctx, 1, PX_FLIC_FROM_MEMORY | PX_FLIC_NO_DELAY | PX_FLIC_NO_FIT) != 1)
            same = false;
        for (int32_t y = 0; same && y < ctx.height; ++y) {
            const uint8_t* row =
                px_active.pixels + size_t(px_active.max_row - y) * px_active.row_bytes;
            same = std::memcmp(row, &f[size_t(y) * ctx.width], ctx.width) == 0;
        }
        if (!same) break;
    }
    px_flic_buffer(nullptr, 0);
    return same;
}

void bm_px_show_pcx(benchmark::State& state, const Picture* p, int32_t flags) {
    start_library(p->width, p->height);
    int32_t lib = px_lib_open(p->archive.c_str());
    for (auto _ : state) {
        if (px_show_pcx(p->member.c_str(), flags, lib) != 0)
            state.SkipWithError("px_show_pcx failed");
        benchmark::DoNotOptimize(px_active.pixels[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p->width * p->height);
}

void bm_sdl_image_pcx(benchmark::State& state, const Picture* p) {
    for (auto _ : state) {
        SDL_RWops* rw = SDL_RWFromConstMem(p->pcx.data(), int(p->pcx.size()));
        SDL_Surface* s = IMG_LoadPCX_RW(rw);
        SDL_RWclose(rw);
        if (!s) {
            state.SkipWithError("IMG_LoadPCX_RW failed");
            break;
        }
        benchmark::DoNotOptimize(static_cast<uint8_t*>(s->pixels)[0]);
        SDL_FreeSurface(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p->width * p->height);
}

// The same picture's bytes as one packet to libavcodec's PCX decoder.
void bm_libavcodec_pcx(benchmark::State& state, const Picture* p) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCX);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    if (!dec || avcodec_open2(dec, codec, nullptr) < 0) {
        state.SkipWithError("libavcodec cannot open the PCX decoder");
        return;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        pkt->data = const_cast<uint8_t*>(p->pcx.data());
        pkt->size = int(p->pcx.size());
        if (avcodec_send_packet(dec, pkt) < 0 || avcodec_receive_frame(dec, frame) < 0) {
            state.SkipWithError("libavcodec cannot decode the picture");
            break;
        }
        benchmark::DoNotOptimize(frame->data[0][0]);
        av_frame_unref(frame);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p->width * p->height);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
}

// Every frame including the ring frame, one call per frame as the game plays it, from the
// memory copy; flags are added to PX_FLIC_NO_DELAY.
void bm_px_flic_play(benchmark::State& state, const Animation* a, int32_t flags) {
    start_library(a->width, a->height);
    FlicContext ctx = {};
    if (px_flic_open(a->path.c_str(), &ctx) != 0) abort();
    px_flic_close(&ctx);
    px_flic_buffer(const_cast<uint8_t*>(a->flc.data()), int32_t(a->flc.size()));
    px_move(a->x, a->y);
    flags |= PX_FLIC_FROM_MEMORY | PX_FLIC_NO_DELAY;
    int32_t expected = -1;
    for (auto _ : state) {
        px_flic_skip(&ctx, -1);
        int32_t frames = 0;
        while (px_flic_play(&ctx, 1, flags) == 1) ++frames;
        if (expected < 0) expected = frames;
        if (frames != expected || frames < 2) state.SkipWithError("wrong frame count");
    }
    px_flic_buffer(nullptr, 0);
    state.counters["frames_per_pass"] = expected;
    state.SetItemsProcessed(int64_t(state.iterations()) * expected);
}

// The same file's frames, demuxed once by libavformat, decoded by libavcodec's FLIC decoder
// into its 8-bit frames.
void bm_libavcodec_flic(benchmark::State& state, const Animation* a) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, a->path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(fmt, nullptr) < 0) {
        state.SkipWithError("libavformat cannot open the file");
        return;
    }
    std::vector<AVPacket*> packets;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        packets.push_back(av_packet_clone(pkt));
        av_packet_unref(pkt);
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[0]->codecpar);
    if (avcodec_open2(dec, codec, nullptr) < 0) {
        state.SkipWithError("libavcodec cannot open the FLIC decoder");
        return;
    }
    AVFrame* frame = av_frame_alloc();
    int64_t decoded = 0;
    for (auto _ : state) {
        // The first frame is a full picture, so each pass starts afresh.
        for (AVPacket* p : packets) {
            if (avcodec_send_packet(dec, p) < 0) continue;
            while (avcodec_receive_frame(dec, frame) == 0) {
                benchmark::DoNotOptimize(frame->data[0][0]);
                ++decoded;
                av_frame_unref(frame);
            }
        }
    }
    state.counters["frames_per_pass"] = double(decoded) / double(state.iterations());
    state.SetItemsProcessed(decoded);
    av_frame_free(&frame);
    avcodec_free_context(&dec);
    for (AVPacket* p : packets) av_packet_free(&p);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // libavcodec's notes on every picture (a missing aspect ratio) would be timed with it.
    av_log_set_level(AV_LOG_ERROR);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // VANTOREL_BENCH_NARROW=1 times the pictures and animations on the paths that processors
    // without AVX-512 take.
    if (const char* narrow = std::getenv("VANTOREL_BENCH_NARROW")) {
        bool wide = std::strcmp(narrow, "1") != 0;
        px_flic_wide_path(wide);
        px_allow_avx512(wide);
    }
    // The game's files come from the build's data folder, or from VANTOREL_DATA.
    const char* data = std::getenv("VANTOREL_DATA");
    Inputs in = make_inputs(data ? data : VANTOREL_DATA_DIR);
    if (const char* corpus = std::getenv("VANTOREL_BENCH_CORPUS")) {
        add_corpus(corpus, &in);
        int32_t differ = 0;
        for (const Picture& p : in.pictures) {
            if (p.archive.rfind(in.dir, 0) == 0 && !same_picture(p)) {
                std::fprintf(stderr, "bench_image: %s differs from SDL2_image's pixels\n",
                             p.label.c_str());
                ++differ;
            }
        }
        for (const Animation& a : in.animations) {
            if (a.path.rfind(in.dir, 0) == 0 && !same_animation(a)) {
                std::fprintf(stderr, "bench_image: %s differs from libavcodec's frames\n",
                             a.label.c_str());
                ++differ;
            }
        }
        std::fprintf(stderr,
                     "bench_image: %zu pictures and %zu animations, %d differing from the peers\n",
                     in.pictures.size(), in.animations.size(), differ);
    }
    for (const Picture& p : in.pictures) {
        for (int32_t flags : {int32_t(PX_PCX_NO_FIT), 0}) {
            std::string name = "pcx/" + p.label + "/flags:" + std::to_string(flags) + "/ours";
            benchmark::RegisterBenchmark(name.c_str(), bm_px_show_pcx, &p, flags)
                ->Unit(benchmark::kMicrosecond);
        }
        std::string name = "pcx/" + p.label + "/SDL2_image";
        benchmark::RegisterBenchmark(name.c_str(), bm_sdl_image_pcx, &p)
            ->Unit(benchmark::kMicrosecond);
        name = "pcx/" + p.label + "/libavcodec";
        benchmark::RegisterBenchmark(name.c_str(), bm_libavcodec_pcx, &p)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const Animation& a : in.animations) {
        // Without fitting, and with the flags the game plays the file with.
        std::string name = "flc/" + a.label + "/no_fit/ours";
        benchmark::RegisterBenchmark(name.c_str(), bm_px_flic_play, &a, PX_FLIC_NO_FIT)
            ->Unit(benchmark::kMicrosecond);
        name = "flc/" + a.label + "/game_flags:" + std::to_string(a.game_flags) + "/ours";
        benchmark::RegisterBenchmark(name.c_str(), bm_px_flic_play, &a, a.game_flags)
            ->Unit(benchmark::kMicrosecond);
        name = "flc/" + a.label + "/libavcodec";
        benchmark::RegisterBenchmark(name.c_str(), bm_libavcodec_flic, &a)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The synthetic inputs were written to a directory of this run's own.
    std::filesystem::remove_all(in.dir);
    return 0;
}
