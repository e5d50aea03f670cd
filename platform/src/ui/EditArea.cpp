// The multi-line text field. A tap focuses it and starts an edit; typed text
// is appended up to the limit; the edit ends confirmed or cancelled.
#include "core/Runtime.h"
#include "ui/TextEntry.h"
#include "ui/UiInternal.h"

#include <osp/controls.h>

#include <cairo.h>

#include <algorithm>

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace kv::ui::field {

namespace {
// The theme shapes at most this much text; a longer text shows its end.
constexpr std::size_t kMaxShownBytes = 4000;

// Keeps the last 4000 bytes, then steps past UTF-8 continuation bytes (those of the form
// 10xxxxxx), so the result does not begin in the middle of a character.
std::string Shown(const std::string& utf8) {
    if (utf8.size() <= kMaxShownBytes) return utf8;
    std::size_t from = utf8.size() - kMaxShownBytes;
    while (from < utf8.size() && (static_cast<unsigned char>(utf8[from]) & 0xC0) == 0x80) ++from;
    return utf8.substr(from);
}
}  // namespace

void PaintFrame(cairo_t* cr, int width, int height, bool active) {
    if (!cr || width <= 0 || height <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source_rgba(cr, kWell.r, kWell.g, kWell.b, kWell.a);
    cairo_fill(cr);
    const theme::Rgba b = active ? kBorderActive : kBorder;
    // A line one unit wide is centred on its path, so the half-pixel inset makes it fill whole
    // pixels inside the edge.
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_set_source_rgba(cr, b.r, b.g, b.b, b.a);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void PaintText(cairo_t* cr, int width, int height, const std::string& utf8, theme::Rgba color, bool showEnd) {
    const int innerW = width - 2 * kPad, innerH = height - 2 * kPad;
    if (!cr || utf8.empty() || innerW <= 0 || innerH <= 0) return;
    const std::string text = Shown(utf8);
    int w = 0, h = 0;
    theme::MeasureText(text, kTextSize, false, innerW, w, h);
    // With showEnd, text that is too tall moves up by its excess: 130 in a space of 100 starts 30
    // above the padding, which brings its last line into view. The clip hides the rest.
    const int y = (showEnd && h > innerH) ? kPad - (h - innerH) : kPad;
    cairo_save(cr);
    cairo_rectangle(cr, kPad, kPad, innerW, innerH);
    cairo_clip(cr);
    theme::DrawText(cr, kPad, y, text, kTextSize, color, false, innerW);
    cairo_restore(cr);
}

}  // namespace kv::ui::field

namespace Osp::Ui::Controls {

namespace {

bool Inside(const Rectangle& bounds, const Point& local) {
    return local.x >= 0 && local.y >= 0 && local.x < bounds.width && local.y < bounds.height;
}

}  // namespace

EditArea::EditArea() = default;

EditArea::~EditArea() = default;

result EditArea::Construct(const Rectangle& rect, EditAreaInputStyle, int limitLength) {
    if (rect.width < 0 || rect.height < 0 || limitLength <= 0) return E_INVALID_ARG;
    bounds_ = rect;
    limit_ = limitLength;
    return E_SUCCESS;
}

// Text over the limit is still stored, cut to fit, and E_INVALID_ARG tells the caller that some
// was lost.
result EditArea::SetText(const String& text) {
    text_ = String::FromUtf16(kv::ui::CutToLimit(text.Utf16(), limit_));
    RequestRedraw(true);
    return text.GetLength() > limit_ ? E_INVALID_ARG : E_SUCCESS;
}

result EditArea::SetGuideText(const String& guideText) {
    guide_ = guideText;
    RequestRedraw(true);
    return E_SUCCESS;
}

void EditArea::AddTextEventListener(const ITextEventListener& listener) {
    auto* l = const_cast<ITextEventListener*>(&listener);
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void EditArea::RemoveTextEventListener(const ITextEventListener& listener) {
    std::erase(listeners_, const_cast<ITextEventListener*>(&listener));
}

void EditArea::Paint(PlatformKey, Canvas& canvas) {
    cairo_t* cr = canvas.Context(kv::Platform());
    if (!cr) return;
    kv::ui::field::PaintFrame(cr, bounds_.width, bounds_.height, HasFocus());
    // During an edit the end of the text is shown, where typing adds to it; otherwise the start
    // is.
    if (!text_.IsEmpty())
        kv::ui::field::PaintText(cr, bounds_.width, bounds_.height, text_.ToUtf8(), kv::ui::field::kText, Editing());
    else if (!guide_.IsEmpty())
        kv::ui::field::PaintText(cr, bounds_.width, bounds_.height, guide_.ToUtf8(), kv::ui::field::kGuide, false);
}

// An edit lasts while the focus stays where it was when the edit began:
// focus taken elsewhere ends it, keeping the text.
bool EditArea::Editing() const { return editing_ && HasFocus() && editFocus_ == kv::ui::FocusTurn(); }

void EditArea::BeginEdit() {
    // Returning here keeps before_ as it was at the start of the edit, although TakeText calls
    // this for each piece of text.
    if (Editing()) return;
    // Focus comes first because gaining it advances the turn. A turn read earlier would no longer
    // match, and Editing would be false at once.
    SetFocus();
    before_ = text_;
    editing_ = true;
    editFocus_ = kv::ui::FocusTurn();
    RequestRedraw(true);
}

bool EditArea::HandleTouch(PlatformKey, TouchPhase phase, const Point& local) {
    // Only the release point is tested, so a finger lifted outside starts no edit.
    if (phase == TOUCH_PHASE_RELEASE && Inside(bounds_, local)) BeginEdit();
    return true;
}

// Needs focus but no tap, as it begins the edit itself. The limit counts UTF-16 units: with 8 held
// and a limit of 10, at most 2 of 5 new ones are added. The text counts as taken even if nothing
// fits.
bool EditArea::TakeText(PlatformKey, const String& text) {
    if (!HasFocus()) return false;
    BeginEdit();
    std::u16string units = text_.Utf16();
    kv::ui::AppendLimited(units, text.Utf16(), limit_);
    text_ = String::FromUtf16(units);
    RequestRedraw(true);
    return true;
}

bool EditArea::FinishText(PlatformKey, bool confirmed) {
    if (!Editing()) return false;
    editing_ = false;
    // The old text is put back before the event fires, so listeners read the final value in both
    // cases.
    if (!confirmed) text_ = before_;
    RequestRedraw(true);
    kv::ui::FireTextEvent(*this, listeners_, confirmed);
    return true;
}

}  // namespace Osp::Ui::Controls
