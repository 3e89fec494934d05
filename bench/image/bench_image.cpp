// px_show_pcx against SDL2_image's PCX loader, and px_flic_play against libavcodec's FLIC
// decoder, each pair on the same bytes. Two kinds of input: the game's own files (the farewell
// and machine pictures from the generated archives, both car animations), and synthetic ones
// made with the project's encoders: a busy 640 x 480 picture in 147 colours, the same picture
// with a strip that uses all 256 indexes (so that fitting it merges 20 colours), and a 640 x 480
// animation of a shape moving over such a picture.
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/pixmotor.h"
#include "gfx/px_internal.h"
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
};

// One animation: its file and its bytes; the game's origin and flags for it.
struct Animation {
    std::string label;
    std::string path;
    Bytes flc;
    int32_t game_flags;
    int32_t x, y;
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
            if (y > 320 && y < 360 && x % 9 < 5 && (x / 9 + y) % 3) v = 200 + (x * y) % 30;  // texture
            int32_t cx = x - 150 - shift, cy = y - 250;
            if (cx * cx + cy * cy < 70 * 70) v = 160 + (std::abs(cx) + std::abs(cy)) % 40;  // the mover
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

void start_library() {
    headless_reset(HeadlessConfig{});
    px_gfx_reset();
    px_image_reset();
    plat_register_class("PXBENCH", CS_OWNDC, window_proc);
    PlatWindow window = plat_create_window("PXBENCH", "bench", WS_POPUP, 0, 0, W, H);
    px_set_dc(plat_get_dc(window));
    px_realize_palette(px_make_palette());
    px_init();
    px_set_depth(8);
    px_buffer_select(px_buffer_alloc(W, H));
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
    } game_pictures[] = {{"EXIT.PCX", "slots.gxi", "EXIT.PCX"}, {"slotvan1.pcx", "vantor.gxi", "slotvan1.pcx"}};
    for (const auto& g : game_pictures) {
        Picture p;
        p.label = g.label;
        p.archive = data_dir + "/" + g.archive;
        p.member = g.member;
        p.pcx = member_bytes(p.archive, p.member);
        if (p.pcx.empty()) {
            std::fprintf(stderr, "bench_image: %s not found in %s, left out\n", g.member, p.archive.c_str());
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

void bm_px_show_pcx(benchmark::State& state, const Picture* p, int32_t flags) {
    start_library();
    int32_t lib = px_lib_open(p->archive.c_str());
    for (auto _ : state) {
        if (px_show_pcx(p->member.c_str(), flags, lib) != 0) state.SkipWithError("px_show_pcx failed");
        benchmark::DoNotOptimize(px_active.pixels[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H);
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
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H);
}

// Every frame including the ring frame, one call per frame as the game plays it, from the
// memory copy; flags are added to PX_FLIC_NO_DELAY.
void bm_px_flic_play(benchmark::State& state, const Animation* a, int32_t flags) {
    start_library();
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
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The game's files come from the build's data folder, or from VANTOREL_DATA.
    const char* data = std::getenv("VANTOREL_DATA");
    Inputs in = make_inputs(data ? data : VANTOREL_DATA_DIR);
    for (const Picture& p : in.pictures) {
        for (int32_t flags : {int32_t(PX_PCX_NO_FIT), 0}) {
            std::string name = "pcx/" + p.label + "/flags:" + std::to_string(flags) + "/ours";
            benchmark::RegisterBenchmark(name.c_str(), bm_px_show_pcx, &p, flags)->Unit(benchmark::kMicrosecond);
        }
        std::string name = "pcx/" + p.label + "/SDL2_image";
        benchmark::RegisterBenchmark(name.c_str(), bm_sdl_image_pcx, &p)->Unit(benchmark::kMicrosecond);
    }
    for (const Animation& a : in.animations) {
        // Without fitting, and with the flags the game plays the file with.
        std::string name = "flc/" + a.label + "/no_fit/ours";
        benchmark::RegisterBenchmark(name.c_str(), bm_px_flic_play, &a, PX_FLIC_NO_FIT)->Unit(benchmark::kMicrosecond);
        name = "flc/" + a.label + "/game_flags:" + std::to_string(a.game_flags) + "/ours";
        benchmark::RegisterBenchmark(name.c_str(), bm_px_flic_play, &a, a.game_flags)->Unit(benchmark::kMicrosecond);
        name = "flc/" + a.label + "/libavcodec";
        benchmark::RegisterBenchmark(name.c_str(), bm_libavcodec_flic, &a)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The synthetic inputs were written to a directory of this run's own.
    std::filesystem::remove_all(in.dir);
    return 0;
}
