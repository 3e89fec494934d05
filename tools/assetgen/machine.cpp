// The machine picture, its buttons and pay table, and the car area scene of the attract
// animation. Coordinates of the layout are the game's screen layout.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "play/layout.h"
#include "play/machine.h"
#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/pay_table.h"

namespace {

const double PI = 3.14159265358979323846;

// The game's layout (play/layout.h) and symbol rectangles (play/machine.h), in the order the
// picture draws them.
const Rect* const BUTTONS[4] = {&ONE_COIN_BUTTON, &TWO_COINS_BUTTON, &THREE_COINS_BUTTON,
                                &SPIN_BUTTON};
const Rect* const PRESSED[4] = {&ONE_COIN_PRESSED, &TWO_COINS_PRESSED, &THREE_COINS_PRESSED,
                                &SPIN_PRESSED};
const Meter* const METERS[4] = {&PAID_METER, &BANKROLL_METER, &GAMES_METER, &BET_METER};
const char* const METER_LABEL[4] = {"PAID", "BANKROLL", "GAMES", "BET"};

void fill_rect(cairo_t* cr, double x, double y, double w, double h, uint32_t rgb) {
    cairo_rectangle(cr, x, y, w, h);
    set_rgb(cr, rgb);
    cairo_fill(cr);
}

// A gold frame of width t around the rectangle (x, y, w, h), bevelled light above, dark below.
void gold_frame(cairo_t* cr, double x, double y, double w, double h, double t, double r) {
    cairo_save(cr);
    rounded_rect(cr, x - t, y - t, w + 2 * t, h + 2 * t, r + t);
    rounded_rect(cr, x, y, w, h, r);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y - t, 0, y + h + t);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 0.93, 0.6);
    cairo_pattern_add_color_stop_rgb(p, 0.15, 0.85, 0.62, 0.18);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.55, 0.33, 0.05);
    cairo_pattern_add_color_stop_rgb(p, 0.85, 0.85, 0.62, 0.18);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.4, 0.22, 0.02);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// The emblem: a sports car silhouette with speed lines, one colour, no anti-aliasing, as a
// 112 x 38 mask.
std::vector<uint8_t> draw_emblem_mask() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 112, 38);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // Body as the car outline, scaled to 88 pixels from x 22.
    double k = 88, x = 22, g = 35;
    auto X = [&](double u) { return x + u * k; };
    auto Y = [&](double v) { return g - v * k; };
    cairo_move_to(cr, X(0.03), Y(0.07));
    cairo_curve_to(cr, X(0.0), Y(0.08), X(-0.005), Y(0.15), X(0.01), Y(0.19));
    cairo_curve_to(cr, X(0.02), Y(0.215), X(0.08), Y(0.225), X(0.28), Y(0.235));
    cairo_curve_to(cr, X(0.34), Y(0.30), X(0.38), Y(0.335), X(0.46), Y(0.34));
    cairo_curve_to(cr, X(0.53), Y(0.345), X(0.58), Y(0.345), X(0.62), Y(0.33));
    cairo_curve_to(cr, X(0.66), Y(0.30), X(0.69), Y(0.265), X(0.73), Y(0.245));
    cairo_curve_to(cr, X(0.82), Y(0.225), X(0.93), Y(0.21), X(0.98), Y(0.175));
    cairo_curve_to(cr, X(1.0), Y(0.155), X(1.005), Y(0.1), X(0.985), Y(0.07));
    cairo_close_path(cr);
    // Windows cut out.
    cairo_move_to(cr, X(0.35), Y(0.24));
    cairo_curve_to(cr, X(0.39), Y(0.29), X(0.42), Y(0.315), X(0.47), Y(0.316));
    cairo_line_to(cr, X(0.525), Y(0.318));
    cairo_line_to(cr, X(0.53), Y(0.24));
    cairo_close_path(cr);
    cairo_move_to(cr, X(0.56), Y(0.24));
    cairo_line_to(cr, X(0.56), Y(0.317));
    cairo_curve_to(cr, X(0.62), Y(0.30), X(0.65), Y(0.27), X(0.68), Y(0.245));
    cairo_close_path(cr);
    cairo_fill(cr);
    // Wheels with hubs cut out, in a gap of the body.
    for (double u : {0.20, 0.80}) {
        cairo_arc(cr, X(u), Y(0.085), 0.108 * k, 0, 2 * PI);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_arc(cr, X(u), Y(0.085), 0.085 * k, 0, 2 * PI);
        cairo_arc(cr, X(u), Y(0.085), 0.035 * k, 0, 2 * PI);
        cairo_fill(cr);
    }
    // Speed lines behind the car; the lowest runs into the tail, through the pixel (21, 29)
    // where the game reads the emblem's colour.
    cairo_rectangle(cr, 10, 13, 12, 3);
    cairo_rectangle(cr, 5, 20, 17, 3);
    cairo_rectangle(cr, 0, 27, 27, 4);
    cairo_fill(cr);
    // A star above the bonnet.
    double sx = 96, sy = 8, ro = 7, ri = 3;
    for (int32_t i = 0; i < 10; i++) {
        double a = -PI / 2 + i * PI / 5;
        double r = (i % 2) ? ri : ro;
        if (i == 0)
            cairo_move_to(cr, sx + r * cos(a), sy + r * sin(a));
        else
            cairo_line_to(cr, sx + r * cos(a), sy + r * sin(a));
    }
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    std::vector<uint8_t> mask(112 * 38);
    const uint8_t* data = cairo_image_surface_get_data(s);
    int32_t stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < 38; y++)
        for (int32_t x2 = 0; x2 < 112; x2++)
            mask[size_t(y) * 112 + x2] = data[y * stride + x2] > 127;
    cairo_surface_destroy(s);
    return mask;
}

}  // namespace

