// A window of the platform's look (a popup, a message box).
#pragma once

#include <string>

typedef struct _cairo cairo_t;

namespace kv::theme {

// A window at (x, y) with its shadow, corners of `radius` and, when
// `hasTitle`, a title band. Over the same pixels as the last frame it comes
// out the same, so it is kept.
void PaintWindow(cairo_t* cr, int x, int y, int width, int height, int radius, const std::string& title,
                 bool hasTitle);

}  // namespace kv::theme
