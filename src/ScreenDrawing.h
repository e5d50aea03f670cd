// Drawing steps every screen repeats: the portrait check, scaled bitmaps,
// text buttons and texts.
#pragma once

#include <osp/controls.h>
#include <osp/graphics.h>
#include <osp/media.h>

#include <initializer_list>

// No screen has a landscape layout: draw only in the two portrait statuses.
bool IsPortrait(const Osp::Ui::Controls::Form& form);

// Scaled into `rect`; a bitmap that failed to decode (null) is skipped.
void DrawScaledBitmap(Osp::Graphics::Canvas& canvas, const Osp::Graphics::Rectangle& rect,
                      const Osp::Graphics::Bitmap* bitmap);

// Sets the font of the screen's texts: plain style, `size` pixels.
void SetTextFont(Osp::Graphics::Canvas& canvas, int size);

// A text with its top-left corner at `pos` in `color`.
void DrawTextAt(Osp::Graphics::Canvas& canvas, const Osp::Graphics::Point& pos, const Osp::Base::String& text,
                const Osp::Graphics::Color& color);

// The largest font size up to `size` (not under 11) in which each of
// `texts` fits across the screen with a small margin: the lines of one block
// share it, so that none runs off an edge.
int FittingTextSize(std::initializer_list<const Osp::Base::String*> texts, int size);

// A line in the screens' font of `size`, its top at `y`, centred across the
// screen.
void DrawCentredLine(Osp::Graphics::Canvas& canvas, int y, const Osp::Base::String& text, int size,
                     const Osp::Graphics::Color& color);

// A text button: white while held down, yellow otherwise, at the top-left
// corner of its hit rectangle, in the current font.
void DrawTextButton(Osp::Graphics::Canvas& canvas, const Osp::Graphics::Rectangle& rect,
                    const Osp::Base::String& text, bool isPressed);

// The rectangle a text covers when drawn with its top-left corner at `pos` in
// the screens' font of `size`; empty when it cannot be measured.
Osp::Graphics::Rectangle TextBounds(const Osp::Graphics::Point& pos, const Osp::Base::String& text, int size);

// Where a target answers a touch: inside its layout rectangle and wherever it
// is drawn, so that neither a visible part nor the layout's place is dead.
struct TouchArea {
    Osp::Graphics::Rectangle layout;
    Osp::Graphics::Rectangle drawn;
    bool Contains(const Osp::Graphics::Point& p) const { return layout.Contains(p) || drawn.Contains(p); }
};

// Where the screens' pictures are: the set drawn for a 240-pixel-wide screen.
inline constexpr const wchar_t* IMAGE_FOLDER = L"/res/image240/";
// IMAGE_FOLDER followed by `file`.
Osp::Base::String ImagePath(const Osp::Base::String& file);

// Decodes a resource image in the application's pixel format; null when it
// cannot be read.
Osp::Graphics::Bitmap* DecodeImage(const Osp::Media::Image& image, const Osp::Base::String& path);
