/*
 * Maps each event kind onto the matching direct input call, so whoever delivers events needs only
 * the one interface object. The service keeps no state of its own, and the same instance is handed
 * out on every request.
 */
#include "ui/Input.h"
#include "ui/Seam.h"

namespace kv::ui {

namespace {

class UiInput : public IInput {
public:
    bool Deliver(const InputEvent& e) override {
        using Kind = InputEvent::Kind;
        switch (e.kind) {
            case Kind::Press: input::Touch(input::Phase::Press, e.x, e.y); return true;
            case Kind::Move: input::Touch(input::Phase::Move, e.x, e.y); return true;
            case Kind::Release: input::Touch(input::Phase::Release, e.x, e.y); return true;
            case Kind::Key: input::Key(e.value); return true;
            case Kind::Scroll: input::Scroll(e.x, e.y, e.value); return true;
            // These three pass on whether anything was open to take them; the other kinds count as
            // delivered whatever they hit.
            case Kind::Text: return input::TypeText(e.text);
            case Kind::KeypadDone: return input::KeypadClose(true);
            case Kind::KeypadCancel: return input::KeypadClose(false);
            case Kind::Rotate: input::Rotate(e.value); return true;
        }
        return false;
    }
};

}  // namespace

IInput& InputService() {
    static UiInput service;
    return service;
}

}  // namespace kv::ui
