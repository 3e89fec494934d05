// The full-screen pictures: title, farewell, help, and the frames of the jackpot show.
#include <cmath>
#include <cstdio>

#include "tools/assetgen/assetgen.h"

namespace {

// Paints each full-screen picture from back to front on a new canvas and returns it. Later calls
// cover earlier ones, so backdrop, light, podium, car and lettering must keep their order. The
// helpers share nothing but the cairo context, whose current path and source carry over from one
// call to the next. Scattered decorations draw from a generator seeded inside each function, so a
// picture depends only on its code and, for the jackpot, on the phase passed in.
const double PI = 3.14159265358979323846;

// Positions of scattered decorations, from a fixed-seed generator: value 0 to 1.
struct Scatter {
    uint32_t state;
    // Steps the state modulo 2^32 and uses bits 8 to 23, since the lowest bits of such a generator
    // repeat quickly. Both 0 and 1 can come out. Seed 7 first gives 27733 / 65535, about 0.423.
    double next() {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFF) / 65535.0;
    }
};

// A cone of warm light from (x, y) towards angle (radians from straight down), spread wide.
void spotlight(cairo_t* cr, double x, double y, double angle, double spread, double length,
               double alpha) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // With y pointing down, a positive angle leans the beam to the left and a negative one to the
    // right. At -0.45 and length 520, a beam from (120, -10) ends near (346, 458).
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -4, 0);
    cairo_line_to(cr, 4, 0);
    // The spread is the half angle: 0.22 at length 520 gives about 116 pixels either side of the
    // axis.
    cairo_line_to(cr, length * tan(spread), length);
    cairo_line_to(cr, -length * tan(spread), length);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, length);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.95, 0.75, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 0.9, 0.6, 0);
    // The gradient is fixed to the user space in force here, so this must come before the restore
    // for the fade to follow the rotated beam.
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// A round platform with a gold rim for the car to stand on.
void podium(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // The offset is in scaled units, so the side of the platform shows 0.35 * ry below the top:
    // about 12 pixels for ry = 34.
    cairo_arc(cr, 0, 0.35, 1, 0, 2 * PI);
    cairo_restore(cr);
    set_rgb(cr, 0x5a3808);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
    // Restoring drops the scale but keeps the path, so the ellipse stays while the rim below is
    // stroked with an even width.
    cairo_restore(cr);
    cairo_pattern_t* top = cairo_pattern_create_radial(cx, cy - ry * 0.3, 0, cx, cy, rx);
    cairo_pattern_add_color_stop_rgb(top, 0, 0.35, 0.1, 0.12);
    cairo_pattern_add_color_stop_rgb(top, 1, 0.12, 0.02, 0.04);
    cairo_set_source(cr, top);
    // The path is kept because the rim strokes the same ellipse.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(top);
    cairo_set_line_width(cr, 3);
    set_rgb(cr, 0xe8b838);
    cairo_stroke(cr);
}

// A row of bulbs around the edge of a w x h picture; every third is lit, the lit ones moved
// on by chase steps.
void bulb_border(cairo_t* cr, double w, double h, int32_t chase) {
    // The count runs on from side to side, clockwise from the top left, so the pattern of three
    // carries over the corners. Chase 0 lights bulbs 0, 3, 6 and chase 1 lights 2, 5, 8.
    int32_t i = 0;
    for (double x = 12; x < w - 6; x += 24, i++) draw_bulb(cr, x, 10, 4.5, (i + chase) % 3 == 0);
    for (double y = 34; y < h - 20; y += 24, i++)
        draw_bulb(cr, w - 10, y, 4.5, (i + chase) % 3 == 0);
    for (double x = w - 12; x > 6; x -= 24, i++)
        draw_bulb(cr, x, h - 10, 4.5, (i + chase) % 3 == 0);
    for (double y = h - 34; y > 20; y -= 24, i++) draw_bulb(cr, 10, y, 4.5, (i + chase) % 3 == 0);
}

