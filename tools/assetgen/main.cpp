// vantorel-assetgen: draws, renders and synthesises the game's data files and writes them
// into a directory, with the application icons in its icon/ folder:
//   vantorel-assetgen OUTDIR DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSerif-Bold.ttf
// Every run writes the same bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/assetgen/assetgen.h"

namespace {

// The archive's member kind of a PCX picture.
const uint8_t PCX_KIND = 1;

bool write_file(const std::string& path, const Bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

bool fail(const std::string& message) {
    fprintf(stderr, "vantorel-assetgen: %s\n", message.c_str());
    return false;
}

// The animation palette F: M at 10-244, M[245] repeated at 245-255, and M[10..19] again at
// 0-9. Fitting an animation's 256 colours down to 236 then merges exactly these 20 duplicates
// and leaves entries 10-245 equal to M, so playing the car over the machine keeps its colours.
void animation_palette(const Palette& m, uint8_t out[768]) {
    memcpy(out + 30, m.rgb + 30, 3 * 235);
    for (int32_t k = 245; k <= 255; k++) memcpy(out + 3 * k, m.rgb + 3 * 245, 3);
    for (int32_t k = 0; k < 10; k++) memcpy(out + 3 * k, m.rgb + 3 * (10 + k), 3);
}

bool indexed_in_m(const Canvas& c, const MachinePalette& mp, int32_t last, float dither,
                  IndexedImage* out, std::string* error) {
    std::vector<uint8_t> idx;
    if (!remap_to_palette(canvas_rgba(c), c.width, c.height, mp.palette, 10, last, dither, &idx,
                          error))
        return false;
    out->width = c.width;
    out->height = c.height;
    out->pixels = idx;
    memcpy(out->palette, mp.palette.rgb, 768);
    return true;
}

bool run(const std::string& dir, const std::string font_paths[3]) {
    std::string error;
    if (!fonts_open(font_paths, &error)) return fail(error);

    // Everything drawn in M: the machine, the car scene's frames, the help page and the
    // jackpot show. M is built from all of them so each gets the colours it needs.
    MachineArt machine = draw_machine();
    std::vector<Canvas> car(CAR_FRAMES);
    for (int32_t i = 0; i < CAR_FRAMES; i++)
        car[size_t(i)] = draw_car_scene(double(i) / CAR_FRAMES);
    std::vector<Canvas> show(JACKPOT_FRAMES);
    for (int32_t i = 0; i < JACKPOT_FRAMES; i++)
        show[size_t(i)] = draw_jackpot(double(i) / JACKPOT_FRAMES);
    Canvas help = draw_help();

    std::vector<std::vector<uint8_t>> samples;
    std::vector<int32_t> widths, heights;
    auto sample = [&](const Canvas& c) {
        samples.push_back(canvas_rgba(c));
        widths.push_back(c.width);
        heights.push_back(c.height);
    };
    // The machine counts twice: it is on screen the whole time.
    sample(machine.canvas);
    sample(machine.canvas);
    sample(help);
    for (int32_t i = 0; i < CAR_FRAMES; i += 3) sample(car[size_t(i)]);
    for (int32_t i = 0; i < JACKPOT_FRAMES; i += 6) sample(show[size_t(i)]);
    std::vector<const std::vector<uint8_t>*> ptrs;
    for (const auto& s : samples) ptrs.push_back(&s);
    // The emblem's own colour: a green that nothing else in the art comes near.
    MachinePalette mp;
    if (!build_machine_palette(ptrs, widths, heights, 0x00ff80, &mp, &error)) return fail(error);
    samples.clear();

    // Animation frames use 10-244 only (see animation_palette).
    std::vector<std::vector<uint8_t>> car_frames(CAR_FRAMES), show_frames(JACKPOT_FRAMES);
    for (int32_t i = 0; i < CAR_FRAMES; i++) {
        if (!remap_to_palette(canvas_rgba(car[size_t(i)]), 170, 109, mp.palette, 10, 244, 0,
                              &car_frames[size_t(i)], &error))
            return fail(error);
        canvas_free(&car[size_t(i)]);
    }
    for (int32_t i = 0; i < JACKPOT_FRAMES; i++) {
        if (!remap_to_palette(canvas_rgba(show[size_t(i)]), 640, 480, mp.palette, 10, 244, 0,
                              &show_frames[size_t(i)], &error))
            return fail(error);
        canvas_free(&show[size_t(i)]);
    }
    IndexedImage machine_pic, help_pic, title_pic, exit_pic;
    if (!machine_indexed(machine, mp, car_frames[0], &machine_pic, &error)) return fail(error);
    canvas_free(&machine.canvas);
    if (!indexed_in_m(help, mp, 245, 0.7f, &help_pic, &error)) return fail(error);
    canvas_free(&help);

    // Title and farewell have palettes of their own: the title's 236 colours at 10-245 (it is
    // installed as stored), the farewell's full 256 (it is fitted when shown).
    Canvas title = draw_title();
    if (!quantize_own(canvas_rgba(title), 640, 480, 10, 236, 0.8f, &title_pic, &error))
        return fail(error);
    canvas_free(&title);
    Canvas farewell = draw_farewell();
    if (!quantize_own(canvas_rgba(farewell), 640, 480, 0, 256, 0.8f, &exit_pic, &error))
        return fail(error);
    canvas_free(&farewell);

    Bytes marfont, dotfont;
    if (!build_marfont(&marfont, &error)) return fail("marfont: " + error);
    if (!build_dotfont(&dotfont, &error)) return fail("dotfont: " + error);
    fonts_close();

    std::vector<ArchiveMember> slots;
    slots.push_back({"marfont.gxf", marfont, 0});
    for (auto& s : build_sounds()) slots.push_back({s.first, s.second, 0});
    slots.push_back({"slothelp.pcx", encode_pcx8(help_pic), PCX_KIND});
    slots.push_back({"exit.pcx", encode_pcx8(exit_pic), PCX_KIND});
    std::vector<ArchiveMember> game;
    game.push_back({"dotfont.gxf", dotfont, 0});
    game.push_back({"vantit.pcx", encode_pcx8(title_pic), PCX_KIND});
    game.push_back({"slotvan1.pcx", encode_pcx8(machine_pic), PCX_KIND});
    Bytes slots_gxi = encode_archive(slots, &error);
    if (slots_gxi.empty()) return fail("slots.gxi: " + error);
    Bytes vantor_gxi = encode_archive(game, &error);
    if (vantor_gxi.empty()) return fail("vantor.gxi: " + error);

    uint8_t f[768];
    animation_palette(mp.palette, f);
    // 55 ms a frame is one clock tick.
    Bytes car_flc = encode_flc(170, 109, 55, f, car_frames);
    Bytes show_flc = encode_flc(640, 480, 110, f, show_frames);

    struct Out {
        const char* name;
        const Bytes* data;
    };
    Bytes chacha = build_chacha(), fanfare = build_fanfare();
    const Out outs[] = {{"slots.gxi", &slots_gxi}, {"vantor.gxi", &vantor_gxi},
                        {"car.FLC", &car_flc},     {"car2.FLC", &show_flc},
                        {"chachafm.mid", &chacha}, {"happyfm.mid", &fanfare}};
    for (const Out& o : outs)
        if (!write_file(dir + "/" + o.name, *o.data))
            return fail(std::string("cannot write ") + o.name);

    // An existing folder is fine; any other failure shows when the icon is written.
    mkdir((dir + "/icon").c_str(), 0755);
    if (!write_icons(dir + "/icon", &error)) return fail(error);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: vantorel-assetgen OUTDIR SANS.ttf SANS-BOLD.ttf SERIF-BOLD.ttf\n");
        return 2;
    }
    // libimagequant splits its work over OpenMP threads, whose floating-point sums may come
    // out in a different order from run to run. The thread count is read when the runtime
    // starts, before main, so the tool starts itself again with one thread.
    const char* threads = getenv("OMP_NUM_THREADS");
    if (!threads || strcmp(threads, "1") != 0) {
        setenv("OMP_NUM_THREADS", "1", 1);
        execv("/proc/self/exe", argv);
        return fail("cannot restart with one thread") ? 0 : 1;
    }
    std::string fonts[3] = {argv[2], argv[3], argv[4]};
    return run(argv[1], fonts) ? 0 : 1;
}
