// The one finger on the display, from the mouse or the touch screen: where it
// went down and where it is now, as the press, move and release events the
// user interface takes.
#pragma once

#include "device/Device.h"
#include "device/sdl/Layout.h"

#include <cstdint>
#include <optional>

namespace kv::sdl {

class Finger {
public:
    // The mouse is not one of the touch screen's fingers.
    static constexpr std::int64_t kMouse = -1;

    bool IsDown() const { return down_; }
    // A second finger of the touch screen while one is down: ignored.
    bool IsAnother(std::int64_t id) const { return down_ && id != id_; }

    InputEvent Down(Point at, std::int64_t id = kMouse);
    // A move only when it reached another display pixel.
    std::optional<InputEvent> MoveTo(Point at);
    // Lifted at `at`, or where it last was (the window lost the button-up);
    // nothing when no finger is down.
    std::optional<InputEvent> Up(std::optional<Point> at = std::nullopt);

private:
    bool down_ = false;
    std::int64_t id_ = kMouse;
    Point last_;
};

}  // namespace kv::sdl
