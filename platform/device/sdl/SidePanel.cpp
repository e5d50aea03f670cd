/*
 * Keeps the state of the simulator's side panel, draws it in sections and turns clicks, wheel
 * notches and typing into changes of the accelerometer, the location and the orientation. Paint
 * lays the sections out from the top, each returning the y where the next begins, and records the
 * rectangles of the controls in targets_. Click and Wheel look a point up there, so they act on
 * the layout last drawn and find nothing before the first Paint. Typed text and edit keys go to
 * the string that focus_ selects. The handlers do not draw: the caller has to ask for the next
 * Paint.
 */
#include "device/sdl/SidePanel.h"

#include "device/headless/ScriptLine.h"
#include "device/sdl/PanelPen.h"
#include "graphics/Draw.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv::sdl {

namespace {

constexpr Rgb kCard = Hex(0x1E2532);
constexpr Rgb kText = Hex(0xE6E9EF);
constexpr Rgb kDim = Hex(0x98A2B3);
constexpr Rgb kFaint = Hex(0x5C6677);
constexpr Rgb kAccent = Hex(0xF5A623);
constexpr Rgb kInk = Hex(0x1B2230);  // text on the accent
constexpr Rgb kButton = Hex(0x2E3748);
constexpr Rgb kButtonEdge = Hex(0x414C60);
constexpr Rgb kWell = Hex(0x141A24);
constexpr Rgb kError = Hex(0xFF8A7A);

constexpr int kPad = 14;
constexpr int kFooter = 36;  // the key hints under the event log

void Heading(Pen& pen, int y, const std::string& title) { pen.Text(kPad, y, title, kDim, {.size = 11, .bold = true}); }

// The half-unit inset puts the one-unit outline on whole units, as cairo centres a stroke on its
// path. The path is kept after the fill so that the same shape is stroked.
void Button(cairo_t* cr, Pen& pen, const Rect& r, const std::string& text, bool lit) {
    kv::draw::RoundRectPath(cr, r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1, 5);
    SetColor(cr, lit ? kAccent : kButton);
    cairo_fill_preserve(cr);
    SetColor(cr, lit ? kAccent : kButtonEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    pen.Label(r, text, lit ? kInk : kText, {.size = 12, .bold = lit, .centre = true});
}

// A value within 0.005 of zero is printed as zero, so that a small negative one does not show as
// -0.00: with "%+.2f", -0.004 gives +0.00.
std::string Fixed(double v, const char* format) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, std::abs(v) < 0.005 ? 0.0 : v);
    return buf;
}

// {"t":500,"ev":"form","name":"InfoForm"}  ->  0.500 form "name":"InfoForm"
std::string Compact(const std::string& line) {
    // Works by position instead of parsing: the time must come first and is turned from
    // milliseconds into seconds. A line without that start, without a comma after the time or with
    // an unclosed event name comes back unchanged.
    const std::string head = "{\"t\":";
    if (line.rfind(head, 0) != 0 || line.size() < 2) return line;
    const auto comma = line.find(',', head.size());
    if (comma == std::string::npos) return line;
    const long long t = std::atoll(line.substr(head.size(), comma - head.size()).c_str());
    std::string out = Fixed(t / 1000.0, "%.3f");
    const std::string evKey = ",\"ev\":\"";
    // With no "ev" right after the time, the remaining fields are kept as they are:
    // {"t":500,"x":1} gives 0.500 "x":1. The count stops one short of the end to leave out the
    // closing brace.
    if (line.compare(comma, evKey.size(), evKey) != 0) return out.append(" ").append(line, comma + 1, line.size() - comma - 2);
    const auto evEnd = line.find('"', comma + evKey.size());
    if (evEnd == std::string::npos) return line;
    // Appended in place: `" " + substr` trips GCC 12's -Wrestrict at -O3.
    out.append(" ").append(line, comma + evKey.size(), evEnd - comma - evKey.size());
    // Skips the closing quote and the comma after it. When the event name is the last field, evEnd
    // + 2 equals the line's length and nothing more is added.
    if (evEnd + 2 < line.size()) out.append(" ").append(line, evEnd + 2, line.size() - evEnd - 3);
    return out;
}

const char* const kOrientationNames[] = {"portrait", "landscape", "portrait, upside down", "landscape, other way"};

}  // namespace

