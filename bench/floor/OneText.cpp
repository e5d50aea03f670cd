// The floor for a start: a program that draws one line of pango text on a
// display-sized image, as the launcher's first frame does, and writes it to
// the file named (with no file named, writes nothing).
#include <cairo.h>
#include <pango/pangocairo.h>

#include "graphics/PngFile.h"

int main(int argc, char** argv) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 400);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 12");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "Kelvora", -1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    pango_cairo_show_layout(cr, layout);
    const bool written = argc < 2 || kv::graphics::WritePngFast(surface, argv[1]);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return written ? 0 : 1;
}
