// Frame, forms, popups, message boxes and the platform-drawn controls.
#pragma once

#include <osp/ui.h>

#include <cstdint>

namespace Osp::Ui::Controls {

using Osp::Base::result;
using Osp::Base::String;
using Osp::Graphics::Bitmap;
using Osp::Graphics::Dimension;
using Osp::Graphics::Point;
using Osp::Graphics::Rectangle;

enum Orientation {
    ORIENTATION_NONE = 0,
    ORIENTATION_PORTRAIT = 1,
    ORIENTATION_LANDSCAPE = 2,
    ORIENTATION_PORTRAIT_REVERSE = 3,
    ORIENTATION_LANDSCAPE_REVERSE = 4,
    ORIENTATION_AUTOMATIC = 6,
};

enum OrientationStatus {
    ORIENTATION_STATUS_NONE = 0,
    ORIENTATION_STATUS_PORTRAIT = 1,
    ORIENTATION_STATUS_LANDSCAPE = 2,
    ORIENTATION_STATUS_PORTRAIT_REVERSE = 3,
    ORIENTATION_STATUS_LANDSCAPE_REVERSE = 4,
};

// Form styles (flags).
constexpr unsigned long FORM_STYLE_NORMAL = 0x0;
constexpr unsigned long FORM_STYLE_TITLE = 0x1;
constexpr unsigned long FORM_STYLE_INDICATOR = 0x2;

class Form;

// The top-level window of the application, holding its forms.
class Frame : public Container {
public:
    Frame();
    ~Frame() override;
    result SetCurrentForm(const Form& form);
    Form* GetCurrentForm() const { return current_; }
    void Paint(Osp::Graphics::Canvas& canvas) override;

    // platform side
    void ForgetForm(const Form* form);

private:
    Form* current_ = nullptr;
};

class Form : public Container {
public:
    Form();
    ~Form() override;
    result Construct(unsigned long formStyle);
    result SetOrientation(Orientation orientation);
    Orientation GetOrientation() const { return orientation_; }
    OrientationStatus GetOrientationStatus() const;
    // Below the indicator bar for FORM_STYLE_INDICATOR, else the whole display.
    Rectangle GetClientAreaBounds() const;
    unsigned long GetFormStyle() const { return style_; }
    bool IsConstructed() const { return constructed_; }

    void Paint(Osp::Graphics::Canvas& canvas) override;
    // Child controls are placed relative to the client area.
    Point ClientOrigin() const override;

private:
    unsigned long style_ = 0;
    bool constructed_ = false;
    Orientation orientation_ = ORIENTATION_PORTRAIT;
};

// A window over the current form, centred on the display. While shown it
// takes every touch.
class Popup : public Container {
public:
    Popup();
    ~Popup() override;
    result Construct(bool hasTitle, const Dimension& dim);
    result SetTitleText(const String& title);
    String GetTitleText() const { return title_; }
    Rectangle GetClientAreaBounds() const;
    result SetShowState(bool state);
    result Show();

    void Paint(Osp::Graphics::Canvas& canvas) override;
    Point ClientOrigin() const override;
    String GetVisibleText() const override { return title_; }
    // Shown and over the form it was shown on, which is current.
    bool IsVisibleNow() const;

private:
    const Form* owner_ = nullptr;
    std::uint64_t ownerSerial_ = 0;
    bool hasTitle_ = false;
    String title_;
};

enum MessageBoxStyle {
    MSGBOX_STYLE_NONE = 0,
    MSGBOX_STYLE_OK = 1,
    MSGBOX_STYLE_CANCEL = 2,
    MSGBOX_STYLE_OKCANCEL = 3,
    MSGBOX_STYLE_YESNO = 4,
    MSGBOX_STYLE_YESNOCANCEL = 5,
};

enum MessageBoxModalResult {
    MSGBOX_RESULT_CLOSE = 0,
    MSGBOX_RESULT_OK = 1,
    MSGBOX_RESULT_CANCEL = 2,
    MSGBOX_RESULT_YES = 3,
    MSGBOX_RESULT_NO = 4,
};

// A modal message. ShowAndWait returns when the box has closed: after its
// time-out (0: none) or on one of its buttons.
class MessageBox : public Container {
public:
    MessageBox();
    ~MessageBox() override;
    result Construct(const String& title, const String& text, MessageBoxStyle style = MSGBOX_STYLE_NONE,
                     unsigned long timeout = 0);
    result ShowAndWait(int& modalResult);

    void Paint(Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(Osp::Ui::TouchPhase phase, const Point& local) override;
    String GetVisibleText() const override { return text_; }

    // platform side
    void CloseWith(int modalResult);
    bool IsOpen() const { return open_; }
    MessageBoxStyle GetStyle() const { return style_; }
    unsigned long GetTimeout() const { return timeout_; }

private:
    String title_;
    String text_;
    MessageBoxStyle style_ = MSGBOX_STYLE_NONE;
    unsigned long timeout_ = 0;
    bool open_ = false;
    int result_ = MSGBOX_RESULT_CLOSE;
};

class Label : public Control {
public:
    Label();
    ~Label() override;
    result Construct(const Rectangle& rect, const String& text);
    result SetText(const String& text);
    String GetText() const { return text_; }
    // The label keeps its own copy of the bitmap.
    result SetBackgroundBitmap(const Bitmap& bitmap);
    void SetTextColor(const Osp::Graphics::Color& color) { textColor_ = color; }
    void SetTextConfig(int size) { textSize_ = size; }