void draw_bulb(cairo_t* cr, double x, double y, double r, bool lit) {
    cairo_save(cr);
    if (lit) {
        cairo_pattern_t* halo = cairo_pattern_create_radial(x, y, 0, x, y, r * 2.2);
        cairo_pattern_add_color_stop_rgba(halo, 0, 1, 0.9, 0.5, 0.55);
        cairo_pattern_add_color_stop_rgba(halo, 1, 1, 0.7, 0.2, 0);
        cairo_set_source(cr, halo);
        cairo_arc(cr, x, y, r * 2.2, 0, 2 * PI);
        cairo_fill(cr);
        cairo_pattern_destroy(halo);
    }
    cairo_pattern_t* glass = cairo_pattern_create_radial(x - r * 0.3, y - r * 0.3, 0, x, y, r);
    if (lit) {
        cairo_pattern_add_color_stop_rgb(glass, 0, 1, 1, 0.9);
        cairo_pattern_add_color_stop_rgb(glass, 0.5, 1, 0.85, 0.35);
        cairo_pattern_add_color_stop_rgb(glass, 1, 0.8, 0.45, 0.05);
    } else {
        cairo_pattern_add_color_stop_rgb(glass, 0, 0.75, 0.6, 0.4);
        cairo_pattern_add_color_stop_rgb(glass, 1, 0.3, 0.15, 0.05);
    }
    cairo_set_source(cr, glass);
    cairo_arc(cr, x, y, r, 0, 2 * PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glass);
    cairo_restore(cr);
}

void draw_velvet(cairo_t* cr, double w, double h) {
    cairo_pattern_t* base = vgradient(0, h, 0x3a0410, 0x12000a);
    cairo_set_source(cr, base);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(base);
    // Folds: soft vertical light bands.
    for (double x = 0; x < w; x += 40) {
        cairo_pattern_t* fold = cairo_pattern_create_linear(x, 0, x + 40, 0);
        cairo_pattern_add_color_stop_rgba(fold, 0, 0, 0, 0, 0.35);
        cairo_pattern_add_color_stop_rgba(fold, 0.45, 0.9, 0.2, 0.3, 0.18);
        cairo_pattern_add_color_stop_rgba(fold, 1, 0, 0, 0, 0.35);
        cairo_set_source(cr, fold);
        cairo_rectangle(cr, x, 0, 40, h);
        cairo_fill(cr);
        cairo_pattern_destroy(fold);
    }
}

