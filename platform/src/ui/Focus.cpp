// The input focus: at most one control holds it. Typed text goes to the
// focused edit area while no keypad is shown.
#include "base/PlatformKey.h"
#include "ui/TextEntry.h"
#include "ui/UiInternal.h"

#include <osp/controls.h>

using namespace Osp::Base;

namespace kv::ui {

namespace {
// The serial tells a live control from a new one at a reused address.
const Osp::Ui::Control* g_focus = nullptr;
std::uint64_t g_focusSerial = 0;
std::uint64_t g_focusTurn = 1;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
}  // namespace

Osp::Ui::Control* FocusedControl() {
    if (!g_focus || !Osp::Ui::Control::IsLive(kv::Platform(), g_focus, g_focusSerial)) return nullptr;
    return const_cast<Osp::Ui::Control*>(g_focus);
}

void ForgetFocusIn(const Osp::Ui::Control* control) {
    const Osp::Ui::Control* focused = FocusedControl();
    if (!focused || !control) {
        if (!focused) g_focus = nullptr;
        return;
    }
    // Only pointers are compared: `control` may be half destroyed.
    for (const Osp::Ui::Control* c = focused; c; c = c->GetParent()) {
        if (c == control) {
            g_focus = nullptr;
            g_focusSerial = 0;
            ++g_focusTurn;
            focused->RequestRedraw(true);
            return;
        }
    }
}

void FireTextEvent(const Osp::Ui::Control& source, const std::vector<Osp::Ui::ITextEventListener*>& listeners,
                   bool changed) {
    NotifyEach(source, listeners, [&](Osp::Ui::ITextEventListener& l) {
        if (changed) l.OnTextValueChanged(source);
        else l.OnTextValueChangeCanceled(source);
    });
}

std::uint64_t FocusTurn() { return g_focusTurn; }

int AppendLimited(std::u16string& text, const std::u16string& add, int limit) {
    if (limit < 0) limit = 0;
    const std::size_t room = text.size() >= std::size_t(limit) ? 0 : std::size_t(limit) - text.size();
    std::size_t take = std::min(room, add.size());
    // Half a pair would be an unpaired surrogate: leave the whole pair out.
    if (take > 0 && take < add.size() && IsHighSurrogate(add[take - 1])) --take;
    text.append(add, 0, take);
    return static_cast<int>(take);
}

std::u16string CutToLimit(const std::u16string& text, int limit) {
    std::u16string out;
    AppendLimited(out, text, limit);
    return out;
}

}  // namespace kv::ui

namespace Osp::Ui {

result Control::SetFocus() {
    Control* before = kv::ui::FocusedControl();
    if (before == this) return E_SUCCESS;
    if (!IsLive(kv::Platform(), this, serial_)) return E_INVALID_STATE;
    kv::ui::g_focus = this;
    kv::ui::g_focusSerial = serial_;
    ++kv::ui::g_focusTurn;
    // Both change their look (the edit area's border).
    if (before) before->RequestRedraw(true);
    RequestRedraw(true);
    return E_SUCCESS;
}

bool Control::HasFocus() const { return kv::ui::FocusedControl() == this; }

}  // namespace Osp::Ui
