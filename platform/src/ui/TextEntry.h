// Shared by the text-entry controls and the input routing: the input focus,
// the keypad window on top, and the look of a text field.
#pragma once

#include "ui/Theme.h"

#include <osp/controls.h>

#include <string>
#include <vector>

namespace kv::ui {

// The control holding the input focus, or null (none, or it has gone).
Osp::Ui::Control* FocusedControl();
// Drops the focus when it is on `control` or inside it (the control goes, or
// its window is hidden).
void ForgetFocusIn(const Osp::Ui::Control* control);
// Counts the times the focus changed hands: an edit belongs to one turn.
std::uint64_t FocusTurn();

// The keypad shown on top of everything but message boxes, or null.
Osp::Ui::Controls::Keypad* ShownKeypad();

// Tells each listener that the text was confirmed (changed) or cancelled,
// while the source still exists: a listener may delete it or its window.
void FireTextEvent(const Osp::Ui::Control& source, const std::vector<Osp::Ui::ITextEventListener*>& listeners,
                   bool changed);

// Appends `add` to `text` without growing it beyond `limit` UTF-16 units and
// without splitting a surrogate pair. Returns the number of units appended.
int AppendLimited(std::u16string& text, const std::u16string& add, int limit);
// `text` cut to at most `limit` UTF-16 units, never inside a surrogate pair.
std::u16string CutToLimit(const std::u16string& text, int limit);

// The text field look shared by the edit area and the keypad: a dark well
// with a 1-pixel border, amber while the field takes input.
namespace field {
constexpr theme::Rgba kWell = theme::pal::kWell;
constexpr theme::Rgba kBorder = theme::pal::kFrameLine;
constexpr theme::Rgba kBorderActive = theme::pal::kAccent;
constexpr theme::Rgba kText = theme::pal::kText;
constexpr theme::Rgba kGuide = theme::pal::kMarkIdle;
constexpr theme::Rgba kSurfaceTop = theme::pal::kSurface;
constexpr theme::Rgba kSurfaceBottom = theme::pal::kSurfaceLo;
constexpr int kPad = 6;
constexpr double kTextSize = 15;

// The well and its border filling (0, 0, width, height).
void PaintFrame(cairo_t* cr, int width, int height, bool active);
// Wrapped text inside the well's padding; when it is taller than the well,
// its end is shown (that is where typing goes).
void PaintText(cairo_t* cr, int width, int height, const std::string& utf8, theme::Rgba color, bool showEnd);
}  // namespace field

}  // namespace kv::ui
