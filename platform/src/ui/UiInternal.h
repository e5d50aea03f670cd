// Shared between the UI service's files: composition and touch capture.
#pragma once

#include <osp/controls.h>

#include "ui/PlatformKey.h"

namespace kv::ui {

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
