// Scripted taps on list items, shared by tap-item and tap-button.
#pragma once

#include <string>

namespace kv::ui {

// Display coordinates of the list item showing `text` in the window that
// takes touches now: its check box (or mark) when `checkBox`, else the
// middle of its visible part. False when no visible item shows the text.
bool FindListItem(const std::string& text, bool checkBox, int& x, int& y);

}  // namespace kv::ui