    void Paint(Osp::Graphics::Canvas& canvas) override;
    String GetVisibleText() const override { return text_; }

private:
    String text_;
    Bitmap* background_ = nullptr;
    Osp::Graphics::Color textColor_{255, 255, 255, 255};
    int textSize_ = 18;
};

// A clipped view onto its children; a drag scrolls them vertically.
class ScrollPanel : public Container {
public:
    ScrollPanel();
    ~ScrollPanel() override;
    result Construct(const Rectangle& rect);
    int GetScrollPosition() const { return scroll_; }
    result SetScrollPosition(int position);

    void Paint(Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(Osp::Ui::TouchPhase phase, const Point& local) override;
    bool HandleScroll(int dy) override;
    Point ChildOffset() const override { return {0, -scroll_}; }
    // Drawn over the children: the scroll position bar.
    void PaintOverlay(Osp::Graphics::Canvas& canvas);
    int ContentHeight() const;
    // The part of the panel inside its form's client area.
    int VisibleHeight() const;

private:
    int scroll_ = 0;
    int dragStartY_ = 0;
    int dragStartScroll_ = 0;
    bool dragging_ = false;
};

class Button : public Control {
public:
    Button();
    ~Button() override;
    result Construct(const Rectangle& rect, const String& text);
    void SetActionId(int actionId) { actionId_ = actionId; }
    int GetActionId() const { return actionId_; }
    void AddActionEventListener(const Osp::Ui::IActionEventListener& listener);
    void RemoveActionEventListener(const Osp::Ui::IActionEventListener& listener);
    result SetText(const String& text);
    String GetText() const { return text_; }

    void Paint(Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(Osp::Ui::TouchPhase phase, const Point& local) override;
    String GetVisibleText() const override { return text_; }
    bool IsTappableByText() const override { return true; }

private:
    String text_;
    int actionId_ = -1;
    bool pressed_ = false;
    std::vector<Osp::Ui::IActionEventListener*> listeners_;
};

enum CheckButtonStyle {
    CHECK_BUTTON_STYLE_MARK = 0,
    CHECK_BUTTON_STYLE_MARK_WITH_DIVIDER = 1,
    CHECK_BUTTON_STYLE_ONOFF = 2,
    CHECK_BUTTON_STYLE_ONOFF_WITH_DIVIDER = 3,
    CHECK_BUTTON_STYLE_RADIO = 4,
    CHECK_BUTTON_STYLE_RADIO_WITH_DIVIDER = 5,
};

enum BackgroundStyle {
    BACKGROUND_STYLE_DEFAULT = 0,
    BACKGROUND_STYLE_NONE = 1,
};

enum GroupStyle {
    GROUP_STYLE_NONE = 0,
    GROUP_STYLE_SINGLE = 1,
    GROUP_STYLE_TOP = 2,
    GROUP_STYLE_MIDDLE = 3,
    GROUP_STYLE_BOTTOM = 4,
};

class RadioGroup;

// A check box (or radio button) with a text. Ticking sends the checked
// action id, unticking the unchecked one.
class CheckButton : public Control {
public:
    CheckButton();
    ~CheckButton() override;
    result Construct(const Rectangle& rect, CheckButtonStyle style, BackgroundStyle bgStyle, bool showTitle,
                     const String& text, GroupStyle groupStyle = GROUP_STYLE_NONE);
    void SetActionId(int checkedActionId, int uncheckedActionId, int selectedActionId);
    void AddActionEventListener(const Osp::Ui::IActionEventListener& listener);
    void RemoveActionEventListener(const Osp::Ui::IActionEventListener& listener);
    void SetSelected(bool select);
    bool IsSelected() const { return selected_; }
    String GetText() const { return text_; }
    CheckButtonStyle GetStyle() const { return style_; }

    void Paint(Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(Osp::Ui::TouchPhase phase, const Point& local) override;
    String GetVisibleText() const override { return text_; }
    bool IsTappableByText() const override { return true; }

    // platform side
    void SetGroup(RadioGroup* group) { group_ = group; }

private:
    void Fire(int actionId);
    String text_;
    CheckButtonStyle style_ = CHECK_BUTTON_STYLE_MARK;
    bool selected_ = false;
    bool pressed_ = false;
    int checkedId_ = -1, uncheckedId_ = -1, selectedId_ = -1;
    RadioGroup* group_ = nullptr;
    std::vector<Osp::Ui::IActionEventListener*> listeners_;
};

// Keeps at most one of its check buttons selected. Not drawn itself.
class RadioGroup : public Control {
public:
    RadioGroup();
    ~RadioGroup() override;
    result Construct();
    result Add(const CheckButton& button);
    result Remove(const CheckButton& button);
    result SetSelectedItem(const CheckButton& button);
    CheckButton* GetSelectedItem() const;
    int GetItemCount() const { return static_cast<int>(buttons_.size()); }

    // platform side
    void OnButtonSelected(CheckButton& button);
    void OnButtonGone(CheckButton& button);

private:
    std::vector<CheckButton*> buttons_;
};

}  // namespace Osp::Ui::Controls
