// Shared between the UI service's files: composition and touch capture.
#pragma once

#include <osp/controls.h>

#include "base/PlatformKey.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kv::ui {

// Calls `call` with each listener as the list stands now, while `source`
// exists: a callback may delete the source (its form or popup), and then the
// rest are not called; one that an earlier callback removed is skipped.
template <typename Listener, typename Call>
void NotifyEach(const Osp::Ui::Control& source, const std::vector<Listener*>& listeners, Call call) {
    const std::uint64_t serial = source.Serial(Platform());
    const std::vector<Listener*> copy = listeners;
    for (Listener* l : copy) {
        if (!Osp::Ui::Control::IsLive(Platform(), &source, serial)) return;
        if (std::find(listeners.begin(), listeners.end(), l) == listeners.end()) continue;
        call(*l);
    }
}

// The form that is shown now, or null.
Osp::Ui::Controls::Form* CurrentForm();
// Forgets touch capture and focus that point at a control going away.
void OnControlGone(const Osp::Ui::Control* control);
// Composes the display: current form, indicator bar, popups, message boxes.
void Compose();
// The popup that takes touches now (topmost shown), or null.
Osp::Ui::Controls::Popup* TopPopup();
void BringToTop(Osp::Ui::Controls::Popup* popup);

}  // namespace kv::ui
