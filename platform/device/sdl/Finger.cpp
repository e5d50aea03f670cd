/*
 * Turns positions into input events by remembering whether a finger is down, its id and its last
 * point. Down replaces a finger already held without checking; IsAnother tells beforehand.
 */
#include "device/sdl/Finger.h"

namespace kv::sdl {

InputEvent Finger::Down(Point at, std::int64_t id) {
    down_ = true;
    id_ = id;
    last_ = at;
    return {InputEvent::Kind::Press, at.x, at.y};
}

std::optional<InputEvent> Finger::MoveTo(Point at) {
    if (!down_ || at == last_) return std::nullopt;
    last_ = at;
    return InputEvent{InputEvent::Kind::Move, at.x, at.y};
}

std::optional<InputEvent> Finger::Up(std::optional<Point> at) {
    if (!down_) return std::nullopt;
    down_ = false;
    if (at) last_ = *at;
    return InputEvent{InputEvent::Kind::Release, last_.x, last_.y};
}

}  // namespace kv::sdl
