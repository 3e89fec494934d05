// px_show_pcx against SDL2_image's PCX loader, and px_flic_play against libavcodec's FLIC
// decoder, each pair on the same bytes. The inputs are made with the project's encoders: a
// busy 640 x 480 picture (gradients, shapes, fine texture) and a 640 x 480 animation of a
// shape moving over such a picture.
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

struct Inputs {
    std::string dir;
    Bytes pcx;            // the picture
    std::string archive;  // the picture packed as "BUSY.PCX"
    Bytes flc;            // the animation
    std::string flc_path;
};

// A picture like the game's art: a smooth vertical gradient with a sun, stripes of panels,
// circles and small lettering-like texture, in palette indexes 10 to 245.
std::vector<uint8_t> busy_pixels(int32_t shift) {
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

const Inputs& inputs() {
    static Inputs in;
    if (!in.dir.empty()) return in;
    char dir[] = "/tmp/bench_image-XXXXXX";
    if (!mkdtemp(dir)) abort();
    in.dir = dir;
    IndexedImage im;
    im.width = W;
    im.height = H;
    im.pixels = busy_pixels(0);
    make_palette(im.palette);
    in.pcx = encode_pcx8(im);
    std::string error;
    in.archive = in.dir + "/busy.gxi";
    write(in.archive, encode_archive({ArchiveMember{"BUSY.PCX", in.pcx, MEMBER_PCX}}, &error));
    std::vector<std::vector<uint8_t>> frames;
    for (int32_t f = 0; f < FRAMES; ++f) frames.push_back(busy_pixels(f * 9));
    in.flc = encode_flc(W, H, 55, im.palette, frames);
    in.flc_path = in.dir + "/moving.flc";
    write(in.flc_path, in.flc);
    return in;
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

void BM_px_show_pcx(benchmark::State& state) {
    const Inputs& in = inputs();
    start_library();
    int32_t lib = px_lib_open(in.archive.c_str());
    int32_t flags = int32_t(state.range(0));
    for (auto _ : state) {
        if (px_show_pcx("busy.pcx", flags, lib) != 0) state.SkipWithError("px_show_pcx failed");
        benchmark::DoNotOptimize(px_active.pixels[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_px_show_pcx)->Arg(PX_PCX_NO_FIT)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_sdl_image_pcx(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        SDL_RWops* rw = SDL_RWFromConstMem(in.pcx.data(), int(in.pcx.size()));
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
BENCHMARK(BM_sdl_image_pcx)->Unit(benchmark::kMicrosecond);

// Every frame including the ring frame, one call per frame as the game plays it.
void BM_px_flic_play(benchmark::State& state) {
    const Inputs& in = inputs();
    start_library();
    FlicContext ctx = {};
    if (px_flic_open(in.flc_path.c_str(), &ctx) != 0) abort();
    px_flic_close(&ctx);
    px_flic_buffer(const_cast<uint8_t*>(in.flc.data()), int32_t(in.flc.size()));
    int32_t flags = PX_FLIC_FROM_MEMORY | PX_FLIC_NO_DELAY | int32_t(state.range(0));
    for (auto _ : state) {
        px_flic_skip(&ctx, -1);
        int32_t frames = 0;
        while (px_flic_play(&ctx, 1, flags) == 1) ++frames;
        if (frames != FRAMES + 1) state.SkipWithError("wrong frame count");
    }
    px_flic_buffer(nullptr, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * (FRAMES + 1));
}
BENCHMARK(BM_px_flic_play)->Arg(0)->Arg(PX_FLIC_NO_FIT)->Unit(benchmark::kMicrosecond);

// The same file's frames, demuxed once by libavformat, decoded by libavcodec's FLIC decoder
// into its 8-bit frames.
void BM_libavcodec_flic(benchmark::State& state) {
    const Inputs& in = inputs();
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, in.flc_path.c_str(), nullptr, nullptr) < 0 ||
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
BENCHMARK(BM_libavcodec_flic)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The inputs were written to a directory of this run's own.
    if (!inputs().dir.empty()) std::filesystem::remove_all(inputs().dir);
    return 0;
}
