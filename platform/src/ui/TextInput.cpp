// Typed text for the open keypad or the focused edit area.
#include "core/Runtime.h"
#include "ui/Input.h"
#include "ui/TextEntry.h"
#include "ui/UiInternal.h"
#include "ui/UiState.h"

#include <osp/controls.h>

using namespace Osp::Base;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace kv::input {

namespace {

// The focused control, when it is in the window that takes input now: the
// top popup, or the current form while no popup is shown.
Control* FocusedInTopWindow() {
    Control* focused = kv::ui::FocusedControl();
    if (!focused || !focused->IsOnScreen(kv::Platform())) return nullptr;
    const Control* window = focused;
    while (window->GetParent() && !dynamic_cast<const Frame*>(window->GetParent())) window = window->GetParent();
    Popup* top = kv::ui::TopPopup();
    if (top) return window == top ? focused : nullptr;
    return window == kv::ui::CurrentForm() ? focused : nullptr;
}

// A message box is modal to all input.
bool Blocked() { return !kv::ui::State().openBoxes.empty(); }

}  // namespace

bool TypeText(const std::string& text) {
    if (Blocked()) return false;
    const String typed = String::FromUtf8(text);
    if (Keypad* pad = kv::ui::ShownKeypad()) return pad->TakeText(kv::Platform(), typed);
    Control* target = FocusedInTopWindow();
    return target && target->TakeText(kv::Platform(), typed);
}

bool KeypadClose(bool done) {
    if (Blocked()) return false;
    if (Keypad* pad = kv::ui::ShownKeypad()) return pad->FinishText(kv::Platform(), done);
    Control* target = FocusedInTopWindow();
    return target && target->FinishText(kv::Platform(), done);
}

}  // namespace kv::input
