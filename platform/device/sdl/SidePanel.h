// The panel beside the phone: the accelerometer's controls, where the phone
// is (its location fields), the orientation, and what the platform did (SMS sent, display held on, the event log). It is
// the simulator's, not the application's: drawn with cairo in window points.
#pragma once

#include "device/headless/ScriptLocation.h"
#include "device/sdl/Layout.h"
#include "device/sdl/Motion.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace kv::sdl {

class Pen;

class SidePanel {
public:
    SidePanel(PanelAccelerometer& accel, std::string tracePath, headless::ScriptLocation& location);

    // Draws the panel at (0, 0) in a box of the given size.
    void Paint(cairo_t* cr, int width, int height, std::int64_t nowMs);

    struct Outcome {
        bool changed = false;  // the panel must be drawn again
        int rotateTo = 0;      // 1..4: the orientation asked for
    };
    // A click at a point of the panel (panel coordinates).
    Outcome Click(int x, int y, std::int64_t nowMs);
    // Wheel over a tilt row nudges it by a hundredth of a g a notch.
    bool Wheel(int x, int y, int notches);

    // The trace path field or a location field takes the keyboard while it
    // has the focus.
    bool Editing() const { return focus_ != kNone; }
    bool Unfocus();
    void TypeText(const std::string& utf8);
    enum class EditKey { Backspace, Enter, Escape };
    void Edit(EditKey key, std::int64_t nowMs);

    // The location fields (latitude, longitude in degrees; accuracy in
    // metres) as typed, and setting them: all three empty is no location
    // source; a value out of range is refused with a reason shown (false).
    static constexpr int kPlaceFields = 3;
    void SetPlaceText(int field, std::string text) { placeText_[field] = std::move(text); }
    bool ApplyPlace();
    const std::string& PlaceStatus() const { return placeStatus_; }

    void AddLogLine(const std::string& jsonLine);
    void AddSms(const std::vector<std::string>& to, const std::string& text);
    // The newest state of each recipient (sent, failed, delivered, ...).
    void SetRecipient(const std::string& number, const std::string& state, const std::string& reason, int attempt);
    void SetScreenHeld(bool on) { held_ = on; }
    void SetOrientation(int status) { orientation_ = status; }

    // While the phone moves the panel shows the live reading: the next time it
    // changes on its own, or -1.
    std::int64_t NextTickMs(std::int64_t nowMs) const;

    // The newest log lines kept for the tail.
    static constexpr std::size_t kLogLines = 200;
    static constexpr int kStepHundredths = 5;

private:
    enum class Hit { Minus, Plus, Value, LayFlat, Shake, Field, Replay, PlaceField, SetPlace, Orientation };
    // Which field has the keyboard: none, the trace path, or location field 0..2 (kPlace + i).
    static constexpr int kNone = -1, kTrace = 0, kPlace = 1;
    struct Target {
        Rect rect;
        Hit hit;
        int arg;
    };
    struct Sms {
        std::string to, text;
    };
    // The panel's sections, top to bottom: each draws from `y` and returns
    // the y below it, recording where its controls went.
    int PaintAccelerometer(cairo_t* cr, Pen& pen, int width, int y, std::int64_t nowMs);
    int PaintTrace(cairo_t* cr, Pen& pen, int width, int y, std::int64_t nowMs);
    int PaintLocation(cairo_t* cr, Pen& pen, int width, int y);
    int PaintOrientation(cairo_t* cr, Pen& pen, int width, int y);
    int PaintDisplay(cairo_t* cr, Pen& pen, int width, int y);
    int PaintOutbox(Pen& pen, int width, int y);
    void PaintLog(Pen& pen, int width, int height, int y);
    void StartReplay(std::int64_t nowMs);
    const Target* Find(int x, int y) const;

    PanelAccelerometer& accel_;
    std::string tracePath_;
    std::string traceName_;  // the trace now or last replayed
    std::string status_;     // the last trace error
    int focus_ = kNone;
    headless::ScriptLocation& location_;
    std::string placeText_[kPlaceFields];
    std::string placeStatus_;  // what the last Set did, or why it was refused
    bool placeRefused_ = false;
    bool held_ = false;
    int orientation_ = 1;
    std::deque<std::string> log_;
    std::deque<Sms> sms_;
    struct Recipient {
        std::string number, state, reason;
        int attempt = 1;
    };
    std::deque<Recipient> recipients_;  // newest first
    int smsCount_ = 0;
    std::vector<Target> targets_;  // where the last Paint put its controls
};

}  // namespace kv::sdl
