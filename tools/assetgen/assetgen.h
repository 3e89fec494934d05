// The asset tool's shared types: RGB canvases drawn with Cairo, the machine palette, and the
// builders of every generated file. Build-time code only.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/encoders/encoders.h"

// ---------------------------------------------------------------------------------------------
// Canvases and drawing helpers (draw.cpp)

// A Cairo image surface (ARGB32, opaque) with its context; freed by canvas_free.
struct Canvas {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};
Canvas canvas_new(int32_t width, int32_t height);
void canvas_free(Canvas* canvas);
// The canvas as RGBA bytes (r, g, b, 255), top row first.
std::vector<uint8_t> canvas_rgba(const Canvas& canvas);

// The three faces of the free font the lettering is rendered from.
enum FontFace { FACE_SANS = 0, FACE_SANS_BOLD = 1, FACE_SERIF_BOLD = 2 };
// Loads the faces through FreeType; false with a message when a file cannot be read.
bool fonts_open(const std::string paths[3], std::string* error);
void fonts_close();
// The FreeType face (FT_Face) behind a face, for the bitmap fonts.
void* font_ft_face(FontFace face);

void set_rgb(cairo_t* cr, uint32_t rgb);
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
// A vertical linear gradient from top colour to bottom colour over y0..y1.
cairo_pattern_t* vgradient(double y0, double y1, uint32_t top, uint32_t bottom);
// Text laid out as a path, centred on cx with its baseline on y; returns its width.
double text_path(cairo_t* cr, FontFace face, double size, const char* text, double cx,
                 double baseline);
// Filled text with a gold gradient, a dark outline and a drop shadow.
void gold_text(cairo_t* cr, FontFace face, double size, const char* text, double cx,
               double baseline);
// Flat text in one colour, centred on cx (align 0), left at cx (align -1) or right (align 1).
void plain_text(cairo_t* cr, FontFace face, double size, const char* text, double x,
                double baseline, uint32_t rgb, int align);
// A glowing four-pointed sparkle of radius r.
void sparkle(cairo_t* cr, double x, double y, double r, double alpha);

// The reel symbols 1 to 5, drawn to fill the box (x, y, w, h) on whatever lies beneath.
void draw_symbol(cairo_t* cr, int32_t symbol, double x, double y, double w, double h);
// The car seen from the side, facing right, its wheels' contact line at ground_y, its length
// len; wheel_turn is the wheels' rotation in radians.
void draw_car(cairo_t* cr, double x, double ground_y, double len, double wheel_turn);

// One of the machine's four buttons (0 one coin .. 3 spin) in its 73 x 36 box at (x, y), the
// housing behind it included; pressed draws it pushed in and lit.
void draw_button(cairo_t* cr, double x, double y, int32_t which, bool pressed);
// The pay table in the box (x, y, w, h): rows of symbol tiles and the wins for one, two and
// three coins; full adds the "any other" row and larger headings.
void draw_pay_table(cairo_t* cr, double x, double y, double w, double h, bool full);
// A light bulb of radius r, lit or dim.
void draw_bulb(cairo_t* cr, double x, double y, double r, bool lit);
// A velvet curtain background over the whole canvas.
void draw_velvet(cairo_t* cr, double w, double h);

// ---------------------------------------------------------------------------------------------
// Quantising (quantize.cpp)

struct Palette {
    uint8_t rgb[768] = {};
};

// The machine palette M (entries 10-245) and how the pictures are mapped to it.
struct MachinePalette {
    Palette palette;           // entries 10-245 hold M; the rest are the static colours
    uint8_t black_index = 0;   // M's own black
    uint8_t white_index = 0;   // M's own white
    uint8_t emblem_index = 0;  // the emblem's colour, used by no other pixel
};

// Builds M from the RGBA images (with their weights) so that it holds black, white and the
// emblem colour; false with a message on failure.
bool build_machine_palette(const std::vector<const std::vector<uint8_t>*>& images,
                           const std::vector<int32_t>& widths, const std::vector<int32_t>& heights,
                           uint32_t emblem_rgb, MachinePalette* out, std::string* error);
// Maps an RGBA image to the palette indexes first..last of pal (each a colour of pal),
// dithered by dither (0 to 1).
bool remap_to_palette(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                      const Palette& pal, int32_t first, int32_t last, float dither,
                      std::vector<uint8_t>* indexes, std::string* error);
// Quantises an RGBA image to its own count colours, written to palette entries
// first..first + count - 1 (the rest of the palette black).
bool quantize_own(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, int32_t first,
                  int32_t count, float dither, IndexedImage* out, std::string* error);
// The 20 static system colours at 0-9 and 246-255.
void static_colours(Palette* pal);

// ---------------------------------------------------------------------------------------------
// The pictures and animations (machine.cpp, screens.cpp)

// The machine picture drawn in RGB, with the pixels whose index is fixed by the layout.
struct MachineArt {
    Canvas canvas;                // 640 x 480
    std::vector<uint8_t> emblem;  // 112 x 38 mask of the emblem (1 = emblem colour)
};
MachineArt draw_machine();
// The machine picture in M: remapped, with colour 255 in the reel windows around the symbols,
// 0 in the meter boxes, the emblem in its own colour and car_frame (170 x 109) in the car area.
bool machine_indexed(const MachineArt& art, const MachinePalette& mp,
                     const std::vector<uint8_t>& car_frame, IndexedImage* out, std::string* error);
// The car area scene (170 x 109) at animation time t: 0 parked, 0..0.5 driving off to the
// right, 0.5..1 coming back from the left.
Canvas draw_car_scene(double t);
constexpr int32_t CAR_FRAMES = 36;
// The jackpot show at phase (0 to 1, periodic), 640 x 480.
Canvas draw_jackpot(double phase);
constexpr int32_t JACKPOT_FRAMES = 24;
Canvas draw_title();
Canvas draw_farewell();
Canvas draw_help();
constexpr int32_t HELP_WIDTH = 640;
constexpr int32_t HELP_HEIGHT = 464;

// ---------------------------------------------------------------------------------------------
// Fonts, sounds, music (fonts.cpp, sounds.cpp, music.cpp)

bool build_marfont(Bytes* out, std::string* error);
bool build_dotfont(Bytes* out, std::string* error);

Bytes wav_pcm16(const std::vector<int16_t>& samples, int32_t rate);
// The eight effects in archive order of names: click1, click2, coins1..5, insert.
std::vector<std::pair<std::string, Bytes>> build_sounds();

Bytes build_chacha();
Bytes build_fanfare();

// ---------------------------------------------------------------------------------------------
// The application icon (icon.cpp)

// The desktop's sizes, each written as vantorel-SIZE.png (with alpha).
constexpr int32_t ICON_SIZES[] = {16, 32, 48, 64, 128, 256};
// The web page's home-screen sizes, written as web-SIZE.png, and web-maskable-512.png, whose
// picture fills its square for launchers that cut icons to their own shape.
constexpr int32_t WEB_ICON_SIZES[] = {192, 512};
constexpr int32_t WEB_MASKABLE_ICON_SIZE = 512;
// The window's own icon, linked into the game (window_icon.cpp).
constexpr int32_t WINDOW_ICON_SIZE = 64;
// Draws the icon into dir: the PNGs (desktop and web), vantorel.svg and window_icon.cpp; false with
// a message when a file cannot be written.
bool write_icons(const std::string& dir, std::string* error);