SidePanel::SidePanel(PanelAccelerometer& accel, std::string tracePath, headless::ScriptLocation& location)
    : accel_(accel), tracePath_(std::move(tracePath)), location_(location) {}

void SidePanel::AddLogLine(const std::string& jsonLine) {
    log_.push_back(Compact(jsonLine));
    while (log_.size() > kLogLines) log_.pop_front();
}

// Only the three newest messages are kept for drawing, newest first, while smsCount_ goes on
// counting all of them. Several numbers are joined as "a, b" into one line.
void SidePanel::AddSms(const std::vector<std::string>& to, const std::string& text) {
    std::string list;
    for (const auto& n : to) list += (list.empty() ? "" : ", ") + n;
    sms_.push_front({list, text});
    while (sms_.size() > 3) sms_.pop_back();
    ++smsCount_;
}

void SidePanel::SetRecipient(const std::string& number, const std::string& state, const std::string& reason,
                             int attempt) {
    // An earlier entry for the number is taken out first, so a number has at most one row and
    // moves to the top with each new state. The loop must stop after the erase, which invalidates
    // the iterator.
    for (auto it = recipients_.begin(); it != recipients_.end(); ++it) {
        if (it->number != number) continue;
        recipients_.erase(it);
        break;
    }
    recipients_.push_front({number, state, reason, attempt});
    while (recipients_.size() > 5) recipients_.pop_back();
}

std::int64_t SidePanel::NextTickMs(std::int64_t nowMs) const {
    if (accel_.Active(nowMs) == Motion::None) return -1;
    // The live reading ten times a second, and once more when the movement ends.
    constexpr std::int64_t kEvery = 100;
    // Ticks are counted from the start of the movement, not from now, so late wake-ups do not
    // shift them: with a start of 1000, 1234 gives 1300 and 1300 gives 1400. The end caps the
    // result, so a shake begun at 1000 has its last tick at 1800.
    const std::int64_t next = nowMs + kEvery - (nowMs - accel_.MotionStartMs()) % kEvery;
    return std::min(next, accel_.MotionEndMs());
}

// Gives up the keyboard focus even when the trace cannot be loaded. LoadTrace gets status_ for its
// error, which PaintTrace shows; after a failure, a running movement and traceName_ stay as they
// were.
void SidePanel::StartReplay(std::int64_t nowMs) {
    focus_ = kNone;
    std::vector<TraceSample> samples;
    if (!LoadTrace(tracePath_, samples, status_)) return;
    status_.clear();
    const auto slash = tracePath_.find_last_of('/');
    traceName_ = slash == std::string::npos ? tracePath_ : tracePath_.substr(slash + 1);
    accel_.Replay(std::move(samples), nowMs);
}

bool SidePanel::Unfocus() {
    const bool was = focus_ != kNone;
    focus_ = kNone;
    return was;
}

namespace {
// Drops the last character, not the last byte.
void DropLastCharacter(std::string& text) {
    // UTF-8 continuation bytes have 10 as their top bits, so bytes are removed until one without
    // them is gone too: for é, stored as C3 A9, A9 goes first and C3 ends the loop.
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}
}  // namespace

void SidePanel::TypeText(const std::string& utf8) {
    // Text goes to the end of the focused field and is dropped when none has the focus. Location
    // fields count from kPlace, so a focus_ of 2 means placeText_[1], the longitude.
    if (focus_ == kTrace) tracePath_ += utf8;
    else if (focus_ >= kPlace) placeText_[focus_ - kPlace] += utf8;
}

void SidePanel::Edit(EditKey key, std::int64_t nowMs) {
    if (focus_ == kNone) return;
    // The early return above matters here: with kNone the index would be -2.
    std::string& text = focus_ == kTrace ? tracePath_ : placeText_[focus_ - kPlace];
    switch (key) {
        case EditKey::Backspace: DropLastCharacter(text); break;
        case EditKey::Enter:
            if (focus_ == kTrace) StartReplay(nowMs);
            else ApplyPlace();
            break;
        case EditKey::Escape: focus_ = kNone; break;
    }
}

