// Typed text for the open keypad or the focused edit area.
#include "core/Input.h"
#include "core/Runtime.h"
#include "ui/UiInternal.h"

namespace kv::input {

bool TypeText(const std::string&) { return false; }

bool KeypadClose(bool) { return false; }

}  // namespace kv::input