void draw_button(cairo_t* cr, double x, double y, int32_t which, bool pressed) {
    static const char* const labels[4] = {"1 COIN", "2 COINS", "3 COINS", "SPIN"};
    cairo_save(cr);
    cairo_rectangle(cr, x, y, 73, 36);
    cairo_clip(cr);
    fill_rect(cr, x, y, 73, 36, 0x1a0a08);
    // The chrome collar.
    rounded_rect(cr, x + 0.5, y + 0.5, 72, 35, 8);
    cairo_pattern_t* collar = vgradient(y, y + 36, 0xf0e0c0, 0x5a4020);
    cairo_set_source(cr, collar);
    cairo_fill(cr);
    cairo_pattern_destroy(collar);
    // The cap: amber for the coin buttons, red for spin; pushed in by 2 rows and lit.
    double d = pressed ? 2 : 0;
    bool spin = which == 3;
    uint32_t top = spin ? 0xff6050 : 0xffd060;
    uint32_t mid = spin ? 0xc01010 : 0xe09010;
    uint32_t low = spin ? 0x600000 : 0x804000;
    if (pressed) {
        top = spin ? 0xffb0a0 : 0xfff0b0;
        mid = spin ? 0xff3020 : 0xffc030;
        low = spin ? 0xa01010 : 0xc07010;
    }
    rounded_rect(cr, x + 4, y + 4 + d, 65, 28 - d, 6);
    cairo_pattern_t* cap = cairo_pattern_create_linear(0, y + 4 + d, 0, y + 32);
    auto stop = [&](double at, uint32_t c) {
        cairo_pattern_add_color_stop_rgb(cap, at, ((c >> 16) & 255) / 255.0,
                                         ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
    };
    stop(0, top);
    stop(0.5, mid);
    stop(1, low);
    cairo_set_source(cr, cap);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(cap);
    cairo_set_line_width(cr, 1);
    set_rgb(cr, 0x301000);
    cairo_stroke(cr);
    // Gloss on the upper half of the cap.
    rounded_rect(cr, x + 7, y + 6 + d, 59, 9, 4);
    cairo_set_source_rgba(cr, 1, 1, 1, pressed ? 0.35 : 0.28);
    cairo_fill(cr);
    uint32_t ink = spin ? 0xffffff : 0x401800;
    plain_text(cr, FACE_SANS_BOLD, 12.5, labels[which], x + 36.5, y + 23 + d, ink, 0);
    cairo_restore(cr);
}

void draw_pay_table(cairo_t* cr, double x, double y, double w, double h, bool full) {
    // The machine's glass has no room for the last row, whose paylines pay nothing.
    int32_t n = full ? PAY_TABLE_ROWS : PAY_TABLE_ROWS - 1;
    double head = full ? 26 : 15;
    double row_h = (h - head) / n;
    double text = full ? 15 : 10.5;
    double tile_h = row_h - (full ? 5 : 3);
    double tile_w = tile_h * (full ? 2.2 : 1.9);
    double col0 = x + (full ? 16 : 8);
    double pay_x[3] = {x + w * 0.64, x + w * 0.77, x + w * 0.90};
    cairo_save(cr);
    // Headings.
    static const char* const heads[3] = {"1 COIN", "2 COINS", "3 COINS"};
    for (int32_t c = 0; c < 3; c++)
        plain_text(cr, FACE_SANS_BOLD, full ? 13 : 8.5, heads[c], pay_x[c],
                   y + head - (full ? 8 : 4), 0xf0c040, 0);
    plain_text(cr, FACE_SANS_BOLD, full ? 13 : 8.5, "PAYLINE", col0, y + head - (full ? 8 : 4),
               0xf0c040, -1);
    for (int32_t r = 0; r < n; r++) {
        double ry = y + head + r * row_h;
        if (r % 2 == 0) {
            cairo_rectangle(cr, x + 2, ry, w - 4, row_h);
            cairo_set_source_rgba(cr, 1, 0.8, 0.3, 0.08);
            cairo_fill(cr);
        }
        const PayTableRow& row = pay_table_rows[r];
        double cy = ry + row_h / 2;
        if (!row.words) {
            for (int32_t i = 0; i < 3; i++) {
                double tx = col0 + i * (tile_w + (full ? 8 : 4));
                double ty = cy - tile_h / 2;
                rounded_rect(cr, tx, ty, tile_w, tile_h, 2);
                set_rgb(cr, 0xffffff);
                cairo_fill(cr);
                int32_t s = row.shown[i];
                if (s == 0) continue;
                // The symbol keeps its proportions (56 x 16, 34, 38; 46 x 60) in the tile.
                static const double aspect[6] = {0,         56.0 / 16, 56.0 / 34,
                                                 56.0 / 38, 46.0 / 60, 45.0 / 60};
                double sh = tile_h - 2, sw = sh * aspect[s];
                if (sw > tile_w - 4) {
                    sw = tile_w - 4;
                    sh = sw / aspect[s];
                }
                draw_symbol(cr, s, tx + (tile_w - sw) / 2, ty + (tile_h - sh) / 2, sw, sh);
            }
        } else {
            plain_text(cr, FACE_SANS_BOLD, text, row.words, col0, cy + text * 0.36, 0xffffff, -1);
        }
        // The pays printed are the game's own rules for the row's payline.
        for (int32_t c = 0; c < 3; c++) {
            LinePay pay = line_pays(row.shown[0], row.shown[1], row.shown[2], c + 1);
            bool car = pay.car != 0;
            char coins[16];
            std::snprintf(coins, sizeof coins, "%d", static_cast<int>(pay.coins));
            plain_text(cr, FACE_SANS_BOLD, text * (car ? 1.05 : 1.0), car ? "CAR" : coins, pay_x[c],
                       cy + text * 0.36, car ? 0xff5040 : 0xffffff, 0);
        }
    }
    cairo_restore(cr);
}

Canvas draw_car_scene(double t) {
    Canvas c = canvas_new(170, 109);
    cairo_t* cr = c.cr;
    // The showroom: a dark wall, a spotlight from above, a glossy floor.
    cairo_pattern_t* wall = vgradient(0, 80, 0x1a0610, 0x4a0c18);
    cairo_set_source(cr, wall);
    cairo_rectangle(cr, 0, 0, 170, 82);
    cairo_fill(cr);
    cairo_pattern_destroy(wall);
    cairo_pattern_t* floor = vgradient(82, 109, 0x3a2a30, 0x0c0608);
    cairo_set_source(cr, floor);
    cairo_rectangle(cr, 0, 82, 170, 27);
    cairo_fill(cr);
    cairo_pattern_destroy(floor);
    cairo_move_to(cr, 70, 0);
    cairo_line_to(cr, 100, 0);
    cairo_line_to(cr, 165, 100);
    cairo_line_to(cr, 5, 100);
    cairo_close_path(cr);
    cairo_pattern_t* beam = cairo_pattern_create_linear(0, 0, 0, 100);
    cairo_pattern_add_color_stop_rgba(beam, 0, 1, 0.95, 0.7, 0.35);
    cairo_pattern_add_color_stop_rgba(beam, 1, 1, 0.9, 0.6, 0.08);
    cairo_set_source(cr, beam);
    cairo_fill(cr);
    cairo_pattern_destroy(beam);
    // The pool of light on the floor.
    cairo_save(cr);
    cairo_translate(cr, 85, 96);
    cairo_scale(cr, 80, 10);
    cairo_pattern_t* pool = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(pool, 0, 1, 0.9, 0.7, 0.45);
    cairo_pattern_add_color_stop_rgba(pool, 1, 1, 0.9, 0.7, 0);
    cairo_set_source(cr, pool);
    cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
    cairo_fill(cr);
    cairo_pattern_destroy(pool);
    cairo_restore(cr);
    gold_text(cr, FACE_SANS_BOLD, 15, "WIN THIS CAR!", 85, 18);

    // Off to the right with rising speed, back from the left slowing down.
    double len = 148, park = 11, x = park;
    if (t > 0 && t <= 0.5) {
        double u = t / 0.5;
        x = park + (170 - park + 4) * u * u;
    }
    if (t > 0.5) {
        double u = (t - 0.5) / 0.5;
        double ease = 1 - (1 - u) * (1 - u);
        x = -len - 4 + (park + len + 4) * ease;
    }
    double turn = (x - park) / (0.085 * len);
    if (t > 0.5) turn = (x - park) / (0.085 * len) + 40;
    draw_car(cr, x, 98, len, turn);
    return c;
}

MachineArt draw_machine() {
    MachineArt art;
    art.canvas = canvas_new(640, 480);
    cairo_t* cr = art.canvas.cr;

    // Cabinet: red lacquer with darker sides.
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 640, 0);
    cairo_pattern_add_color_stop_rgb(body, 0, 0.25, 0.01, 0.03);
    cairo_pattern_add_color_stop_rgb(body, 0.12, 0.55, 0.04, 0.07);
    cairo_pattern_add_color_stop_rgb(body, 0.5, 0.68, 0.06, 0.09);
    cairo_pattern_add_color_stop_rgb(body, 0.88, 0.55, 0.04, 0.07);
    cairo_pattern_add_color_stop_rgb(body, 1, 0.25, 0.01, 0.03);
    cairo_set_source(cr, body);
    cairo_paint(cr);
    cairo_pattern_destroy(body);
    // Fine diagonal pattern in the lacquer.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
    for (int32_t d = -480; d < 640; d += 8) {
        cairo_move_to(cr, d, 480);
        cairo_line_to(cr, d + 480, 0);
    }
    cairo_stroke(cr);

    // The top strip: dark, with a gold rule; the menu bar covers it when shown.
    cairo_pattern_t* strip = vgradient(0, 16, 0x100204, 0x300810);
    cairo_set_source(cr, strip);
    cairo_rectangle(cr, 0, 0, 640, 16);
    cairo_fill(cr);
    cairo_pattern_destroy(strip);
    fill_rect(cr, 0, 14, 640, 1, 0xf0c040);
    fill_rect(cr, 0, 15, 640, 1, 0x603008);
    plain_text(cr, FACE_SANS_BOLD, 9, "ORVANIA  \xe2\x98\x85  CASINO  \xe2\x98\x85  VANTOREL", 320,
               11, 0xc89838, 0);

    // Side pillars with chasing lights.
    for (int32_t side = 0; side < 2; side++) {
        double px = side ? 618 : 0;
        cairo_pattern_t* pillar = cairo_pattern_create_linear(px, 0, px + 22, 0);
        cairo_pattern_add_color_stop_rgb(pillar, 0, 0.35, 0.2, 0.03);
        cairo_pattern_add_color_stop_rgb(pillar, 0.4, 0.95, 0.8, 0.4);
        cairo_pattern_add_color_stop_rgb(pillar, 1, 0.35, 0.2, 0.03);
        cairo_set_source(cr, pillar);
        cairo_rectangle(cr, px, 16, 22, 464);
        cairo_fill(cr);
        cairo_pattern_destroy(pillar);
        for (int32_t i = 0; i < 23; i++) draw_bulb(cr, px + 11, 30 + i * 20, 4.2, i % 2 == 0);
    }

    // Message window: black glass in a gold frame; the game blanks it and scrolls the
    // marquee there, but it also keeps the pressed buttons and the emblem.
    const Rect& message = MESSAGE_WINDOW;
    gold_frame(cr, message.x1, message.y1, message.width(), message.height(), 5, 3);
    fill_rect(cr, message.x1, message.y1, message.width(), message.height(), 0x000000);
    for (int32_t i = 0; i < 4; i++) draw_button(cr, PRESSED[i]->x1, PRESSED[i]->y1, i, true);

    // The logo.
    gold_text(cr, FACE_SERIF_BOLD, 50, "Vantorel", 228, 138);
    for (int32_t i = 0; i < 9; i++) draw_bulb(cr, 52 + i * 44, 93, 3.2, i % 2 == 1);

    // Pay glass.
    gold_frame(cr, 36, 150, 380, 166, 3, 4);
    cairo_pattern_t* glass = vgradient(150, 316, 0x1a0810, 0x050205);
    rounded_rect(cr, 36, 150, 380, 166, 4);
    cairo_set_source(cr, glass);
    cairo_fill(cr);
    cairo_pattern_destroy(glass);
    draw_pay_table(cr, 36, 150, 380, 166, false);

    // The car on show, with its frame; the scene itself is the animation's first frame.
    gold_frame(cr, CAR_AREA.x1, CAR_AREA.y1, CAR_AREA.width(), CAR_AREA.height(), 5, 2);
    Canvas scene = draw_car_scene(0);
    cairo_set_source_surface(cr, scene.surface, CAR_AREA.x1, CAR_AREA.y1);
    cairo_paint(cr);
    canvas_free(&scene);

    // Meter panel.
    gold_frame(cr, 427, 242, 77, 184, 3, 5);
    cairo_pattern_t* panel = vgradient(242, 426, 0x2a0a0c, 0x100406);
    rounded_rect(cr, 427, 242, 77, 184, 5);
    cairo_set_source(cr, panel);
    cairo_fill(cr);
    cairo_pattern_destroy(panel);
    for (int32_t i = 0; i < 4; i++) {
        const Rect& box = METERS[i]->box;
        double top = box.y1;
        plain_text(cr, FACE_SANS_BOLD, 10, METER_LABEL[i], METERS[i]->centre.x + 0.5, top - 5,
                   0xf0c040, 0);
        fill_rect(cr, box.x1 - 2, top - 2, box.width() + 4, box.height() + 4, 0x8a6418);
        fill_rect(cr, box.x1 - 1, top - 1, box.width() + 2, box.height() + 2, 0x3a2006);
        fill_rect(cr, box.x1, top, box.width(), box.height(), 0x000000);
    }

    // Button housing and the four buttons.
    gold_frame(cr, 517, 216, 89, 252, 3, 6);
    cairo_pattern_t* housing = vgradient(216, 468, 0x2a0c08, 0x120404);
    rounded_rect(cr, 517, 216, 89, 252, 6);
    cairo_set_source(cr, housing);
    cairo_fill(cr);
    cairo_pattern_destroy(housing);
    for (int32_t i = 0; i < 4; i++) draw_button(cr, BUTTONS[i]->x1, BUTTONS[i]->y1, i, false);

    // Reel bay: a gold frame, dark surround, each window in a chrome bezel; the windows are
    // pure white with the symbols on them.
    gold_frame(cr, 86, 324, 318, 144, 5, 8);
    cairo_pattern_t* bay = vgradient(324, 468, 0x180406, 0x300a0e);
    rounded_rect(cr, 86, 324, 318, 144, 8);
    cairo_set_source(cr, bay);
    cairo_fill(cr);
    cairo_pattern_destroy(bay);
    for (int32_t r = 0; r < 3; r++) {
        double left = REEL_LEFT[r];
        cairo_pattern_t* bezel = vgradient(REEL_TOP - 6, REEL_BOTTOM + 7, 0xe8e8f0, 0x505058);
        cairo_rectangle(cr, left - 5, REEL_TOP - 5, REEL_WIDTH + 10, REEL_WINDOW_HEIGHT + 10);
        cairo_set_source(cr, bezel);
        cairo_fill(cr);
        cairo_pattern_destroy(bezel);
        fill_rect(cr, left - 1, REEL_TOP - 1, REEL_WIDTH + 2, REEL_WINDOW_HEIGHT + 2, 0x202024);
        fill_rect(cr, left, REEL_TOP, REEL_WIDTH, REEL_WINDOW_HEIGHT, 0xffffff);
    }
    // Payline: red arrows at both sides and red bars in the gaps between the windows.
    set_rgb(cr, 0xff2010);
    for (int32_t side = 0; side < 2; side++) {
        double tip = side ? 392 : 98, back = side ? 400 : 90;
        cairo_move_to(cr, back, 389);
        cairo_line_to(cr, tip, 395.5);
        cairo_line_to(cr, back, 402);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    fill_rect(cr, 166, 394, 46, 3, 0xff2010);
    fill_rect(cr, 278, 394, 47, 3, 0xff2010);
    for (int32_t s = SYM_LOW_1; s <= SYM_JACKPOT; s++) {
        const SymbolRect& q = symbol_rect[s];
        draw_symbol(cr, s, q.x1, q.y1, q.x2 - q.x1 + 1, q.y2 - q.y1 + 1);
    }

    // Left of the reels: a coin slot.
    gold_frame(cr, 30, 336, 44, 96, 3, 6);
    fill_rect(cr, 30, 336, 44, 96, 0x200808);
    rounded_rect(cr, 48, 350, 8, 40, 3);
    set_rgb(cr, 0x000000);
    cairo_fill(cr);
    plain_text(cr, FACE_SANS_BOLD, 8.5, "COINS", 52, 405, 0xf0c040, 0);
    plain_text(cr, FACE_SANS_BOLD, 8.5, "HERE", 52, 417, 0xf0c040, 0);

    // Coin tray along the bottom.
    cairo_pattern_t* tray = vgradient(470, 480, 0xd0b070, 0x403010);
    cairo_set_source(cr, tray);
    cairo_rectangle(cr, 22, 471, 596, 9);
    cairo_fill(cr);
    cairo_pattern_destroy(tray);

    art.emblem = draw_emblem_mask();
    return art;
}

bool machine_indexed(const MachineArt& art, const MachinePalette& mp,
                     const std::vector<uint8_t>& car_frame, IndexedImage* out, std::string* error) {
    // The game takes the emblem's colour from EMBLEM_PIXEL.
    constexpr int32_t emblem_top = EMBLEM_CORNER.y - EMBLEM_HEIGHT + 1;
    if (!art.emblem[size_t(EMBLEM_PIXEL.y - emblem_top) * EMBLEM_WIDTH +
                    size_t(EMBLEM_PIXEL.x - EMBLEM_CORNER.x)]) {
        *error = "the emblem does not cover the pixel the game takes its colour from";
        return false;
    }
    std::vector<uint8_t> rgba = canvas_rgba(art.canvas);
    std::vector<uint8_t> idx;
    if (!remap_to_palette(rgba, 640, 480, mp.palette, 10, 245, 0.6f, &idx, error)) return false;
    auto at = [&](int32_t x, int32_t y) -> uint8_t& { return idx[size_t(y) * 640 + x]; };
    // The emblem colour belongs to the emblem alone: anything else that came out as it takes
    // the nearest neighbour's colour instead (the emblem colour is far from the art, so this
    // stays a safeguard).
    for (int32_t y = 0; y < 480; y++)
        for (int32_t x = 0; x < 640; x++)
            if (at(x, y) == mp.emblem_index) at(x, y) = mp.black_index;
    for (int32_t y = 0; y < EMBLEM_HEIGHT; y++)
        for (int32_t x = 0; x < EMBLEM_WIDTH; x++) {
            uint8_t& p = at(EMBLEM_CORNER.x + x, emblem_top + y);
            p = art.emblem[size_t(y) * EMBLEM_WIDTH + x] ? mp.emblem_index : mp.black_index;
        }
    // Reel windows: colour 255 everywhere but the symbols' own pixels, and 255 on each symbol
    // rectangle's edge, so strips built from them join without a seam.
    for (int32_t r = 0; r < 3; r++) {
        for (int32_t y = REEL_TOP; y <= REEL_BOTTOM; y++) {
            for (int32_t x = REEL_LEFT[r]; x <= REEL_LEFT[r] + REEL_WIDTH - 1; x++) {
                bool inside = false;
                for (int32_t s = SYM_LOW_1; s <= SYM_JACKPOT; s++) {
                    const SymbolRect& q = symbol_rect[s];
                    if (x > q.x1 && x < q.x2 && y > q.y1 && y < q.y2) inside = true;
                }
                if (!inside || at(x, y) == mp.white_index) at(x, y) = 255;
            }
        }
    }
    // Meter boxes: black inside.
    for (int32_t m = 0; m < 4; m++) {
        const Rect& box = METERS[m]->box;
        for (int32_t y = box.y1; y <= box.y2; y++)
            for (int32_t x = box.x1; x <= box.x2; x++) at(x, y) = 0;
    }
    // The car area is the attract animation's first frame, index for index.
    for (int32_t y = 0; y < CAR_AREA.height(); y++)
        for (int32_t x = 0; x < CAR_AREA.width(); x++)
            at(CAR_AREA.x1 + x, CAR_AREA.y1 + y) = car_frame[size_t(y) * CAR_AREA.width() + x];
    out->width = 640;
    out->height = 480;
    out->pixels = idx;
    memcpy(out->palette, mp.palette.rgb, 768);
    return true;
}
