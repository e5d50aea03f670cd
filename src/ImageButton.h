// A button drawn from two images: its rectangle, the normal and the pressed
// bitmap (owned), and whether a touch holds it down. The screen keeps its own
// touch rules; the button only answers where it is and how it looks.
#pragma once

#include <osp/base.h>
#include <osp/graphics.h>
#include <osp/media.h>

#include <memory>

class ImageButton {
public:
    ImageButton() = default;
    explicit ImageButton(const Osp::Graphics::Rectangle& rect) : bounds(rect) {}
    ImageButton(const ImageButton&) = delete;
    ImageButton& operator=(const ImageButton&) = delete;

    const Osp::Graphics::Rectangle& Bounds() const { return bounds; }
    void SetBounds(const Osp::Graphics::Rectangle& rect) { bounds = rect; }
    bool Contains(const Osp::Graphics::Point& point) const { return bounds.Contains(point); }

    // The pictures "<name>_normal.png" and "<name>_pressed.png" of the image
    // folder. A bitmap that cannot be read is left out: that state draws nothing.
    // The pressed one is decoded when first drawn: most buttons of a start
    // are never pressed.
    void DecodeBitmaps(const Osp::Media::Image& image, const Osp::Base::String& name);
    void ReleaseBitmaps();

    // Holds the button when the point is inside it; true then.
    bool Press(const Osp::Graphics::Point& point);
    // The touch ends at the point: no longer held; true when it held the
    // button and ends inside it (a click).
    bool Release(const Osp::Graphics::Point& point);
    // Would a touch ending at the point click it (still held).
    bool ReleasesInside(const Osp::Graphics::Point& point) const { return held && Contains(point); }
    // Held by a touch the screen placed by a rule of its own.
    void Hold() { held = true; }
    // Let go without a click.
    void Cancel() { held = false; }
    bool IsPressed() const { return held; }

    // The pressed image while held, otherwise the normal one.
    void Draw(Osp::Graphics::Canvas& canvas) const { Draw(canvas, held); }
    // With the look chosen by the screen (a switch that shows its state).
    void Draw(Osp::Graphics::Canvas& canvas, bool lookPressed) const;

private:
    const Osp::Graphics::Bitmap* PressedBitmap() const;

    Osp::Graphics::Rectangle bounds;
    std::unique_ptr<Osp::Graphics::Bitmap> normalBitmap;
    mutable Osp::Base::String pressedPath;  // empty once decoded (or released)
    mutable std::unique_ptr<Osp::Graphics::Bitmap> pressedBitmap;
    bool held = false;
};
