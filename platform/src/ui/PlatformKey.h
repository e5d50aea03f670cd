// The key to the platform side of the controls: only code built into the
// platform includes this header.
#pragma once

#include <osp/ui.h>

namespace Osp::Ui {

struct PlatformKeys {
    static PlatformKey Make() { return PlatformKey(); }
};

}  // namespace Osp::Ui

namespace kv::ui {

inline Osp::Ui::PlatformKey Platform() { return Osp::Ui::PlatformKeys::Make(); }

}  // namespace kv::ui
