#include "ScreenDrawing.h"

#include <osp/media.h>

using namespace Osp::Graphics;
using namespace Osp::Ui::Controls;

bool IsPortrait(const Form& form) {
    OrientationStatus status = form.GetOrientationStatus();
    return status == ORIENTATION_STATUS_PORTRAIT || status == ORIENTATION_STATUS_PORTRAIT_REVERSE;
}

void DrawScaledBitmap(Canvas& canvas, const Rectangle& rect, const Bitmap* bitmap) {
    if (bitmap != nullptr) canvas.DrawBitmap(rect, *bitmap);
}

void SetTextFont(Canvas& canvas, int size) {
    Font font;
    // If the font cannot be constructed, the canvas keeps its current one and later texts are
    // still drawn.
    if (font.Construct(FONT_STYLE_PLAIN, size) == Osp::Base::E_SUCCESS) canvas.SetFont(font);
}

void DrawTextAt(Canvas& canvas, const Point& pos, const Osp::Base::String& text, const Color& color) {
    canvas.SetForegroundColor(color);
    canvas.DrawText(pos, text);
}

namespace {
constexpr int SCREEN_WIDTH = 240;
constexpr int TEXT_MARGIN = 4;
}  // namespace

int FittingTextSize(std::initializer_list<const Osp::Base::String*> texts, int size) {
    constexpr int SMALLEST = 11;
    for (; size > SMALLEST; --size) {
        bool fits = true;
        for (const Osp::Base::String* text : texts)
            fits = fits && TextBounds(Point(0, 0), *text, size).width <= SCREEN_WIDTH - 2 * TEXT_MARGIN;
        if (fits) break;
    }
    return size;
}

void DrawCentredLine(Canvas& canvas, int y, const Osp::Base::String& text, int size, const Color& color) {
    const Rectangle bounds = TextBounds(Point(0, y), text, size);
    SetTextFont(canvas, size);
    DrawTextAt(canvas, Point((SCREEN_WIDTH - bounds.width) / 2, y), text, color);
}

void DrawTextButton(Canvas& canvas, const Rectangle& rect, const Osp::Base::String& text, bool isPressed) {
    Color color = isPressed ? Color(255, 255, 255, 255) : Color(255, 255, 0, 255);
    DrawTextAt(canvas, Point(rect.x, rect.y), text, color);
}

Rectangle TextBounds(const Point& pos, const Osp::Base::String& text, int size) {
    Font font;
    Dimension extent;
    if (font.Construct(FONT_STYLE_PLAIN, size) != Osp::Base::E_SUCCESS ||
        font.GetTextExtent(text, text.GetLength(), extent) != Osp::Base::E_SUCCESS)
        return Rectangle();
    return Rectangle(pos.x, pos.y, extent.width, extent.height);
}

Osp::Base::String ImagePath(const Osp::Base::String& file) {
    Osp::Base::String path(IMAGE_FOLDER);
    path.Append(file);
    return path;
}

Bitmap* DecodeImage(const Osp::Media::Image& image, const Osp::Base::String& path) {
    // The caller owns the returned bitmap and must delete it.
    return image.DecodeN(path, BITMAP_PIXEL_FORMAT_ARGB8888);
}
