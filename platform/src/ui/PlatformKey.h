// The key to the platform side of the controls: the platform's one key,
// under the name the UI service's files use.
#pragma once

#include <osp/ui.h>

#include "base/PlatformKey.h"

namespace kv::ui {

using kv::Platform;

}  // namespace kv::ui
