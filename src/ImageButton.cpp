#include "ImageButton.h"

#include "ScreenDrawing.h"

using namespace Osp::Graphics;

void ImageButton::DecodeBitmaps(const Osp::Media::Image& image, const Osp::Base::String& name) {
    Osp::Base::String normalFile(name);
    normalFile.Append(L"_normal.png");
    Osp::Base::String pressedFile(name);
    pressedFile.Append(L"_pressed.png");
    normalBitmap.reset(DecodeImage(image, ImagePath(normalFile)));
    pressedBitmap.reset();
    pressedPath = ImagePath(pressedFile);
}

void ImageButton::ReleaseBitmaps() {
    normalBitmap.reset();
    pressedBitmap.reset();
    pressedPath = Osp::Base::String();
}

bool ImageButton::Press(const Point& point) {
    if (!Contains(point)) return false;
    held = true;
    return true;
}

bool ImageButton::Release(const Point& point) {
    // Asked before the flag is cleared, because ReleasesInside needs it still set.
    const bool click = ReleasesInside(point);
    held = false;
    return click;
}

void ImageButton::Draw(Canvas& canvas, bool lookPressed) const {
    DrawScaledBitmap(canvas, bounds, lookPressed ? PressedBitmap() : normalBitmap.get());
}

const Bitmap* ImageButton::PressedBitmap() const {
    if (!pressedBitmap && !pressedPath.IsEmpty()) {
        Osp::Media::Image image;
        image.Construct();
        pressedBitmap.reset(DecodeImage(image, pressedPath));
        pressedPath = Osp::Base::String();
    }
    return pressedBitmap.get();
}