void key_line(cairo_t* cr, double x, double y, const char* keys, const char* action) {
    // The key names have 128 pixels before the action text starts; a longer one would run into it.
    plain_text(cr, FACE_SANS_BOLD, 12, keys, x, y, 0xf0c040, -1);
    plain_text(cr, FACE_SANS, 12, action, x + 128, y, 0xffffff, -1);
}

}  // namespace

Canvas draw_title() {
    Canvas c = canvas_new(640, 480);
    cairo_t* cr = c.cr;
    draw_velvet(cr, 640, 480);
    spotlight(cr, 120, -10, -0.45, 0.22, 520, 0.28);
    spotlight(cr, 520, -10, 0.45, 0.22, 520, 0.28);
    spotlight(cr, 320, -10, 0, 0.3, 480, 0.22);
    plain_text(cr, FACE_SANS_BOLD, 15, "THE  ORVANIA  CASINO  PRESENTS", 320, 52, 0xf4d890, 0);
    gold_text(cr, FACE_SERIF_BOLD, 104, "Vantorel", 320, 150);
    plain_text(cr, FACE_SANS_BOLD, 16, "THE THREE-REEL SLOT MACHINE", 320, 182, 0xffffff, 0);
    podium(cr, 320, 366, 230, 34);
    draw_car(cr, 120, 372, 400, 0.4);
    Scatter s = {7};
    for (int32_t i = 0; i < 26; i++) {
        // Each pass takes four numbers in the order x, y, alpha, r. One draw more or less would
        // move every later sparkle. The first x is 40 + 0.423 * 560, about 277.
        double x = 40 + s.next() * 560, y = 30 + s.next() * 250;
        // One draw a statement: the order of a call's arguments is the compiler's choice.
        double alpha = 0.5 + s.next() * 0.5;
        double r = 5 + s.next() * 9;
        sparkle(cr, x, y, r, alpha);
    }
    sparkle(cr, 487, 292, 16, 1);
    gold_text(cr, FACE_SANS_BOLD, 24, "WIN THE CAR!", 320, 232);
    rounded_rect(cr, 150, 418, 340, 34, 17);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    set_rgb(cr, 0xe8b838);
    cairo_stroke(cr);
    plain_text(cr, FACE_SANS_BOLD, 16, "PRESS A KEY OR CLICK TO PLAY", 320, 441, 0xffffff, 0);
    bulb_border(cr, 640, 480, 0);
    return c;
}