// Read as the script's `location` line is, so both devices take the same values.
bool SidePanel::ApplyPlace() {
    // Spaces and tabs count as empty. Only when all three fields are blank is the location
    // removed; a mix of blank and filled ones goes on to the reader below.
    bool empty = true;
    for (const std::string& t : placeText_) empty = empty && t.find_first_not_of(" \t") == std::string::npos;
    placeRefused_ = false;
    if (empty) {
        location_.Remove();
        placeStatus_ = "No location source.";
        return true;
    }
    // The fields are joined into a line such as "location 48.1 11.6 10". The check for three
    // values is there for a blank field, which leaves fewer words on the line.
    headless::ScriptLine line;
    std::string error;
    if (!headless::ReadScriptLine("location " + placeText_[0] + " " + placeText_[1] + " " + placeText_[2], line,
                                  error) ||
        line.place.size() != 3) {
        // A refusal leaves location_ untouched, so an earlier fix stays in force, and it does not
        // move the focus, so typing can go on after Enter.
        placeRefused_ = true;
        placeStatus_ = "Not set: latitude -90 to 90, longitude -180 to 180, accuracy above 0 up to 1000000 m.";
        return false;
    }
    focus_ = kNone;
    location_.Set(line.place[0], line.place[1], line.place[2]);
    placeStatus_ = "Fix set.";
    return true;
}

// The pointer goes into targets_, which the next Paint clears, so it must not be kept beyond the
// call that asked for it.
const SidePanel::Target* SidePanel::Find(int x, int y) const {
    for (const Target& t : targets_)
        if (t.rect.Contains(x, y)) return &t;
    return nullptr;
}

SidePanel::Outcome SidePanel::Click(int x, int y, std::int64_t nowMs) {
    Outcome o;
    const Target* t = Find(x, y);
    const int wasFocus = focus_;
    // A click on anything but a text field takes the keyboard away from the panel, and so does a
    // click on no control at all.
    if (!t || (t->hit != Hit::Field && t->hit != Hit::PlaceField)) focus_ = kNone;
    o.changed = wasFocus != focus_;
    const bool wasEditing = wasFocus != kNone;
    if (!t) return o;
    o.changed = true;
    switch (t->hit) {
        case Hit::Minus: accel_.Nudge(t->arg, -kStepHundredths); break;
        case Hit::Plus: accel_.Nudge(t->arg, kStepHundredths); break;
        // The value box itself takes only the wheel; a click on it needs a new drawing just when
        // it took the focus from a field.
        case Hit::Value: o.changed = wasEditing; break;
        case Hit::LayFlat: accel_.LayFlat(); break;
        case Hit::Shake: accel_.Shake(nowMs); break;
        case Hit::Field: focus_ = kTrace; break;
        case Hit::Replay: StartReplay(nowMs); break;
        case Hit::PlaceField: focus_ = kPlace + t->arg; break;
        case Hit::SetPlace: ApplyPlace(); break;
        case Hit::Orientation:
            orientation_ = t->arg;
            o.rotateTo = t->arg;
            break;
    }
    return o;
}

bool SidePanel::Wheel(int x, int y, int notches) {
    const Target* t = Find(x, y);
    if (!t || (t->hit != Hit::Minus && t->hit != Hit::Plus && t->hit != Hit::Value) || notches == 0) return false;
    accel_.Nudge(t->arg, notches);
    return true;
}

void SidePanel::Paint(cairo_t* cr, int width, int height, std::int64_t nowMs) {
    // Emptied first because each section adds its controls anew; leftovers would answer clicks at
    // places that are no longer theirs.
    targets_.clear();
    Pen pen(cr);
    cairo_save(cr);
    kv::draw::RoundRectPath(cr, 0, 0, width, height, 10);
    SetColor(cr, kCard);
    cairo_fill(cr);
    cairo_restore(cr);

    int y = PaintAccelerometer(cr, pen, width, 12, nowMs);
    y = PaintTrace(cr, pen, width, y, nowMs);
    y = PaintLocation(cr, pen, width, y);
    y = PaintOrientation(cr, pen, width, y);
    y = PaintDisplay(cr, pen, width, y);
    y = PaintOutbox(pen, width, y);
    // The event log takes what is left: as many of the newest lines as fit.
    PaintLog(pen, width, height, y);
    pen.Text(kPad, height - kFooter + 4, "Volume: the side buttons, or the + and - keys", kFaint,
             {.size = 10, .width = width - 2 * kPad});
    pen.Text(kPad, height - kFooter + 18, "F12: a picture of the window    Ctrl+Q: quit", kFaint,
             {.size = 10, .width = width - 2 * kPad});
}

