/*
 * Renders simulated session results next to an exact distribution, one panel below the other,
 * through cairo into an SVG or PNG file. write_session_plot picks the surface from the file name,
 * paints it white, calls draw_panel for one bet after the other, and then completes the file and
 * reports cairo's status. draw_panel fixes a coin range from both data sets, sorts both into the
 * same bins and draws them through two mappings from coins and chance to the page. The panels
 * share one cairo context, so its colour, line width and dash carry over from one step to the
 * next.
 */
#include "tools/par/plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double WIDTH = 900;
constexpr double PANEL_HEIGHT = 300;
constexpr double MARGIN_LEFT = 70, MARGIN_RIGHT = 20, MARGIN_TOP = 36, MARGIN_BOTTOM = 44;
constexpr int32_t BINS = 60;
// Largest support of the exact distribution worth a transform (coins over 1,000 spins).
constexpr size_t MAX_PMF = size_t(1) << 21;

// tail must be in lower case: the end of s is folded before the comparison, so PLOT.SVG matches
// .svg.
bool ends_with(const std::string& s, const char* tail) {
    std::string t = tail;
    if (s.size() < t.size()) return false;
    std::string end = s.substr(s.size() - t.size());
    std::transform(end.begin(), end.end(), end.begin(), ::tolower);
    return end == t;
}

// y is the baseline. Align 0 centres the inked width on x, a positive value makes the text end at
// x and a negative one makes it start there. The font size has to be set before the extents are
// measured, since they depend on it.
void text(cairo_t* cr, double x, double y, const char* s, double size, int align) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, s, &ext);
    double dx = align == 0 ? -ext.width / 2 - ext.x_bearing : align > 0 ? -ext.x_advance : 0;
    cairo_move_to(cr, x + dx, y);
    cairo_show_text(cr, s);
}

// A tick spacing of 1, 2 or 5 times a power of ten giving about `want` ticks over the range.
double nice_step(double range, int32_t want) {
    // The range must be above 0 because of the logarithm. For a range of 812 and 8 wanted ticks
    // raw is 101.5 and p is 100; 1 * 100 is too small, so the step becomes 200.
    double raw = range / want;
    double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * p >= raw) return m * p;
    }
    return 10 * p;
}

