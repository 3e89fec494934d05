// The application icon: the jackpot gem on a red tile with a gold rim, 128 x 128, for the
// desktop's menus. Drawn at build time like the rest of the art.
#include <cairo.h>

#include "tools/assetgen/assetgen.h"

bool write_icon(const std::string& path, std::string* error) {
    const int32_t size = ICON_SIZE;
    // Transparent around the tile's rounded corners.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);

    // The gold rim, then the red face inset by its width.
    rounded_rect(cr, 2, 2, size - 4, size - 4, 22);
    cairo_pattern_t* rim = vgradient(2, size - 2, 0xffe27a, 0x9a6a10);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    rounded_rect(cr, 8, 8, size - 16, size - 16, 17);
    cairo_pattern_t* face = vgradient(8, size - 8, 0xb01828, 0x4a0610);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);

    draw_symbol(cr, 5, 20, 18, size - 40, size - 36);
    sparkle(cr, 30, 30, 14, 0.9);
    sparkle(cr, 100, 92, 10, 0.8);

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}
