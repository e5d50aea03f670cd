#include "ImageButton.h"

#include "ScreenDrawing.h"

using namespace Osp::Graphics;

void ImageButton::DecodeBitmaps(const Osp::Media::Image& image, const Osp::Base::String& name) {
    Osp::Base::String normal(name);
    normal.Append(L"_normal.png");
    Osp::Base::String pressed(name);
    pressed.Append(L"_pressed.png");
    normal_.reset(DecodeImage(image, ImagePath(normal)));
    pressedLook_.reset(DecodeImage(image, ImagePath(pressed)));
}

void ImageButton::ReleaseBitmaps() {
    normal_.reset();
    pressedLook_.reset();
}

bool ImageButton::Press(const Point& point) {
    if (!Contains(point)) return false;
    pressed_ = true;
    return true;
}

bool ImageButton::Release(const Point& point) {
    const bool click = ReleasesInside(point);
    pressed_ = false;
    return click;
}

void ImageButton::Draw(Canvas& canvas, bool lookPressed) const {
    DrawScaledBitmap(canvas, bounds_, lookPressed ? pressedLook_.get() : normal_.get());
}
