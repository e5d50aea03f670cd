// The application's pictures: every file the screens decode from
// /res/image240, each drawn at the size of the rectangle it is shown in.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

namespace kv {

struct ImageEntry {
    std::string name;  // file name inside res/image240
    int width;
    int height;
    bool opaque;  // written without an alpha channel
    std::function<void(cairo_t*, int width, int height)> paint;
};

// All pictures, in a fixed order.
const std::vector<ImageEntry>& ImageCatalogue();

// A new image surface holding the picture; the caller destroys it.
cairo_surface_t* RenderImage(const ImageEntry& item);

// Layout facts of the screens that the pictures are drawn around (display pixels).
namespace screen {
inline constexpr int kWidth = 240;
inline constexpr int kHeight = 400;
inline constexpr int kClientTop = 19;  // below the platform's indicator bar
inline constexpr int kClientHeight = kHeight - kClientTop;
inline constexpr int kTitleBarHeight = 40;
}  // namespace screen

// Painters that live in their own files.
void PaintTutorial(cairo_t* cr, int width, int height);
void PaintNoticePicture(cairo_t* cr, int width, int height);

// Shared pieces, also used by the screen previews.
void PaintBackdrop(cairo_t* cr, int width, int height);

}  // namespace kv