Canvas draw_farewell() {
    Canvas c = canvas_new(640, 480);
    cairo_t* cr = c.cr;
    // Dusk over the road: violet sky to an orange horizon, the sun going down.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 330);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.08, 0.04, 0.2);
    cairo_pattern_add_color_stop_rgb(sky, 0.5, 0.45, 0.12, 0.35);
    cairo_pattern_add_color_stop_rgb(sky, 0.85, 0.95, 0.45, 0.2);
    cairo_pattern_add_color_stop_rgb(sky, 1, 1, 0.75, 0.35);
    cairo_set_source(cr, sky);
    cairo_rectangle(cr, 0, 0, 640, 330);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    cairo_pattern_t* sun = cairo_pattern_create_radial(320, 330, 10, 320, 330, 90);
    cairo_pattern_add_color_stop_rgba(sun, 0, 1, 0.95, 0.6, 1);
    cairo_pattern_add_color_stop_rgba(sun, 0.6, 1, 0.7, 0.3, 0.8);
    cairo_pattern_add_color_stop_rgba(sun, 1, 1, 0.5, 0.2, 0);
    cairo_set_source(cr, sun);
    // With y pointing down, PI to 2 * PI is the upper half of the circle, so the sun sits on the
    // horizon at 330. The gradient reaches zero opacity at the same radius of 90, which leaves no
    // hard edge.
    cairo_arc(cr, 320, 330, 90, PI, 2 * PI);
    cairo_fill(cr);
    cairo_pattern_destroy(sun);
    Scatter s = {19};
    for (int32_t i = 0; i < 60; i++) {
        double x = s.next() * 640, y = s.next() * 160;
        // Filling clears the path, so each star is a shape of its own and can have its own
        // opacity, from 0.4 to 1.
        cairo_arc(cr, x, y, 0.6 + s.next(), 0, 2 * PI);
        cairo_set_source_rgba(cr, 1, 1, 0.9, 0.4 + 0.6 * s.next());
        cairo_fill(cr);
    }
    // The road runs to the horizon.
    cairo_pattern_t* ground = cairo_pattern_create_linear(0, 330, 0, 480);
    cairo_pattern_add_color_stop_rgb(ground, 0, 0.2, 0.08, 0.12);
    cairo_pattern_add_color_stop_rgb(ground, 1, 0.05, 0.02, 0.04);
    cairo_set_source(cr, ground);
    cairo_rectangle(cr, 0, 330, 640, 150);
    cairo_fill(cr);
    cairo_pattern_destroy(ground);
    // The road widens from 40 pixels at the horizon to 600 at the bottom edge, centred on 320.
    cairo_move_to(cr, 300, 330);
    cairo_line_to(cr, 340, 330);
    cairo_line_to(cr, 620, 480);
    cairo_line_to(cr, 20, 480);
    cairo_close_path(cr);
    set_rgb(cr, 0x281820);
    cairo_fill(cr);
    for (int32_t i = 0; i < 6; i++) {
        double t0 = i / 6.0, t1 = t0 + 0.08;
        // Squaring t gives the perspective: dashes lengthen towards the viewer. The first spans y
        // 330 to about 331, the last about 434 to 455.
        double y0 = 330 + 150 * t0 * t0, y1 = 330 + 150 * t1 * t1;
        cairo_move_to(cr, 319 - 2 * t0, y0);
        cairo_line_to(cr, 321 + 2 * t0, y0);
        cairo_line_to(cr, 321 + 8 * t1, y1);
        cairo_line_to(cr, 319 - 8 * t1, y1);
        cairo_close_path(cr);
        set_rgb(cr, 0xf0d070);
        cairo_fill(cr);
    }
    draw_car(cr, 360, 452, 230, 0);
    gold_text(cr, FACE_SERIF_BOLD, 40, "Thanks for playing", 320, 90);
    gold_text(cr, FACE_SERIF_BOLD, 72, "Vantorel", 320, 170);
    plain_text(cr, FACE_SANS_BOLD, 16, "SEE YOU AGAIN AT THE ORVANIA CASINO", 320, 212, 0xfff0d0,
               0);
    return c;
}

Canvas draw_help() {
    // The frame follows these two constants, but the text and the table below sit at fixed
    // positions laid out around x = 320, so a new size needs them moved too.
    Canvas c = canvas_new(HELP_WIDTH, HELP_HEIGHT);
    cairo_t* cr = c.cr;
    cairo_pattern_t* bg = vgradient(0, HELP_HEIGHT, 0x240810, 0x0a0206);
    cairo_set_source(cr, bg);
    cairo_paint(cr);
    cairo_pattern_destroy(bg);
    // Gold frame around the page.
    cairo_set_line_width(cr, 4);
    rounded_rect(cr, 4, 4, HELP_WIDTH - 8, HELP_HEIGHT - 8, 10);
    set_rgb(cr, 0xd8a830);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1);
    rounded_rect(cr, 9, 9, HELP_WIDTH - 18, HELP_HEIGHT - 18, 7);
    set_rgb(cr, 0x806010);
    cairo_stroke(cr);
    gold_text(cr, FACE_SERIF_BOLD, 26, "How to play Vantorel", 320, 40);

    // The pay table.
    rounded_rect(cr, 20, 50, 600, 226, 6);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    draw_pay_table(cr, 20, 50, 600, 226, true);
    plain_text(cr, FACE_SANS_BOLD, 11, "Three diamonds on a three-coin bet win the car!", 320, 290,
               0xff6050, 0);

    // Keys.
    plain_text(cr, FACE_SANS_BOLD, 14, "KEYS", 24, 314, 0xf0c040, -1);
    // Five rows of 17 pixels put the last at 400, above the mouse section at 420.
    double y0 = 332, dy = 17;
    key_line(cr, 24, y0, "Space / Up / 1", "One coin");
    key_line(cr, 24, y0 + dy, "2", "Two coins, spin");
    key_line(cr, 24, y0 + 2 * dy, "3 / 0 / Insert / R", "Three coins, spin");
    key_line(cr, 24, y0 + 3 * dy, "Enter", "Spin");
    key_line(cr, 24, y0 + 4 * dy, "C", "Drive the car");
    key_line(cr, 330, y0, "A", "About");
    key_line(cr, 330, y0 + dy, "B", "Bankroll");
    key_line(cr, 330, y0 + 2 * dy, "H", "Help");
    key_line(cr, 330, y0 + 3 * dy, "M / S", "Music / sound on, off");
    key_line(cr, 330, y0 + 4 * dy, "Esc / Q / F12", "Quit");

    // Mouse.
    plain_text(cr, FACE_SANS_BOLD, 14, "MOUSE", 24, 432 - 12, 0xf0c040, -1);
    plain_text(cr, FACE_SANS, 12, "Click the coin buttons or SPIN to play.  Right click: spin.", 90,
               420, 0xffffff, -1);
    plain_text(cr, FACE_SANS, 12, "Click the car to watch it drive.  The top row is the menu bar.",
               90, 437, 0xffffff, -1);
    plain_text(cr, FACE_SANS_BOLD, 11, "Move the mouse down to return to the game", 320, 454,
               0xc0a060, 0);
    return c;
}

