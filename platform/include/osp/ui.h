// Controls, containers, listeners and the events they receive.
#pragma once

#include <osp/base.h>
#include <osp/graphics.h>

#include <cstdint>
#include <vector>

namespace Osp::Ui {

using Osp::Base::result;
typedef long RequestId;

class Control;
class Container;

namespace Controls {
class Frame;
class Form;
class Popup;
class MessageBox;
class Label;
class ScrollPanel;
class Button;
class CheckButton;
class RadioGroup;
class List;
class CustomList;
class EditArea;
class Keypad;
}  // namespace Controls

enum KeyCode {
    KEY_INVALID = 0,
    KEY_SIDE_UP = 1,
    KEY_SIDE_DOWN = 2,
    KEY_OK = 3,
    KEY_CLEAR = 4,
    KEY_BACK = 5,
};

enum TouchStatus {
    TOUCH_PRESSED = 0,
    TOUCH_LONG_PRESSED,
    TOUCH_RELEASED,
    TOUCH_MOVED,
    TOUCH_DOUBLE_PRESSED,
    TOUCH_FOCUS_IN,
    TOUCH_FOCUS_OUT,
};

class TouchEventInfo : public Osp::Base::Object {
public:
    TouchEventInfo() = default;
    TouchEventInfo(TouchStatus status, const Osp::Graphics::Point& start, const Osp::Graphics::Point& current)
        : status_(status), start_(start), current_(current) {}
    TouchStatus GetTouchStatus() const { return status_; }
    Osp::Graphics::Point GetStartPosition() const { return start_; }
    Osp::Graphics::Point GetCurrentPosition() const { return current_; }

private:
    TouchStatus status_ = TOUCH_PRESSED;
    Osp::Graphics::Point start_;
    Osp::Graphics::Point current_;
};

class ITouchEventListener {
public:
    virtual ~ITouchEventListener();
    virtual void OnTouchPressed(const Control& source, const Osp::Graphics::Point& currentPosition,
                                const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchLongPressed(const Control& source, const Osp::Graphics::Point& currentPosition,
                                    const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchReleased(const Control& source, const Osp::Graphics::Point& currentPosition,
                                 const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchMoved(const Control& source, const Osp::Graphics::Point& currentPosition,
                              const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchDoublePressed(const Control& source, const Osp::Graphics::Point& currentPosition,
                                      const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchFocusIn(const Control& source, const Osp::Graphics::Point& currentPosition,
                                const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchFocusOut(const Control& source, const Osp::Graphics::Point& currentPosition,
                                 const TouchEventInfo& touchInfo) = 0;
};

class IKeyEventListener {
public:
    virtual ~IKeyEventListener();
    virtual void OnKeyPressed(const Control& source, KeyCode keyCode) = 0;
    virtual void OnKeyReleased(const Control& source, KeyCode keyCode) = 0;
    virtual void OnKeyLongPressed(const Control& source, KeyCode keyCode) = 0;
};

class IActionEventListener {
public:
    virtual ~IActionEventListener();
    virtual void OnActionPerformed(const Control& source, int actionId) = 0;
};

enum ItemStatus {
    ITEM_CHECKED = 0,
    ITEM_UNCHECKED,
    ITEM_SELECTED,
    ITEM_HIGHLIGHTED,
};

class IItemEventListener {
public:
    virtual ~IItemEventListener();
    virtual void OnItemStateChanged(const Control& source, int index, int itemId, ItemStatus status) = 0;
};

class ITextEventListener {
public:
    virtual ~ITextEventListener();
    virtual void OnTextValueChanged(const Control& source) = 0;
    virtual void OnTextValueChangeCanceled(const Control& source) = 0;
};

class ICustomItemEventListener {
public:
    virtual ~ICustomItemEventListener();
    // A whole item changed state.
    virtual void OnItemStateChanged(const Control& source, int index, int itemId, ItemStatus status) = 0;
    // One element of an item (e.g. its check box) changed state.
    virtual void OnItemStateChanged(const Control& source, int index, int itemId, int elementId,
                                    ItemStatus status) = 0;
};

class IAnimationEventListener {
public:
    virtual ~IAnimationEventListener();
    virtual void OnAnimationStopped(const Control& source) = 0;
};

enum TouchPhase { TOUCH_PHASE_PRESS, TOUCH_PHASE_MOVE, TOUCH_PHASE_RELEASE };

// The members that take a key are the platform's own (see osp/base.h).
using Osp::Base::PlatformKey;

// The base of everything on screen. Coordinates of a control's bounds are
// relative to its parent's client origin.
class Control : public Osp::Base::Object {
public:
    Control();
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    result SetName(const Osp::Base::String& name);
    Osp::Base::String GetName() const { return name_; }
    result SetBounds(const Osp::Graphics::Rectangle& rect);
    result SetBounds(int x, int y, int width, int height);
    Osp::Graphics::Rectangle GetBounds() const { return bounds_; }
    result SetPosition(int x, int y);
    result SetSize(int width, int height);
    result SetShowState(bool state);
    bool GetShowState() const { return shown_; }
    result SetEnabled(bool enable);
    bool IsEnabled() const { return enabled_; }
    // Takes the input focus (typed text goes to the focused edit area).
    result SetFocus();
    bool HasFocus() const;
    // Draws the control (and its children) now.
    result Draw();
    // Puts what has been drawn on the display now.
    result Show();
    // Asks for OnDraw soon; requests are coalesced.
    void RequestRedraw(bool show = true) const;
    // Queues OnUserEventReceivedN(requestId, args) on this control; the
    // receiver owns `args`.
    void SendUserEvent(RequestId requestId, const Osp::Base::Collection::IList* args) const;
    // A canvas on the control's own drawing surface, owned by the caller.
    Osp::Graphics::Canvas* GetCanvasN() const;
    Osp::Graphics::Canvas* GetCanvasN(const Osp::Graphics::Rectangle& bounds) const;

    void AddTouchEventListener(const ITouchEventListener& listener);
    void RemoveTouchEventListener(const ITouchEventListener& listener);
    void AddKeyEventListener(const IKeyEventListener& listener);
    void RemoveKeyEventListener(const IKeyEventListener& listener);

    Container* GetParent() const { return parent_; }

    virtual result OnInitializing();
    virtual result OnTerminating();
    virtual result OnDraw();
    virtual void OnUserEventReceivedN(RequestId requestId, Osp::Base::Collection::IList* args);

    // ---- platform side ----
    // Paints the platform-drawn look of the control into `canvas`, whose
    // origin is the control's top-left corner.
    virtual void Paint(PlatformKey, Osp::Graphics::Canvas& canvas);
    // A touch inside the control, in its own coordinates. Returns true when
    // the control took it.
    virtual bool HandleTouch(PlatformKey, TouchPhase phase, const Osp::Graphics::Point& local);
    // Wheel or drag scrolling by dy pixels; true when the control scrolled.
    virtual bool HandleScroll(PlatformKey, int dy);
    // Visible text (for scripted taps on platform controls); empty if none.
    virtual Osp::Base::String GetVisibleText(PlatformKey) const;
    // Whether scripted taps by text may hit this control.
    virtual bool IsTappableByText(PlatformKey) const { return false; }
    // Typed text for a control that takes it (edit areas); false otherwise.
    virtual bool TakeText(PlatformKey, const Osp::Base::String& text) { return false; }
    // Ends text entry: confirmed or cancelled; false when not editing.
    virtual bool FinishText(PlatformKey, bool confirmed) { return false; }
    // Centre of the item showing `text` (its check box when it has one), in
    // the control's own coordinates; false when no visible item shows it.
    virtual bool FindItem(PlatformKey, const Osp::Base::String& text, Osp::Graphics::Point& centre) const {
        return false;
    }
    // Delivers a key to this control's listeners.
    void DeliverKey(PlatformKey, KeyCode code, bool pressed);
    bool DeliverTouchToListeners(PlatformKey, TouchPhase phase, const Osp::Graphics::Point& point,
                                 const TouchEventInfo& info);
    bool HasTouchListeners(PlatformKey) const { return !touchListeners_.empty(); }
    bool HasKeyListeners(PlatformKey) const { return !keyListeners_.empty(); }
    // Offset of the control's client origin inside its bounds (popups: title).
    virtual Osp::Graphics::Point ClientOrigin(PlatformKey) const { return {0, 0}; }
    void SetParentInternal(PlatformKey, Container* parent) { parent_ = parent; }
    std::uint64_t Serial(PlatformKey) const { return serial_; }
    // Whether the control made with this serial still exists.
    static bool IsLive(PlatformKey, const Control* control, std::uint64_t serial);
    // Removed and waiting for deletion: no more events reach it.
    void MarkGone(PlatformKey);
    bool NeedsDraw(PlatformKey) const { return needsDraw_; }
    void SetNeedsDraw(PlatformKey, bool needs) const { needsDraw_ = needs; }
    // Top-left corner of the control on the display.
    Osp::Graphics::Point ScreenOrigin(PlatformKey) const;
    bool IsOnScreen(PlatformKey) const;
    // The control's own drawing surface (a form's, once drawn on), or null.
    cairo_surface_t* OwnSurface(PlatformKey) const { return surface_; }

private:
    Osp::Base::String name_;
    Osp::Graphics::Rectangle bounds_;
    bool shown_ = true;
    bool enabled_ = true;
    Container* parent_ = nullptr;
    std::vector<ITouchEventListener*> touchListeners_;
    std::vector<IKeyEventListener*> keyListeners_;
    mutable cairo_surface_t* surface_ = nullptr;  // own drawing surface (forms)
    mutable bool needsDraw_ = true;
    std::uint64_t serial_ = 0;
    // The platform's own controls keep their state here; a control the
    // application derives reaches it only through the members above.
    friend class Container;
    friend class Controls::Frame;
    friend class Controls::Form;
    friend class Controls::Popup;
    friend class Controls::MessageBox;
    friend class Controls::Label;
    friend class Controls::ScrollPanel;
    friend class Controls::Button;
    friend class Controls::CheckButton;
    friend class Controls::RadioGroup;
    friend class Controls::List;
    friend class Controls::CustomList;
    friend class Controls::EditArea;
    friend class Controls::Keypad;
};

// A control with child controls; it owns the children it holds.
class Container : public Control {
public:
    Container();
    ~Container() override;
    // Takes ownership; a form added to the frame gets OnInitializing.
    result AddControl(const Control& control);
    // Removes and destroys the child (a form gets OnTerminating first). Safe
    // from inside the child's own callbacks: memory goes once they unwind.
    result RemoveControl(const Control& control);
    result RemoveControl(int index);
    void RemoveAllControls();
    Control* GetControl(const Osp::Base::String& name, bool recursive = false) const;
    Control* GetControl(int index) const;
    int GetControlCount() const { return static_cast<int>(children_.size()); }
    bool IsAncestorOf(const Control& control) const;

    // ---- platform side ----
    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    // Paints the children (in order) into `canvas` whose origin is this
    // container's client origin.
    void PaintChildren(PlatformKey, Osp::Graphics::Canvas& canvas);
    bool HandleTouchInChildren(PlatformKey, TouchPhase phase, const Osp::Graphics::Point& clientPoint);
    const std::vector<Control*>& Children(PlatformKey) const { return children_; }
    // Child offset when painting/hit-testing (scroll panels scroll).
    virtual Osp::Graphics::Point ChildOffset(PlatformKey) const { return {0, 0}; }
    // Control that last took a press inside this container (for moves and release).
    Control*& TouchTarget(PlatformKey) { return touchTarget_; }
    // Deletes the children now (windows whose children point back at them
    // call this before their own state goes).
    void DeleteChildren(PlatformKey);

private:
    std::vector<Control*> children_;
    Control* touchTarget_ = nullptr;
    friend class Controls::Popup;
    friend class Controls::ScrollPanel;
};

}  // namespace Osp::Ui
