// The application's pictures: every file the screens decode from
// /res/image240, each drawn at the size of the rectangle it is shown in.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

namespace kv {

struct ImageEntry {
    std::string name;  // file name inside res/image240 (and each scale's folder)
    int width;
    int height;
    bool opaque;  // written without an alpha channel
    std::function<void(cairo_t*, int width, int height)> paint;
};

// All pictures, in a fixed order.
const std::vector<ImageEntry>& ImageCatalogue();

// The display scales the pictures are made for: res/image240 holds scale 1,
// res/image480, image720 and image960 the same pictures drawn at 2, 3 and 4
// pixels per display pixel.
inline constexpr int kMaxScale = 4;
std::string ImageDir(int scale);

// A new image surface holding the picture drawn at `scale`
// (width * scale x height * scale pixels); the caller destroys it.
cairo_surface_t* RenderImage(const ImageEntry& item, int scale = 1);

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