Canvas draw_jackpot(double phase) {
    Canvas c = canvas_new(640, 480);
    cairo_t* cr = c.cr;
    draw_velvet(cr, 640, 480);
    // The motion is built to join up when phase goes from 1 back to 0: the sines complete whole
    // cycles in that span.
    double swing = sin(2 * PI * phase);
    // Two beams sweep to and fro in opposite senses; one steady beam from the top.
    spotlight(cr, 150, -10, -0.35 + 0.3 * swing, 0.13, 560, 0.32);
    spotlight(cr, 490, -10, 0.35 - 0.3 * swing, 0.13, 560, 0.32);
    spotlight(cr, 320, -20, 0, 0.28, 470, 0.2);
    podium(cr, 320, 372, 240, 36);
    // The car rocks gently on its springs.
    double bob = 2.5 * sin(4 * PI * phase);
    draw_car(cr, 115, 380 + bob * 0.3, 410, 0);
    // Sparkles twinkle at fixed places, each on its own beat of the loop.
    Scatter s = {3};
    for (int32_t i = 0; i < 36; i++) {
        double x = 30 + s.next() * 580, y = 30 + s.next() * 330;
        double offset = s.next();
        // The beats must be a whole number, or the sparkle would jump where the loop restarts.
        int32_t beats = 1 + int32_t(s.next() * 3);
        double a = sin(2 * PI * (phase * beats + offset));
        sparkle(cr, x, y, 6 + 10 * a, a);
    }
    // A glint runs across the windscreen once a loop.
    double gx = 115 + 410 * (0.3 + 0.45 * phase);
    // The glint moves from x = 238 to 422.5 and would jump back at the restart, but its strength
    // is zero at both ends of the loop.
    sparkle(cr, gx, 380 - 0.3 * 410, 14, 0.9 * sin(PI * phase));
    // Two beats a loop, taking the size from about 88 to 96.
    double pulse = 1 + 0.04 * sin(2 * PI * phase * 2);
    gold_text(cr, FACE_SERIF_BOLD, 92 * pulse, "JACKPOT!", 320, 120);
    gold_text(cr, FACE_SANS_BOLD, 30, "YOU WIN THE CAR!", 320, 172);
    rounded_rect(cr, 170, 426, 300, 30, 15);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    plain_text(cr, FACE_SANS_BOLD, 14, "PRESS A KEY TO PLAY ON", 320, 446, 0xffffff, 0);
    // Rounding recovers the frame number when phase is a frame divided by JACKPOT_FRAMES, where
    // truncation could land one lower. The chase joins up over the loop only if JACKPOT_FRAMES is
    // a multiple of three.
    bulb_border(cr, 640, 480, int32_t(std::lround(phase * JACKPOT_FRAMES)) % 3);
    return c;
}