int SidePanel::PaintAccelerometer(cairo_t* cr, Pen& pen, int width, int y, std::int64_t nowMs) {
    const Motion moving = accel_.Active(nowMs);
    Heading(pen, y, "ACCELEROMETER");
    pen.Text(width - kPad - 120, y, "tilt in g", kFaint, {.size = 11, .width = 120, .right = true});
    y += 22;
    const Reading tilt = accel_.Tilt();
    const Reading live = accel_.At(nowMs);
    const float tiltV[3] = {tilt.x, tilt.y, tilt.z};
    const float liveV[3] = {live.x, live.y, live.z};
    static const char* const kAxes[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        const Rect row{kPad, y, width - 2 * kPad, 26};
        pen.Label({row.x, row.y, 16, row.h}, kAxes[axis], kText, {.size = 13, .bold = true});
        const Rect minus{row.x + 22, row.y, 28, row.h};
        const Rect value{minus.x + minus.w + 4, row.y, 74, row.h};
        const Rect plus{value.x + value.w + 4, row.y, 28, row.h};
        Button(cr, pen, minus, "\u2212", false);
        Button(cr, pen, plus, "+", false);
        kv::draw::RoundRectPath(cr, value.x + 0.5, value.y + 0.5, value.w - 1, value.h - 1, 4);
        SetColor(cr, kWell);
        cairo_fill(cr);
        pen.Label(value, Fixed(tiltV[axis], "%+.2f"), kText, {.size = 13, .mono = true, .centre = true});
        targets_.push_back({minus, Hit::Minus, axis});
        targets_.push_back({value, Hit::Value, axis});
        targets_.push_back({plus, Hit::Plus, axis});

        // A gauge of -2..+2 g: the tilt as a bar, the live reading as a tick.
        const Rect gauge{plus.x + plus.w + 12, row.y + 9, row.x + row.w - (plus.x + plus.w + 12), 8};
        kv::draw::RoundRectPath(cr, gauge.x, gauge.y, gauge.w, gauge.h, 4);
        SetColor(cr, kWell);
        cairo_fill(cr);
        const double mid = gauge.x + gauge.w / 2.0;
        // Maps g to a position on the gauge, with two units left free at each end: on a gauge 100
        // wide, 1 g lies 0.5 * 48 = 24 right of the middle. Tilts may go past the gauge's 2 g, so
        // the clamp stops the bar and the tick at its ends.
        auto at = [&](float v) { return mid + std::clamp(v / 2.0, -1.0, 1.0) * (gauge.w / 2.0 - 2); };
        cairo_rectangle(cr, std::min(mid, at(tiltV[axis])), gauge.y + 2, std::abs(at(tiltV[axis]) - mid), gauge.h - 4);
        SetColor(cr, kAccent);
        cairo_fill(cr);
        cairo_rectangle(cr, mid - 0.5, gauge.y - 2, 1, gauge.h + 4);
        SetColor(cr, kFaint);
        cairo_fill(cr);
        // The live tick is drawn only during a movement, the time for which NextTickMs asks for
        // repaints.
        if (moving != Motion::None) {
            cairo_rectangle(cr, at(liveV[axis]) - 1, gauge.y - 3, 2, gauge.h + 6);
            SetColor(cr, kText);
            cairo_fill(cr);
        }
        y += row.h + 6;
    }

    const int half = (width - 2 * kPad - 8) / 2;
    const Rect layFlat{kPad, y + 2, half, 28};
    const Rect shake{kPad + half + 8, y + 2, half, 28};
    Button(cr, pen, layFlat, "Lay flat", false);
    Button(cr, pen, shake, "Shake", moving == Motion::Shake);
    targets_.push_back({layFlat, Hit::LayFlat, 0});
    targets_.push_back({shake, Hit::Shake, 0});
    return y + 38;
}

