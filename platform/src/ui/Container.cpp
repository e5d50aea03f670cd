/*
 * Keeps child controls in the order they were added, owns them, and passes painting and touches
 * down the tree. Painting runs from first to last and touches from last to first, so the child
 * drawn on top is also the first one touched. Both shift a child by its bounds and ChildOffset,
 * then by its client origin; changing one without the other would part the picture from the touch
 * areas. Removal unlinks a child at once but deletes it later where a loop runs.
 */
#include "core/Runtime.h"
#include "ui/UiInternal.h"

#include <osp/controls.h>

#include <cairo.h>

#include <algorithm>

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace Osp::Ui {

Container::Container() = default;

Container::~Container() { DeleteChildren(kv::Platform()); }

// Unlike RemoveControl this deletes at once and calls no OnTerminating.
void Container::DeleteChildren(PlatformKey) {
    // Last added first; each is unlinked before it goes.
    while (!children_.empty()) {
        Control* c = children_.back();
        children_.pop_back();
        c->SetParentInternal(kv::Platform(), nullptr);
        delete c;
    }
}

// Takes ownership in spite of the const reference: the control must come from new and belong to no
// other container.
result Container::AddControl(const Control& control) {
    auto* c = const_cast<Control*>(&control);
    // A removed control is already waiting for deletion: holding it again
    // would leave this container with a pointer to freed memory.
    if (c == this || c->GetParent() || !IsLive(kv::Platform(), c, c->Serial(kv::Platform())) ||
        std::find(children_.begin(), children_.end(), c) != children_.end())
        return E_INVALID_ARG;
    children_.push_back(c);
    c->SetParentInternal(kv::Platform(), this);
    RequestRedraw(true);
    // Runs after the form is linked, so OnInitializing already finds its parent. Its outcome does
    // not change what AddControl returns.
    if (dynamic_cast<Controls::Frame*>(this) && dynamic_cast<Controls::Form*>(c)) c->OnInitializing();
    return E_SUCCESS;
}

result Container::RemoveControl(const Control& control) {
    auto* c = const_cast<Control*>(&control);
    auto it = std::find(children_.begin(), children_.end(), c);
    if (it == children_.end()) return E_OBJ_NOT_FOUND;
    if (auto* frame = dynamic_cast<Controls::Frame*>(this)) {
        if (auto* form = dynamic_cast<Controls::Form*>(c)) {
            // The frame lets go of the form before OnTerminating runs, so application code called
            // there does not meet it as the frame's form.
            frame->ForgetForm(kv::Platform(), form);
            form->OnTerminating();
        }
    }
    // OnTerminating may have changed the children.
    it = std::find(children_.begin(), children_.end(), c);
    if (it != children_.end()) children_.erase(it);
    c->SetParentInternal(kv::Platform(), nullptr);
    kv::ui::OnControlGone(c);
    if (touchTarget_ == c) touchTarget_ = nullptr;
    // The memory goes once the callbacks on the stack have unwound.
    c->MarkGone(kv::Platform());
    // With a loop the control outlives this call, so a button may remove itself from its own
    // handler. Without one it is gone on return, and the caller's reference with it.
    if (kv::Runtime::Get().loop) kv::Runtime::Get().loop->DeferDelete([c] { delete c; });
    else delete c;
    RequestRedraw(true);
    return E_SUCCESS;
}

result Container::RemoveControl(int index) {
    if (index < 0 || index >= GetControlCount()) return E_OUT_OF_RANGE;
    return RemoveControl(*children_[index]);
}

void Container::RemoveAllControls() {
    while (!children_.empty()) RemoveControl(*children_.back());
}

// All direct children are compared before any of them is searched, so a direct child wins over a
// deeper control of the same name, even one in an earlier branch.
Control* Container::GetControl(const String& name, bool recursive) const {
    for (Control* c : children_)
        if (c->GetName() == name) return c;
    if (recursive) {
        for (Control* c : children_)
            if (auto* sub = dynamic_cast<Container*>(c))
                if (Control* found = sub->GetControl(name, true)) return found;
    }
    return nullptr;
}

Control* Container::GetControl(int index) const {
    if (index < 0 || index >= GetControlCount()) return nullptr;
    return children_[index];
}

// Starts at the parent, so a control is not its own ancestor.
bool Container::IsAncestorOf(const Control& control) const {
    for (const Container* c = control.GetParent(); c; c = c->GetParent())
        if (c == this) return true;
    return false;
}

void Container::Paint(PlatformKey, Canvas&) {}

void Container::PaintChildren(PlatformKey, Canvas& canvas) {
    // Iterates over a copy, as a Paint that adds or removes children would invalidate iterators
    // into the live list.
    for (Control* c : std::vector<Control*>(children_)) {
        if (!c->GetShowState()) continue;
        Rectangle b = c->GetBounds();
        Point off = ChildOffset(kv::Platform());
        cairo_t* cr = canvas.Context(kv::Platform());
        if (!cr) continue;
        cairo_save(cr);
        cairo_translate(cr, b.x + off.x, b.y + off.y);
        // The clip also holds for everything nested inside the child: in a child 100 high, a
        // grandchild at y 80 with height 40 shows only its upper 20. Restore lifts it before the
        // next sibling.
        cairo_rectangle(cr, 0, 0, b.width, b.height);
        cairo_clip(cr);
        c->Paint(kv::Platform(), canvas);
        if (auto* sub = dynamic_cast<Container*>(c)) {
            Point co = sub->ClientOrigin(kv::Platform());
            cairo_translate(cr, co.x, co.y);
            sub->PaintChildren(kv::Platform(), canvas);
        }
        cairo_restore(cr);
    }
}

bool Container::HandleTouchInChildren(PlatformKey, TouchPhase phase, const Point& clientPoint) {
    // Topmost (last added) first.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        Control* c = *it;
        // A disabled or hidden child is passed over with its whole subtree, and the touch goes on
        // to the sibling beneath.
        if (!c->GetShowState() || !c->IsEnabled()) continue;
        Point off = ChildOffset(kv::Platform());
        Rectangle b = c->GetBounds();
        b.x += off.x;
        b.y += off.y;
        if (!b.Contains(clientPoint)) continue;
        Point local(clientPoint.x - b.x, clientPoint.y - b.y);
        if (auto* sub = dynamic_cast<Container*>(c)) {
            Point co = sub->ClientOrigin(kv::Platform());
            if (sub->HandleTouchInChildren(kv::Platform(), phase, Point(local.x - co.x, local.y - co.y))) {
                // Hands the deepest control that took the touch up through each level, so the
                // window at the top can name it for the rest of the gesture.
                touchTarget_ = sub->TouchTarget(kv::Platform());
                return true;
            }
        }
        // Reached also when a container's children all declined: the container itself is tried
        // before any sibling under it.
        if (c->HandleTouch(kv::Platform(), phase, local)) {
            touchTarget_ = c;
            return true;
        }
    }
    return false;
}

}  // namespace Osp::Ui
