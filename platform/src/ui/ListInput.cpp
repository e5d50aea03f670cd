// Scripted taps on list items.
#include "ui/ListInput.h"

#include "core/Runtime.h"
#include "ui/Input.h"
#include "ui/UiInternal.h"
#include "ui/UiState.h"

#include <osp/controls.h>

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace kv::ui {

namespace {

// The point in `control`'s own coordinates, or false.
bool ItemPoint(const Control& control, const String& text, bool checkBox, Point& p) {
    if (checkBox) return control.FindItem(kv::Platform(), text, p);
    Rectangle row;
    bool found = false;
    if (auto* list = dynamic_cast<const List*>(&control)) found = list->FindItemRow(kv::Platform(), text, row);
    else if (auto* custom = dynamic_cast<const CustomList*>(&control)) found = custom->FindItemRow(kv::Platform(), text, row);
    else return control.FindItem(kv::Platform(), text, p);  // another kind of list: its own idea of the item
    if (!found) return false;
    p = Point(row.x + row.width / 2, row.y + row.height / 2);
    return true;
}

// Topmost (last added) first, as touches are routed.
const Control* Search(const Container& c, const String& text, bool checkBox, Point& p) {
    for (auto it = c.Children(kv::Platform()).rbegin(); it != c.Children(kv::Platform()).rend(); ++it) {
        const Control* child = *it;
        if (!child->GetShowState()) continue;
        if (ItemPoint(*child, text, checkBox, p)) return child;
        if (auto* sub = dynamic_cast<const Container*>(child))
            if (const Control* found = Search(*sub, text, checkBox, p)) return found;
    }
    return nullptr;
}

}  // namespace

bool FindListItem(const std::string& text, bool checkBox, int& x, int& y) {
    // A message box takes every touch and holds no lists.
    if (!kv::ui::State().openBoxes.empty()) return false;
    const Container* window = TopPopup();
    if (!window) window = CurrentForm();
    if (!window) return false;
    Point p;
    const Control* found = Search(*window, String::FromUtf8(text), checkBox, p);
    if (!found) return false;
    const Point o = found->ScreenOrigin(kv::Platform());
    x = o.x + p.x;
    y = o.y + p.y;
    return true;
}

}  // namespace kv::ui

namespace kv::input {

bool FindItemTarget(const std::string& text, int& x, int& y) { return kv::ui::FindListItem(text, true, x, y); }

}  // namespace kv::input