// The trace file to replay, and what the accelerometer is doing now.
int SidePanel::PaintTrace(cairo_t* cr, Pen& pen, int width, int y, std::int64_t nowMs) {
    const Motion moving = accel_.Active(nowMs);
    const Rect replay{width - kPad - 78, y, 78, 28};
    const Rect field{kPad, y, replay.x - 8 - kPad, 28};
    kv::draw::RoundRectPath(cr, field.x + 0.5, field.y + 0.5, field.w - 1, field.h - 1, 4);
    SetColor(cr, kWell);
    cairo_fill_preserve(cr);
    SetColor(cr, focus_ == kTrace ? kAccent : kButtonEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    {
        // The end of a long path matters most: show its tail.
        const std::string& shown = tracePath_;
        const Rect inner{field.x + 8, field.y, field.w - 16, field.h};
        cairo_save(cr);
        cairo_rectangle(cr, inner.x, inner.y, inner.w, inner.h);
        cairo_clip(cr);
        const int w = pen.Width(shown, {.size = 12, .mono = true});
        // A path too wide for the box is moved left until its end is 4 units short of the right
        // edge, which leaves room for the caret: 200 wide in a box of 150 starts at -54.
        const int x = w > inner.w - 4 ? inner.x + inner.w - 4 - w : inner.x;
        const int drawn = pen.Text(x, inner.y + 6, shown.empty() ? "trace file" : shown,
                                   shown.empty() ? kFaint : kText, {.size = 12, .mono = true});
        if (focus_ == kTrace) {
            // With an empty path the width drawn is the hint's, so the caret goes to the start.
            const int cx = shown.empty() ? inner.x : x + drawn + 1;
            cairo_rectangle(cr, cx, inner.y + 6, 1.5, 16);
            SetColor(cr, kAccent);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
    Button(cr, pen, replay, "Replay", moving == Motion::Replay);
    targets_.push_back({field, Hit::Field, 0});
    targets_.push_back({replay, Hit::Replay, 0});
    y += 34;

    std::string line;
    Rgb lineColor = kDim;
    if (moving == Motion::Shake) {
        line = "Shaking: " + Fixed((accel_.MotionEndMs() - nowMs) / 1000.0, "%.1f") + " s to go";
    } else if (moving == Motion::Replay) {
        line = "Replaying " + traceName_ + ": " + Fixed((nowMs - accel_.MotionStartMs()) / 1000.0, "%.1f") + " of " +
               Fixed((accel_.MotionEndMs() - accel_.MotionStartMs()) / 1000.0, "%.1f") + " s";
    } else if (!status_.empty()) {
        line = status_;
        lineColor = kError;
    } else {
        line = "A trace file has lines of t_ms,x,y,z.";
        lineColor = kFaint;
    }
    pen.Text(kPad, y, line, lineColor, {.size = 11, .width = width - 2 * kPad});
    return y + 28;
}

// Latitude, longitude and accuracy, and Set: where the phone is said to be.
int SidePanel::PaintLocation(cairo_t* cr, Pen& pen, int width, int y) {
    Heading(pen, y, "LOCATION");
    pen.Text(width - kPad - 160, y, "degrees, metres", kFaint, {.size = 11, .width = 160, .right = true});
    y += 20;
    static const char* const kHints[kPlaceFields] = {"latitude", "longitude", "m"};
    const int set = 44, gap = 4;
    const int small = 46;
    // The two coordinates share what the accuracy field, the button and three gaps leave: for a
    // panel 300 wide, (300 - 28 - 44 - 46 - 12) / 2 = 85.
    const int wide = (width - 2 * kPad - set - small - 3 * gap) / 2;
    const int widths[kPlaceFields] = {wide, wide, small};
    int x = kPad;
    for (int i = 0; i < kPlaceFields; ++i) {
        const Rect field{x, y, widths[i], 28};
        const bool focused = focus_ == kPlace + i;
        kv::draw::RoundRectPath(cr, field.x + 0.5, field.y + 0.5, field.w - 1, field.h - 1, 4);
        SetColor(cr, kWell);
        cairo_fill_preserve(cr);
        SetColor(cr, focused ? kAccent : kButtonEdge);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        const std::string& text = placeText_[i];
        const int drawn = pen.Text(field.x + 6, field.y + 6, text.empty() ? kHints[i] : text,
                                   text.empty() ? kFaint : kText, {.size = 12, .mono = true, .width = field.w - 12});
        if (focused) {
            cairo_rectangle(cr, text.empty() ? field.x + 6 : field.x + 6 + drawn + 1, field.y + 6, 1.5, 16);
            SetColor(cr, kAccent);
            cairo_fill(cr);
        }
        targets_.push_back({field, Hit::PlaceField, i});
        x += field.w + gap;
    }
    const Rect button{x, y, set, 28};
    Button(cr, pen, button, "Set", false);
    targets_.push_back({button, Hit::SetPlace, 0});
    y += 34;
    // placeStatus_ is empty until the first ApplyPlace; until then the line goes by the location
    // source itself.
    const std::string line = !placeStatus_.empty() ? placeStatus_
                             : location_.Available() ? "Fix set."
                                                     : "Empty: no location source. Enter or Set applies.";
    pen.Text(kPad, y, line, placeRefused_ ? kError : kFaint, {.size = 11, .width = width - 2 * kPad});
    return y + 28;
}

int SidePanel::PaintOrientation(cairo_t* cr, Pen& pen, int width, int y) {
    Heading(pen, y, "ORIENTATION");
    y += 20;
    for (int n = 1; n <= 4; ++n) {
        const Rect b{kPad + (n - 1) * 38, y, 32, 28};
        Button(cr, pen, b, std::to_string(n), orientation_ == n);
        targets_.push_back({b, Hit::Orientation, n});
    }
    // orientation_ can be set from outside through SetOrientation, which does not check it; the
    // clamp keeps the table index in 0 to 3. For a number outside 1 to 4 no button is lit.
    pen.Label({kPad + 4 * 38 + 4, y, width - 2 * kPad - 4 * 38 - 4, 28},
              kOrientationNames[std::clamp(orientation_, 1, 4) - 1], kText, {.size = 12});
    return y + 40;
}

int SidePanel::PaintDisplay(cairo_t* cr, Pen& pen, int width, int y) {
    Heading(pen, y, "DISPLAY");
    y += 20;
    cairo_arc(cr, kPad + 5, y + 8, 5, 0, 2 * G_PI);
    SetColor(cr, held_ ? kAccent : kFaint);
    cairo_fill(cr);
    pen.Text(kPad + 16, y, held_ ? "held on (no dimming, no screen saver)" : "not held: may dim and sleep",
             held_ ? kText : kDim, {.size = 12, .width = width - 2 * kPad - 16});
    return y + 30;
}

int SidePanel::PaintOutbox(Pen& pen, int width, int y) {
    Heading(pen, y, "SMS OUTBOX");
    pen.Text(width - kPad - 120, y, std::to_string(smsCount_) + " sent", kFaint, {.size = 11, .width = 120, .right = true});
    y += 20;
    if (sms_.empty()) {
        pen.Text(kPad, y, "nothing sent yet", kFaint, {.size = 12});
        y += 22;
    }
    for (const Sms& m : sms_) {
        pen.Text(kPad, y, "to " + m.to, kText, {.size = 12, .bold = true, .width = width - 2 * kPad});
        pen.Text(kPad, y + 16, m.text, kDim, {.size = 12, .width = width - 2 * kPad});
        y += 38;
    }
    if (!recipients_.empty()) y += 4;
    for (const Recipient& r : recipients_) {
        const bool good = r.state == "sent" || r.state == "delivered";
        std::string what = r.state;
        if (r.attempt > 1) what += " (try " + std::to_string(r.attempt) + ")";
        pen.Text(kPad, y, r.number, kText, {.size = 12, .width = 120});
        pen.Text(kPad + 120, y, what, good ? kAccent : kText, {.size = 12, .bold = !good, .width = width - 2 * kPad - 120});
        y += 16;
        if (!r.reason.empty()) {
            pen.Text(kPad + 12, y, r.reason, kDim, {.size = 11, .width = width - 2 * kPad - 12});
            y += 15;
        }
    }
    return y + 6;
}

void SidePanel::PaintLog(Pen& pen, int width, int height, int y) {
    Heading(pen, y, "EVENT LOG");
    y += 20;
    constexpr int kLine = 15;
    // Whole rows between y and the key hints: with 164 units left, 164 / 15 gives 10. When the
    // sections above have used up the height the count is 0, so first equals the log's size and no
    // line is drawn. A negative count would turn into a huge unsigned one below and draw the whole
    // log.
    const int rows = std::max(0, (height - kFooter - y) / kLine);
    const std::size_t first = log_.size() > static_cast<std::size_t>(rows) ? log_.size() - rows : 0;
    for (std::size_t i = first; i < log_.size(); ++i, y += kLine)
        pen.Text(kPad, y, log_[i], i + 1 == log_.size() ? kText : kDim,
                 {.size = 10.5, .mono = true, .width = width - 2 * kPad});
}

}  // namespace kv::sdl
