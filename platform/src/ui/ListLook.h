// What List and CustomList share: their look (rows, dividers, marks, the
// empty text, the scroll bar) and the geometry of what of them is visible.
#pragma once

#include <osp/controls.h>

#include <cairo.h>

#include <functional>
#include <initializer_list>
#include <string>

typedef struct _PangoLayout PangoLayout;

namespace kv::listlook {

// Movement beyond this many pixels turns a tap into a drag.
constexpr int kTapSlop = 8;
// Side of the mark (radio or check box) drawn in a list row.
constexpr int kMarkSize = 18;
// Pixel size of a row's main text.
constexpr int kTextSize = 16;

// The part of the control inside its parent's client area (a list may be
// larger than the popup or form holding it), as a width and height.
void VisibleSize(const Osp::Ui::Control& control, int& width, int& height);

// Moves a scroll offset by `dy`, kept within 0..max whatever dy is; true
// when it moved.
bool ScrollBy(int& scroll, int dy, int max);

// A display copy of a text: valid UTF-8, cut to what a row could ever show.
std::string Shown(const Osp::Base::String& text);

void PaintBackground(cairo_t* cr, int width, int height, const Osp::Graphics::Color* color);
// The feedback under the finger on a pressed row.
void PaintPressed(cairo_t* cr, int y, int width, int height);
// A thin line across the bottom of a row ending at y.
void PaintDivider(cairo_t* cr, int y, int width);
// A radio mark or check box whose top-left is (x, y), kMarkSize square.
void PaintMark(cairo_t* cr, int x, int y, bool radio, bool checked, bool pressed);
// One line of text in the box, vertically centred; ellipsized to the box.
void PaintLine(cairo_t* cr, const std::string& utf8, double size, const Osp::Graphics::Color& color, int x, int y,
               int width, int height);
// One line of a row's text, kept laid out (pango ellipsizes it at its width)
// until its text, size or width changes; drawn like PaintLine.
class LineLayout {
public:
    LineLayout() = default;
    ~LineLayout();
    LineLayout(LineLayout&& other) noexcept;
    LineLayout& operator=(LineLayout&& other) noexcept;
    LineLayout(const LineLayout&) = delete;
    LineLayout& operator=(const LineLayout&) = delete;

    void Paint(cairo_t* cr, const Osp::Base::String& text, double size, const Osp::Graphics::Color& color, int x,
               int y, int width, int height);

private:
    void Layout(const std::string& utf8, double size, int width);
    void Show(cairo_t* cr, const Osp::Graphics::Color& color, int x, int y, int height) const;
    friend void PaintLine(cairo_t*, const std::string&, double, const Osp::Graphics::Color&, int, int, int, int);

    PangoLayout* layout_ = nullptr;
    Osp::Base::String text_;
    double size_ = 0;
    int width_ = 0;
    int textHeight_ = 0;
    bool laidOut_ = false;
};

// One row of a list: the band [top, top + height) across `width`.
struct RowArea {
    int width, top, height;
};
// Draws a row with `draw`, which changes nothing outside the row's band, or
// puts back what it drew before over the same pixels with the same `key`
// (graphics/PictureCache.h): a list's rows stay the same from frame to frame.
void PaintRow(cairo_t* cr, const RowArea& area, const std::string& key, const std::function<void()>& draw);
// A key of the parts that make a row, none of them able to run into another.
std::string RowKey(std::initializer_list<std::string> parts);
// The key of a custom list's row: each element's place, size, colours and text.
std::string CustomRowKey(const Osp::Ui::Controls::CustomListItem& item, bool hasBox, bool checked, bool pressed,
                         bool onBox, bool divider, bool radio);

// The empty-list text centred in the visible area.
void PaintEmptyText(cairo_t* cr, const std::string& utf8, int width, int height);
// A thin position bar on the right while the content is taller than the view.
void PaintScrollBar(cairo_t* cr, int width, int view, long long content, int scroll, bool active);


}  // namespace kv::listlook
