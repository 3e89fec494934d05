// Cairo drawing helpers shared by every picture: canvases, lettering from the free font, the
// reel symbols and the car.
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/assetgen/assetgen.h"

namespace {

// One set of font handles serves the whole program. Both arrays are indexed by FontFace, so entry
// 1 of each is the bold sans face. A null entry means the face is not open, which is what
// fonts_close tests.
struct FontState {
    FT_Library library;                 // FreeType, opened by fonts_open
    FT_Face faces[3];                   // sans, sans bold, serif bold
    cairo_font_face_t* cairo_faces[3];  // the same faces for Cairo
};
FontState fonts = {};

const double PI = 3.14159265358979323846;

}  // namespace

// The RGB24 format has no alpha channel, so the canvas starts as opaque black rather than
// transparent. Copying a Canvas copies just the handles, so exactly one of the copies may be
// passed to canvas_free.
Canvas canvas_new(int32_t width, int32_t height) {
    Canvas c;
    c.width = width;
    c.height = height;
    c.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    c.cr = cairo_create(c.surface);
    cairo_set_source_rgb(c.cr, 0, 0, 0);
    cairo_paint(c.cr);
    return c;
}

void canvas_free(Canvas* canvas) {
    if (canvas->cr) cairo_destroy(canvas->cr);
    if (canvas->surface) cairo_surface_destroy(canvas->surface);
    // Clearing the handles makes a second canvas_free on the same struct do nothing.
    canvas->cr = nullptr;
    canvas->surface = nullptr;
}

std::vector<uint8_t> canvas_rgba(const Canvas& canvas) {
    // Cairo may hold back drawing, so the surface must be flushed before its memory is read
    // directly.
    cairo_surface_flush(canvas.surface);
    const uint8_t* data = cairo_image_surface_get_data(canvas.surface);
    int32_t stride = cairo_image_surface_get_stride(canvas.surface);
    std::vector<uint8_t> out(size_t(canvas.width) * canvas.height * 4);
    for (int32_t y = 0; y < canvas.height; y++) {
        // The stride is counted in bytes, so the row address is worked out on the byte pointer
        // before the cast to 32-bit pixels. Rows may be padded, which is why the width is not used
        // here.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int32_t x = 0; x < canvas.width; x++) {
            uint32_t p = row[x];
            uint8_t* o = &out[(size_t(y) * canvas.width + x) * 4];
            // A pixel is one native-endian 32-bit word with red in bits 16 to 23, so shifting
            // works on either byte order: 0x00ff8000 gives 255, 128, 0. The top byte of an RGB24
            // pixel is undefined, so alpha is written as a constant.
            o[0] = uint8_t(p >> 16);
            o[1] = uint8_t(p >> 8);
            o[2] = uint8_t(p);
            o[3] = 255;
        }
    }
    return out;
}

// Opens the faces in FontFace order, so paths must list sans, bold sans and bold serif. A failure
// returns at once and leaves what was already opened in the shared state, where fonts_close can
// release it.
bool fonts_open(const std::string paths[3], std::string* error) {
    if (FT_Init_FreeType(&fonts.library)) {
        *error = "FreeType cannot start";
        return false;
    }
    for (int32_t i = 0; i < 3; i++) {
        if (FT_New_Face(fonts.library, paths[i].c_str(), 0, &fonts.faces[i])) {
            *error = "cannot read the font " + paths[i];
            return false;
        }
        fonts.cairo_faces[i] = cairo_ft_font_face_create_for_ft_face(fonts.faces[i], 0);
    }
    return true;
}

void fonts_close() {
    for (int32_t i = 0; i < 3; i++) {
        // The Cairo face refers to the FreeType face without owning it, so it is released first,
        // and the library goes last. A context that still has a face selected keeps its own
        // reference to it, so canvases that drew text should be freed before this call.
        if (fonts.cairo_faces[i]) cairo_font_face_destroy(fonts.cairo_faces[i]);
        if (fonts.faces[i]) FT_Done_Face(fonts.faces[i]);
    }
    if (fonts.library) FT_Done_FreeType(fonts.library);
    // Back to all null, so a repeated fonts_close finds nothing to release.
    fonts = FontState{};
}

// The pointer is borrowed: it is null before fonts_open and dies with fonts_close. Cairo renders
// from this same face object, so a size set on it is shared state.
void* font_ft_face(FontFace face) { return fonts.faces[face]; }

