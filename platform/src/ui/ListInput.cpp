// Scripted taps on list items.
#include "core/Input.h"
#include "core/Runtime.h"
#include "ui/UiInternal.h"

namespace kv::input {

bool FindItemTarget(const std::string&, int&, int&) { return false; }

}  // namespace kv::input