void draw_panel(cairo_t* cr, double top, const SimBet& bet, int64_t car_value) {
    int32_t n = SESSION_SPINS[1];
    // pmf[w] is used as the chance of winning w coins in n spins, so w minus the stake is a net
    // result: with 100 spins of 3 coins, w = 340 means 40 coins gained.
    double stake = double(n) * bet.coins;
    std::vector<double> pmf = session_win_pmf(bet.coins, car_value, n, MAX_PMF);
    const std::vector<double>& nets = bet.session_net;

    // The range shown: the simulated sessions and the middle 99.9 % of the exact distribution.
    double lo = 0, hi = 0;
    bool have = false;
    if (!nets.empty()) {
        lo = *std::min_element(nets.begin(), nets.end());
        hi = *std::max_element(nets.begin(), nets.end());
        have = true;
    }
    if (!pmf.empty()) {
        double acc = 0;
        double qlo = 0, qhi = 0;
        bool got_lo = false;
        // acc is the chance of winning at most w coins. The lower cut is the first w where it
        // reaches 0.0005, the upper one the last w where it is still at most 0.9995.
        for (size_t w = 0; w < pmf.size(); w++) {
            acc += pmf[w];
            if (!got_lo && acc >= 0.0005) {
                qlo = double(w) - stake;
                got_lo = true;
            }
            if (acc <= 0.9995) qhi = double(w) - stake;
        }
        lo = have ? std::min(lo, qlo) : qlo;
        hi = have ? std::max(hi, qhi) : qhi;
        have = true;
    }
    if (!have) return;
    // Wins are even numbers of coins (every pay is); bins are a whole number of such steps.
    double width = std::max(2.0, std::ceil((hi - lo + 1) / BINS / 2) * 2);
    // With lo = -300 and hi = 500 the width is ceil(801 / 60 / 2) * 2 = 14 coins, and ceil(801 /
    // 14) = 58 bins cover the range.
    lo = std::floor(lo / 2) * 2;
    int32_t bins = int32_t(std::ceil((hi - lo + 1) / width));
    std::vector<double> sim_density(bins, 0.0), exact_density(bins, 0.0);
    for (double v : nets) {
        int32_t b = int32_t((v - lo) / width);
        // Each session adds an equal share of 1, which puts the bars on the same scale as the
        // summed chances of the exact line.
        if (b >= 0 && b < bins) sim_density[b] += 1.0 / nets.size();
    }
    for (size_t w = 0; w < pmf.size(); w++) {
        // floor matters here: this loop also meets results below lo, and a plain cast would turn
        // -0.5 into 0 and count them in the first bin. Chances outside the range are left out.
        int32_t b = int32_t(std::floor((double(w) - stake - lo) / width));
        if (b >= 0 && b < bins) exact_density[b] += pmf[w];
    }
    double ymax = 0;
    for (int32_t b = 0; b < bins; b++) ymax = std::max({ymax, sim_density[b], exact_density[b]});
    // Y divides by ymax, so it must not stay at 0.
    if (ymax <= 0) ymax = 1;
    ymax *= 1.1;

    double x0 = MARGIN_LEFT, x1 = WIDTH - MARGIN_RIGHT;
    double y0 = top + PANEL_HEIGHT - MARGIN_BOTTOM, y1 = top + MARGIN_TOP;
    auto X = [&](double v) { return x0 + (v - lo) / (bins * width) * (x1 - x0); };
    // Cairo's y grows downwards, so a larger chance gives a smaller y.
    auto Y = [&](double p) { return y0 - p / ymax * (y0 - y1); };

    char car[48] = "";
    if (bet.coins == MAX_COINS && car_value > 0) {
        std::snprintf(car, sizeof car, ", the car as %lld coins",
                      static_cast<long long>(car_value));
    }
    char title[200];
    std::snprintf(title, sizeof title,
                  "%d coin%s a spin%s: net coins after %d spins (bars: %zu simulated sessions, "
                  "line: independent stops, exact)",
                  bet.coins, bet.coins > 1 ? "s" : "", car, n, nets.size());
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, WIDTH / 2, top + 22, title, 13, 0);

    // Bars.
    cairo_set_source_rgb(cr, 0.55, 0.7, 0.9);
    // The rectangles gather in one path, which the single fill after the loop paints. Half a unit
    // taken off both sides leaves a gap between neighbours.
    for (int32_t b = 0; b < bins; b++) {
        if (sim_density[b] <= 0) continue;
        double xa = X(lo + b * width), xb = X(lo + (b + 1) * width);
        cairo_rectangle(cr, xa + 0.5, Y(sim_density[b]), std::max(0.5, xb - xa - 1),
                        y0 - Y(sim_density[b]));
    }
    cairo_fill(cr);
    // The exact distribution.
    if (!pmf.empty()) {
        cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
        cairo_set_line_width(cr, 1.8);
        for (int32_t b = 0; b < bins; b++) {
            double x = X(lo + (b + 0.5) * width), y = Y(exact_density[b]);
            if (b == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
    }
    // Break-even line.
    if (lo <= 0 && 0 <= lo + bins * width) {
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_set_line_width(cr, 1);
        double dash = 4;
        cairo_set_dash(cr, &dash, 1, 0);
        cairo_move_to(cr, X(0), y0);
        cairo_line_to(cr, X(0), y1);
        cairo_stroke(cr);
        // The dash belongs to the context; without this reset the axes and the lines of later
        // panels would be dashed too.
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    // Axes and ticks.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x0, y1);
    cairo_line_to(cr, x0, y0);
    cairo_line_to(cr, x1, y0);
    cairo_stroke(cr);
    double step = nice_step(bins * width, 8);
    // Starts at the first multiple of step inside the range: lo = -300, a step of 200 and an end
    // at 512 give ticks at -200, 0, 200 and 400.
    for (double v = std::ceil(lo / step) * step; v <= lo + bins * width; v += step) {
        cairo_move_to(cr, X(v), y0);
        cairo_line_to(cr, X(v), y0 + 4);
        cairo_stroke(cr);
        char label[32];
        std::snprintf(label, sizeof label, "%.0f", v);
        text(cr, X(v), y0 + 16, label, 11, 0);
    }
    double pstep = nice_step(ymax, 4);
    for (double p = 0; p <= ymax; p += pstep) {
        cairo_move_to(cr, x0 - 4, Y(p));
        cairo_line_to(cr, x0, Y(p));
        cairo_stroke(cr);
        char label[32];
        std::snprintf(label, sizeof label, "%.3g", p);
        text(cr, x0 - 6, Y(p) + 4, label, 11, 1);
    }
    char axis[96];
    std::snprintf(axis, sizeof axis, "net result in coins (bins of %.0f; chance per bin)", width);
    text(cr, (x0 + x1) / 2, y0 + 34, axis, 11, 0);
}

}  // namespace

bool write_session_plot(const std::string& path, const Simulation& sim, int64_t car_value,
                        std::string* error) {
    bool svg = ends_with(path, ".svg");
    if (!svg && !ends_with(path, ".png")) {
        *error = "the plot file must end in .svg or .png";
        return false;
    }
    double height = PANEL_HEIGHT * MAX_COINS;
    cairo_surface_t* surface =
        svg ? cairo_svg_surface_create(path.c_str(), WIDTH, height)
            : cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(WIDTH), int(height));
    // Cairo returns a surface in an error state rather than a null pointer, so the status is what
    // tells, and the surface still has to be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        *error =
            "cannot create " + path + ": " + cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    // An image surface starts out black and an SVG surface transparent, so the background has to
    // be painted.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (int32_t c = 0; c < MAX_COINS; c++)
        draw_panel(cr, c * PANEL_HEIGHT, sim.bets[c], car_value);
    cairo_destroy(cr);
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (svg) {
        // Finishing completes the SVG output, so write errors show in the status after this call.
        // A PNG is written in one go in the other branch.
        cairo_surface_finish(surface);
        status = cairo_surface_status(surface);
    } else {
        status = cairo_surface_write_to_png(surface, path.c_str());
    }
    cairo_surface_destroy(surface);
    // The lettering came through fontconfig; its caches go too, so that a leak checker sees
    // nothing left at exit.
    cairo_debug_reset_static_data();
    // Cairo's font caches hold fontconfig objects, so cairo has to let go of them before
    // fontconfig is closed.
    FcFini();
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}