void set_rgb(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                         (rgb & 255) / 255.0);
}

static void add_stop(cairo_pattern_t* p, double at, uint32_t rgb) {
    cairo_pattern_add_color_stop_rgb(p, at, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                                     (rgb & 255) / 255.0);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A new sub-path drops the current point; otherwise cairo_arc would draw a line from it to the
    // first corner. The outline is added to whatever path exists, and the caller fills or strokes
    // it.
    cairo_new_sub_path(cr);
    // Angles grow clockwise because y points down, so the outline starts at the top of the
    // right-hand upper corner and cairo_arc adds the straight sides between corners. The radius
    // must not exceed half of the width or height, or the corners overlap.
    cairo_arc(cr, x + w - r, y + r, r, -PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, PI / 2, PI);
    cairo_arc(cr, x + r, y + r, r, PI, 3 * PI / 2);
    cairo_close_path(cr);
}

// The caller owns the returned pattern and must destroy it; cairo_set_source takes its own
// reference, so that can be done right after setting it. Beyond y0 and y1 the end colours
// continue.
cairo_pattern_t* vgradient(double y0, double y1, uint32_t top, uint32_t bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    add_stop(p, 0, top);
    add_stop(p, 1, bottom);
    return p;
}

static void select_face(cairo_t* cr, FontFace face, double size) {
    cairo_set_font_face(cr, fonts.cairo_faces[face]);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    // With metrics and outlines unhinted, widths scale smoothly with the size instead of snapping
    // to whole pixels. The context copies the options, so they can be destroyed here.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

double text_path(cairo_t* cr, FontFace face, double size, const char* text, double cx,
                 double baseline) {
    select_face(cr, face, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    // Centres the visible ink, not the advance. With cx 100, a bearing of 2 and a width of 30, the
    // pen starts at 83 and the ink covers 85 to 115. The text is added to the current path, so
    // callers that want it alone clear the path first.
    cairo_move_to(cr, cx - ext.x_bearing - ext.width / 2, baseline);
    cairo_text_path(cr, text);
    return ext.width;
}

void gold_text(cairo_t* cr, FontFace face, double size, const char* text, double cx,
               double baseline) {
    select_face(cr, face, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    // The y bearing is negative for ink above the baseline, so this is the ink's top edge. The
    // metal gradient then spans the real height of this text, whatever letters it has.
    double top = baseline + ext.y_bearing;
    double bottom = top + ext.height;
    double shadow = size / 14.0 + 0.5;
    // Shadow first, then the dark rim, then the metal.
    cairo_save(cr);
    cairo_new_path(cr);
    text_path(cr, face, size, text, cx + shadow, baseline + shadow);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
    // cairo_fill has emptied the path, so the shadow's outline does not get into the rim.
    text_path(cr, face, size, text, cx, baseline);
    cairo_set_line_width(cr, size / 9.0 + 0.6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    set_rgb(cr, 0x3a1c04);
    // The stroke is centred on the outline and the metal fill then covers its inner half. At size
    // 36 the line is 4.6 wide, of which about 2.3 stays visible as the rim.
    cairo_stroke_preserve(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(0, top, 0, bottom);
    add_stop(metal, 0.0, 0xfff6c0);
    add_stop(metal, 0.35, 0xf7c948);
    add_stop(metal, 0.55, 0xb0740f);
    add_stop(metal, 0.8, 0xe8b030);
    add_stop(metal, 1.0, 0xfff0a0);
    cairo_set_source(cr, metal);
    cairo_fill(cr);
    cairo_pattern_destroy(metal);
    cairo_restore(cr);
}

void plain_text(cairo_t* cr, FontFace face, double size, const char* text, double x,
                double baseline, uint32_t rgb, int align) {
    select_face(cr, face, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    double left = x;
    // Aligns by the advance, side bearings included, unlike text_path. For an advance of 40 and x
    // 100, the text starts at 80 when centred and at 60 when right-aligned. The face and colour
    // stay set on the context afterwards.
    if (align == 0) left = x - ext.x_advance / 2;
    if (align > 0) left = x - ext.x_advance;
    cairo_new_path(cr);
    cairo_move_to(cr, left, baseline);
    set_rgb(cr, rgb);
    cairo_show_text(cr, text);
}

void sparkle(cairo_t* cr, double x, double y, double r, double alpha) {
    // A sparkle that has faded out or shrunk to nothing draws nothing, so callers can pass
    // animated values down to zero or below.
    if (alpha <= 0 || r <= 0) return;
    cairo_save(cr);
    cairo_pattern_t* glow = cairo_pattern_create_radial(x, y, 0, x, y, r);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 0.9, alpha);
    cairo_pattern_add_color_stop_rgba(glow, 0.3, 1, 0.85, 0.4, alpha * 0.5);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.7, 0.2, 0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, x, y, r, 0, 2 * PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    // The four rays: thin diamonds along the axes.
    cairo_set_source_rgba(cr, 1, 1, 0.92, alpha);
    double w = r * 0.14;
    cairo_move_to(cr, x, y - r);
    cairo_line_to(cr, x + w, y);
    cairo_line_to(cr, x, y + r);
    cairo_line_to(cr, x - w, y);
    cairo_close_path(cr);
    cairo_move_to(cr, x - r, y);
    cairo_line_to(cr, x, y - w);
    cairo_line_to(cr, x + r, y);
    cairo_line_to(cr, x, y + w);
    cairo_close_path(cr);
    // Both diamonds run in the same direction and are filled in one go, so their overlap at the
    // centre is painted once and does not look brighter when alpha is below 1.
    cairo_fill(cr);
    cairo_restore(cr);
}

// ---------------------------------------------------------------------------------------------
// Reel symbols

// One bar of the bar symbols: a black enamel bar with a gold rim and "BAR" in white.
static void draw_bar(cairo_t* cr, double x, double y, double w, double h) {
    double r = h * 0.3;
    rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, y, 0, y + h);
    add_stop(fill, 0, 0x3c4a78);
    add_stop(fill, 0.45, 0x101830);
    add_stop(fill, 1, 0x050810);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_set_line_width(cr, 1.2);
    set_rgb(cr, 0xd8a830);
    cairo_stroke(cr);
    double size = h * 0.78;
    cairo_new_path(cr);
    // Capitals are roughly 0.72 of the size tall, so lowering the baseline by 0.36 of it centres
    // them. For a bar 10 high the size is 7.8 and the baseline falls about 7.8 below the bar's
    // top.
    text_path(cr, FACE_SANS_BOLD, size, "BAR", x + w / 2, y + h / 2 + size * 0.36);
    set_rgb(cr, 0xffffff);
    cairo_fill(cr);
}

static void draw_seven(cairo_t* cr, double x, double y, double w, double h) {
    double size = h * 1.3;
    cairo_save(cr);
    cairo_new_path(cr);
    // The glyph's ink is about 0.73 of the size tall; its baseline sits at the box's bottom.
    double baseline = y + h - 1.5;
    text_path(cr, FACE_SANS_BOLD, size, "7", x + w / 2, baseline);
    // The glyph is laid out once just to be measured, then its outline is kept so that it can be
    // replayed under a transform that fits it to the box.
    cairo_path_t* path = cairo_copy_path(cr);
    double x1, y1, x2, y2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_new_path(cr);
    // Fit the ink into the box with a one-pixel margin.
    double sx = (w - 3) / (x2 - x1), sy = (h - 3) / (y2 - y1);
    // The transform given last acts first: the ink's corner moves to the origin, is scaled, then
    // goes to the margin. In a box 30 wide, ink 18 wide gets sx = 27 / 18 = 1.5 and ends at 1.5 +
    // 27 = 28.5. The two axes scale separately, so the 7 may be stretched.
    cairo_translate(cr, x + 1.5, y + 1.5);
    cairo_scale(cr, sx, sy);
    cairo_translate(cr, -x1, -y1);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
    // The gradient runs between the ink's unscaled edges because the source is set while the
    // fitting transform is active.
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, y1, 0, y2);
    add_stop(fill, 0, 0xff6a50);
    add_stop(fill, 0.5, 0xd81010);
    add_stop(fill, 1, 0x780000);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The pen is scaled along with the path, so dividing by sx gives 2.6 pixels across. Half of
    // that, 1.3, lies outside the ink and stays within the 1.5 side margin.
    cairo_set_line_width(cr, 2.6 / sx);
    set_rgb(cr, 0x400000);
    cairo_stroke_preserve(cr);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_set_line_width(cr, 0.9 / sx);
    set_rgb(cr, 0xf0c040);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The jackpot symbol: a cut diamond, crown facets above the girdle, pavilion below.
static void draw_diamond(cairo_t* cr, double x, double y, double w, double h) {
    // The gem keeps 1.5 pixels from the sides and bottom, leaving room for the outline. Its flat
    // top starts 0.2 of the height down and is 0.56 of the gem's width, after 0.22 is taken off
    // each side.
    double l = x + 1.5, r = x + w - 1.5, t = y + h * 0.2, b = y + h - 1.5;
    double girdle = y + h * 0.42;
    double cx = (l + r) / 2;
    double tl = l + (r - l) * 0.22, tr = r - (r - l) * 0.22;
    cairo_save(cr);
    // Glow behind the gem.
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, girdle, 0, cx, girdle, w * 0.5);
    cairo_pattern_add_color_stop_rgba(glow, 0, 0.6, 0.9, 1, 0.5);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0.6, 0.9, 1, 0);
    cairo_set_source(cr, glow);
    cairo_rectangle(cr, x + 1, y + 1, w - 2, h - 2);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    // Facets as (points, colour), light from the top left.
    struct Facet {
        double p[4][2];
        int n;
        uint32_t rgb;
    };
    double m1 = l + (r - l) * 0.5;
    Facet facets[] = {
        {{{l, girdle}, {tl, t}, {m1, girdle}}, 3, 0x9fe0ff},
        {{{tl, t}, {tr, t}, {m1, girdle}}, 3, 0xe8faff},
        {{{tr, t}, {r, girdle}, {m1, girdle}}, 3, 0x58b0f0},
        {{{l, girdle}, {m1, girdle}, {cx, b}}, 3, 0x3a90e0},
        {{{m1, girdle}, {r, girdle}, {cx, b}}, 3, 0x1858b0},
    };
    for (const Facet& f : facets) {
        cairo_move_to(cr, f.p[0][0], f.p[0][1]);
        // n says how many rows of p are in use; the array has room for four-sided facets too.
        for (int i = 1; i < f.n; i++) cairo_line_to(cr, f.p[i][0], f.p[i][1]);
        cairo_close_path(cr);
        set_rgb(cr, f.rgb);
        cairo_fill(cr);
    }
    // Inner facet lines and the outline.
    cairo_set_line_width(cr, 0.8);
    set_rgb(cr, 0xffffff);
    cairo_move_to(cr, l, girdle);
    cairo_line_to(cr, r, girdle);
    cairo_move_to(cr, l + (r - l) * 0.3, girdle);
    cairo_line_to(cr, cx, b);
    cairo_line_to(cr, r - (r - l) * 0.3, girdle);
    cairo_stroke(cr);
    cairo_move_to(cr, l, girdle);
    cairo_line_to(cr, tl, t);
    cairo_line_to(cr, tr, t);
    cairo_line_to(cr, r, girdle);
    cairo_line_to(cr, cx, b);
    cairo_close_path(cr);
    cairo_set_line_width(cr, 1.4);
    set_rgb(cr, 0x0a2860);
    cairo_stroke(cr);
    cairo_restore(cr);
    // Drawn last so that the glint lies over the outline, just inside the upper left corner of the
    // flat top.
    sparkle(cr, tl + 2, t + 2, w * 0.28, 0.95);
}

void draw_symbol(cairo_t* cr, int32_t symbol, double x, double y, double w, double h) {
    cairo_save(cr);
    if (symbol >= 1 && symbol <= 3) {
        // Bars of equal height with one-row gaps, inside a one-pixel margin.
        int32_t n = symbol;
        double gap = n == 3 ? 1 : 2;
        // For h = 34, three bars are (34 - 2 - 2) / 3 = 10 high with gaps of 1, and two bars are
        // (34 - 2 - 2) / 2 = 15 high with a gap of 2. Symbols outside 1 to 5 match no branch and
        // draw nothing.
        double bar_h = (h - 2 - gap * (n - 1)) / n;
        for (int32_t i = 0; i < n; i++)
            draw_bar(cr, x + 1, y + 1 + i * (bar_h + gap), w - 2, bar_h);
    }
    if (symbol == 4) draw_seven(cr, x, y, w, h);
    if (symbol == 5) draw_diamond(cr, x, y, w, h);
    cairo_restore(cr);
}

// ---------------------------------------------------------------------------------------------
// The car

// The body's outline in car units (length 1, y up from the ground), front to the right.
static void body_path(cairo_t* cr, double x, double g, double k) {
    auto P = [&](double u, double v) { return std::make_pair(x + u * k, g - v * k); };
    auto move = [&](double u, double v) {
        auto p = P(u, v);
        cairo_move_to(cr, p.first, p.second);
    };
    auto line = [&](double u, double v) {
        auto p = P(u, v);
        cairo_line_to(cr, p.first, p.second);
    };
    auto curve = [&](double u1, double v1, double u2, double v2, double u3, double v3) {
        auto a = P(u1, v1), b = P(u2, v2), c = P(u3, v3);
        cairo_curve_to(cr, a.first, a.second, b.first, b.second, c.first, c.second);
    };
    move(0.03, 0.07);
    curve(0.0, 0.08, -0.005, 0.15, 0.01, 0.19);
    curve(0.02, 0.215, 0.08, 0.225, 0.28, 0.235);
    curve(0.34, 0.30, 0.38, 0.335, 0.46, 0.34);
    curve(0.53, 0.345, 0.58, 0.345, 0.62, 0.33);
    curve(0.66, 0.30, 0.69, 0.265, 0.73, 0.245);
    curve(0.82, 0.225, 0.93, 0.21, 0.98, 0.175);
    curve(1.0, 0.155, 1.005, 0.1, 0.985, 0.07);
    line(0.90, 0.07);
    // Going from 0 to PI in the negative direction passes over the top of the wheel, so the arch
    // is cut into the body. Its centre matches the one draw_car gives the wheel, and its radius of
    // 0.10 against 0.085 leaves a thin gap all round.
    cairo_arc_negative(cr, x + 0.80 * k, g - 0.085 * k, 0.10 * k, 0, PI);
    line(0.30, 0.07);
    cairo_arc_negative(cr, x + 0.20 * k, g - 0.085 * k, 0.10 * k, 0, PI);
    cairo_close_path(cr);
}

static void draw_wheel(cairo_t* cr, double cx, double cy, double r, double turn) {
    cairo_save(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * PI);
    set_rgb(cr, 0x101010);
    cairo_fill(cr);
    cairo_pattern_t* rim =
        cairo_pattern_create_radial(cx - r * 0.2, cy - r * 0.2, 0, cx, cy, r * 0.62);
    add_stop(rim, 0, 0xffffff);
    add_stop(rim, 0.6, 0xb8b8c0);
    add_stop(rim, 1, 0x606068);
    cairo_arc(cr, cx, cy, r * 0.6, 0, 2 * PI);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    // Five spokes turn with the wheel.
    set_rgb(cr, 0x404048);
    cairo_set_line_width(cr, r * 0.12);
    for (int32_t i = 0; i < 5; i++) {
        // With y pointing down, a growing turn rotates clockwise, as for a car rolling right. The
        // five spokes are alike, so the wheel looks the same again after every 72 degrees.
        double a = turn + i * 2 * PI / 5;
        cairo_move_to(cr, cx + cos(a) * r * 0.15, cy + sin(a) * r * 0.15);
        cairo_line_to(cr, cx + cos(a) * r * 0.55, cy + sin(a) * r * 0.55);
    }
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, r * 0.14, 0, 2 * PI);
    set_rgb(cr, 0xe0c060);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Paints from back to front: shadow, body, glass, trim, lights and finally the wheels over their
// arches. Positions are fractions of the length k, so the whole car scales with that one value.
void draw_car(cairo_t* cr, double x, double g, double k, double turn) {
    cairo_save(cr);
    // Soft shadow under the car.
    cairo_save(cr);
    cairo_translate(cr, x + 0.5 * k, g);
    // A unit circle with its gradient is squashed into an ellipse. At k = 100 it is 110 wide and 7
    // high, reaching 5 pixels past either end of the car.
    cairo_scale(cr, 0.55 * k, 0.035 * k);
    cairo_pattern_t* shade = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(shade, 0, 0, 0, 0, 0.7);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0, 0, 0, 0);
    cairo_set_source(cr, shade);
    cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    cairo_restore(cr);

    // Body: deep red lacquer, bright along the shoulder, dark at the sills.
    body_path(cr, x, g, k);
    // Stops run downwards from 0.35 to 0.05 above the ground, in units of k. The bright stop at
    // 0.55 is therefore at 0.185, and the drop to dark red at 0.62 falls near 0.164, close to the
    // side stripe.
    cairo_pattern_t* paint = cairo_pattern_create_linear(0, g - 0.35 * k, 0, g - 0.05 * k);
    add_stop(paint, 0, 0xff7060);
    add_stop(paint, 0.30, 0xe01818);
    add_stop(paint, 0.55, 0xff4838);
    add_stop(paint, 0.62, 0xb00808);
    add_stop(paint, 1, 0x500000);
    cairo_set_source(cr, paint);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(paint);
    // The outline thins with the car but not below one pixel, a limit that applies for lengths
    // under 125.
    cairo_set_line_width(cr, std::max(1.0, k * 0.008));
    set_rgb(cr, 0x300000);
    cairo_stroke(cr);

    // Windows: a dark glass greenhouse with a sky reflection, split by the door pillar.
    auto X = [&](double u) { return x + u * k; };
    auto Y = [&](double v) { return g - v * k; };
    cairo_move_to(cr, X(0.33), Y(0.238));
    cairo_curve_to(cr, X(0.37), Y(0.29), X(0.41), Y(0.322), X(0.47), Y(0.325));
    cairo_curve_to(cr, X(0.53), Y(0.328), X(0.57), Y(0.327), X(0.60), Y(0.318));
    cairo_curve_to(cr, X(0.64), Y(0.29), X(0.67), Y(0.262), X(0.70), Y(0.245));
    cairo_close_path(cr);
    cairo_pattern_t* glass = cairo_pattern_create_linear(0, Y(0.33), 0, Y(0.24));
    add_stop(glass, 0, 0xa0d0f0);
    add_stop(glass, 0.5, 0x305070);
    add_stop(glass, 1, 0x101828);
    cairo_set_source(cr, glass);
    cairo_fill(cr);
    cairo_pattern_destroy(glass);
    cairo_set_line_width(cr, k * 0.018);
    set_rgb(cr, 0x901010);
    cairo_move_to(cr, X(0.535), Y(0.33));
    cairo_line_to(cr, X(0.545), Y(0.238));
    cairo_stroke(cr);

    // Door seam, gold side stripe and the chrome sill.
    cairo_set_line_width(cr, std::max(0.8, k * 0.006));
    set_rgb(cr, 0x600000);
    cairo_move_to(cr, X(0.36), Y(0.225));
    cairo_line_to(cr, X(0.365), Y(0.10));
    cairo_move_to(cr, X(0.66), Y(0.225));
    cairo_line_to(cr, X(0.655), Y(0.10));
    cairo_stroke(cr);
    cairo_set_line_width(cr, std::max(1.0, k * 0.012));
    set_rgb(cr, 0xf0c040);
    cairo_move_to(cr, X(0.04), Y(0.165));
    cairo_curve_to(cr, X(0.40), Y(0.175), X(0.70), Y(0.17), X(0.97), Y(0.15));
    cairo_stroke(cr);
    set_rgb(cr, 0xd8d8e0);
    cairo_move_to(cr, X(0.31), Y(0.085));
    cairo_line_to(cr, X(0.69), Y(0.085));
    cairo_stroke(cr);

    // Head and tail lights.
    cairo_save(cr);
    cairo_translate(cr, X(0.965), Y(0.16));
    cairo_scale(cr, k * 0.025, k * 0.014);
    cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
    // The path is not part of the state that cairo_save keeps, so the ellipse survives the restore
    // and is filled afterwards without the scaling.
    cairo_restore(cr);
    set_rgb(cr, 0xfff8d0);
    cairo_fill(cr);
    // The rectangle grows downwards on screen, so the tail light covers heights 0.185 down to
    // 0.15.
    cairo_rectangle(cr, X(0.005), Y(0.185), k * 0.02, k * 0.035);
    set_rgb(cr, 0xff2020);
    cairo_fill(cr);

    // A long highlight on the upper body.
    cairo_move_to(cr, X(0.08), Y(0.205));
    cairo_curve_to(cr, X(0.3), Y(0.215), X(0.75), Y(0.225), X(0.92), Y(0.19));
    cairo_set_line_width(cr, std::max(1.0, k * 0.01));
    cairo_set_source_rgba(cr, 1, 0.85, 0.8, 0.7);
    cairo_stroke(cr);

    // The centre height equals the radius, 0.085, so the tyres just touch the ground line at g.
    draw_wheel(cr, X(0.20), Y(0.085), 0.085 * k, turn);
    draw_wheel(cr, X(0.80), Y(0.085), 0.085 * k, turn);
    cairo_restore(cr);
}
