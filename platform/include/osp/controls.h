// Frame, forms, popups, message boxes and the platform-drawn controls.
#pragma once

#include <osp/ui.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Osp::Ui::Controls {

using Osp::Base::result;
using Osp::Base::String;
using Osp::Graphics::Bitmap;
using Osp::Graphics::Dimension;
using Osp::Graphics::Point;
using Osp::Graphics::Rectangle;
using Osp::Ui::PlatformKey;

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
    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;

    // platform side
    void ForgetForm(PlatformKey, const Form* form);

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

    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    // Child controls are placed relative to the client area.
    Point ClientOrigin(PlatformKey) const override;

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

    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    Point ClientOrigin(PlatformKey) const override;
    String GetVisibleText(PlatformKey) const override { return title_; }
    // Shown and over the form it was shown on, which is current.
    bool IsVisibleNow(PlatformKey) const;

private:
    void FitChildren();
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

    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(PlatformKey, Osp::Ui::TouchPhase phase, const Point& local) override;
    String GetVisibleText(PlatformKey) const override { return text_; }

    // platform side
    void CloseWith(PlatformKey, int modalResult);
    bool IsOpen(PlatformKey) const { return open_; }
    MessageBoxStyle GetStyle(PlatformKey) const { return style_; }
    unsigned long GetTimeout(PlatformKey) const { return timeout_; }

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

    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    String GetVisibleText(PlatformKey) const override { return text_; }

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

    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(PlatformKey, Osp::Ui::TouchPhase phase, const Point& local) override;
    bool HandleScroll(PlatformKey, int dy) override;
    Point ChildOffset(PlatformKey) const override { return {0, -scroll_}; }
    // Drawn over the children: the scroll position bar.
    void PaintOverlay(PlatformKey, Osp::Graphics::Canvas& canvas);
    int ContentHeight(PlatformKey) const;
    // The part of the panel inside its form's client area.
    int VisibleHeight(PlatformKey) const;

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

    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(PlatformKey, Osp::Ui::TouchPhase phase, const Point& local) override;
    String GetVisibleText(PlatformKey) const override { return text_; }
    bool IsTappableByText(PlatformKey) const override { return true; }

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

    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(PlatformKey, Osp::Ui::TouchPhase phase, const Point& local) override;
    String GetVisibleText(PlatformKey) const override { return text_; }
    bool IsTappableByText(PlatformKey) const override { return true; }

    // platform side
    void SetGroup(PlatformKey, RadioGroup* group) { group_ = group; }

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
    void OnButtonSelected(PlatformKey, CheckButton& button);
    void OnButtonGone(PlatformKey, CheckButton& button);

private:
    std::vector<CheckButton*> buttons_;
};

// ---- lists ----

enum ListStyle {
    LIST_STYLE_NORMAL = 0,
    LIST_STYLE_NUMBER = 1,
    LIST_STYLE_RADIO = 2,  // single choice, a radio mark on the right
    LIST_STYLE_RADIO_WITH_DIVIDER = 3,
    LIST_STYLE_MARK = 4,   // multiple choice, a check mark
    LIST_STYLE_MARK_WITH_DIVIDER = 5,
};

enum ListItemFormat {
    LIST_ITEM_SINGLE_TEXT = 1,
    LIST_ITEM_SINGLE_IMAGE_TEXT = 2,
    LIST_ITEM_DOUBLE_TEXT = 3,
};

// A scrolling list of one- or two-line text items. In the choice styles a
// tap on an item marks it (one item at a time for the radio styles).
class List : public Control {
public:
    List();
    ~List() override;
    result Construct(const Rectangle& rect, ListStyle style, ListItemFormat itemFormat, int row1Height,
                     int row2Height, int column1Width, int column2Width);
    // Texts are copied; null texts and bitmaps are left out.
    result AddItem(const String* text1, const String* text2, const Bitmap* bitmap1, const Bitmap* bitmap2,
                   int itemId = -1);
    result RemoveItemAt(int index);
    result RemoveAllItems();
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    bool IsItemChecked(int index) const;
    result SetItemChecked(int index, bool check);
    int GetItemIdAt(int index) const;
    String GetItemText(int index) const;
    void SetTextOfEmptyList(const String& text);
    void AddItemEventListener(const Osp::Ui::IItemEventListener& listener);
    void RemoveItemEventListener(const Osp::Ui::IItemEventListener& listener);

    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(PlatformKey, Osp::Ui::TouchPhase phase, const Point& local) override;
    bool HandleScroll(PlatformKey, int dy) override;
    bool FindItem(PlatformKey, const String& text, Point& centre) const override;
    String GetVisibleText(PlatformKey) const override { return emptyText_; }
    // platform side: the visible part of the item showing `text`, in the
    // list's own coordinates (scripted taps on the item itself).
    bool FindItemRow(PlatformKey, const String& text, Rectangle& row) const;

private:
    struct Item {
        String text1, text2;
        int id = -1;
        bool checked = false;
    };
    int RowHeight() const;
    int MaxScroll() const;
    std::vector<Item> items_;
    ListStyle style_ = LIST_STYLE_NORMAL;
    ListItemFormat format_ = LIST_ITEM_SINGLE_TEXT;
    int row1_ = 40, row2_ = 0, col1_ = 0, col2_ = 0;
    String emptyText_;
    int scroll_ = 0;
    int pressX_ = 0, pressY_ = 0, pressScroll_ = 0, pressedIndex_ = -1;
    bool dragged_ = false;
    std::vector<Osp::Ui::IItemEventListener*> listeners_;
};

enum CustomListStyle {
    CUSTOM_LIST_STYLE_NORMAL = 0,
    CUSTOM_LIST_STYLE_RADIO = 1,
    CUSTOM_LIST_STYLE_RADIO_WITH_DIVIDER = 2,
    CUSTOM_LIST_STYLE_MARK = 3,  // multiple choice: each item may have a check box element
    CUSTOM_LIST_STYLE_MARK_WITH_DIVIDER = 4,
};

// How the elements of a custom list item are laid out.
class CustomListItemFormat : public Osp::Base::Object {
public:
    CustomListItemFormat();
    ~CustomListItemFormat() override;
    result Construct();
    result AddElement(int elementId, const Rectangle& rect);  // a check box area
    result AddElement(int elementId, const Rectangle& rect, int textSize, const Osp::Graphics::Color& normalTextColor,
                      const Osp::Graphics::Color& focusTextColor);  // a text area
    void SetElementEventEnabled(int elementId, bool enable);

    struct Element {
        int id = 0;
        Rectangle rect;
        bool isText = false;
        int textSize = 16;
        Osp::Graphics::Color normal{255, 255, 255, 255};
        Osp::Graphics::Color focus{255, 255, 255, 255};
        bool events = false;
    };
    const std::vector<Element>& Elements() const { return elements_; }

private:
    std::vector<Element> elements_;
};

class CustomListItem : public Osp::Base::Object {
public:
    CustomListItem();
    ~CustomListItem() override;
    result Construct(int itemHeight);
    void SetItemFormat(const CustomListItemFormat& format);
    result SetElement(int elementId, const String& text);
    // Declares the element as the item's check box.
    result SetCheckBox(int elementId);

    int Height() const { return height_; }
    const std::vector<CustomListItemFormat::Element>& Elements() const { return elements_; }
    String TextOf(int elementId) const;
    int CheckBoxElement() const { return checkBox_; }

private:
    friend class CustomList;
    int height_ = 40;
    std::vector<CustomListItemFormat::Element> elements_;
    std::vector<std::pair<int, String>> texts_;
    int checkBox_ = -1;
    bool owned_ = false;  // a list has taken it
};

// Makes the items of rows a custom list was given by number (AddItems), when
// they come into view, so that a list of a million rows holds only a screen
// or two of items.
class ICustomListItemProvider {
public:
    virtual ~ICustomListItemProvider();
    // A new item for the row with item id `itemId`, handed to the list; null
    // leaves the row blank. The list may let the item go once the row has long
    // been out of view and ask again, so the same id must give the same item.
    virtual CustomListItem* CreateItemN(int itemId) = 0;
};

// A list of items laid out by a CustomListItemFormat. Tapping an item's check
// box toggles it; the list keeps the check states.
class CustomList : public Control {
public:
    CustomList();
    ~CustomList() override;
    result Construct(const Rectangle& rect, CustomListStyle style, bool itemDivider = true);
    // Takes ownership of the item.
    result AddItem(const CustomListItem& item, int itemId = -1);
    // Appends `count` unchecked rows `itemHeight` high, whose items `provider`
    // makes when they are needed; a row's item id is its index at the append.
    // One provider per list, until RemoveAllItems.
    result AddItems(ICustomListItemProvider& provider, int count, int itemHeight);
    result RemoveAllItems();
    result RemoveItemAt(int index);
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    int GetItemIdAt(int index) const;
    bool IsItemChecked(int index) const;
    result SetItemChecked(int index, bool check);
    void SetTextOfEmptyList(const String& text);
    void SetBackgroundColor(const Osp::Graphics::Color& color) { background_ = color; }
    void AddCustomItemEventListener(const Osp::Ui::ICustomItemEventListener& listener);
    void RemoveCustomItemEventListener(const Osp::Ui::ICustomItemEventListener& listener);

    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(PlatformKey, Osp::Ui::TouchPhase phase, const Point& local) override;
    bool HandleScroll(PlatformKey, int dy) override;
    bool FindItem(PlatformKey, const String& text, Point& centre) const override;
    String GetVisibleText(PlatformKey) const override { return emptyText_; }
    // platform side: the visible part of the item showing `text`, in the
    // list's own coordinates (scripted taps on the item itself).
    bool FindItemRow(PlatformKey, const String& text, Rectangle& row) const;

private:
    struct Entry {
        mutable CustomListItem* item = nullptr;  // null: a provider's row not made (or let go)
        int id = -1;
        bool checked = false;
        bool provided = false;  // made by the provider, which can make it again
        int height = 0;        // the item's, when it was added
        long long bottom = 0;  // of this item in the content, from the top of the first
    };
    struct RowLayouts;
    // The item of row `index`, made now if its provider has not (or has let it go).
    const CustomListItem& ItemAt(int index) const;
    // Lets go of the provider's items far from rows first..last.
    void LetGoAwayFrom(int first, int last);
    int ContentHeight() const;
    int MaxScroll() const;
    // The first item whose bottom is below content offset `y` (GetItemCount() if none).
    int ItemBelow(long long y) const;
    void RestackFrom(int index);
    std::vector<Entry> items_;
    ICustomListItemProvider* provider_ = nullptr;
    mutable std::vector<int> made_;  // rows whose provided item exists
    std::unique_ptr<RowLayouts> rowLayouts_;
    CustomListStyle style_ = CUSTOM_LIST_STYLE_NORMAL;
    bool divider_ = true;
    Osp::Graphics::Color background_{0, 0, 0, 0};
    String emptyText_;
    int scroll_ = 0;
    int pressX_ = 0, pressY_ = 0, pressScroll_ = 0, pressedIndex_ = -1;
    bool dragged_ = false;
    std::vector<Osp::Ui::ICustomItemEventListener*> listeners_;
};

// ---- text entry ----

enum EditAreaInputStyle { EDIT_AREA_INPUT_STYLE_FULLSCREEN = 0, EDIT_AREA_INPUT_STYLE_OVERLAY = 1 };

// A multi-line text field. Tapping it focuses it; typed text goes into it;
// finishing the entry raises OnTextValueChanged (or ...Canceled).
class EditArea : public Control {
public:
    EditArea();
    ~EditArea() override;
    result Construct(const Rectangle& rect, EditAreaInputStyle inputStyle = EDIT_AREA_INPUT_STYLE_FULLSCREEN,
                     int limitLength = 1000);
    result SetText(const String& text);
    String GetText() const { return text_; }
    result SetGuideText(const String& guideText);
    String GetGuideText() const { return guide_; }
    int GetTextLength() const { return text_.GetLength(); }
    int GetMaxLength() const { return limit_; }
    void AddTextEventListener(const Osp::Ui::ITextEventListener& listener);
    void RemoveTextEventListener(const Osp::Ui::ITextEventListener& listener);
    void SetKeypadEnabled(bool enable) {}
    result SetLowerCaseModeEnabled(bool enable) { return Osp::Base::E_SUCCESS; }

    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(PlatformKey, Osp::Ui::TouchPhase phase, const Point& local) override;
    bool TakeText(PlatformKey, const String& text) override;
    bool FinishText(PlatformKey, bool confirmed) override;

private:
    String text_;
    String guide_;
    String before_;  // the text when editing began, for cancel
    int limit_ = 1000;
    bool editing_ = false;
    std::uint64_t editFocus_ = 0;  // the focus turn the edit began in
    bool Editing() const;
    void BeginEdit();
    std::vector<Osp::Ui::ITextEventListener*> listeners_;
};

enum KeypadStyle { KEYPAD_STYLE_NORMAL = 0, KEYPAD_STYLE_PASSWORD = 1 };
enum KeypadInputModeCategory { KEYPAD_MODE_ALPHA = 1, KEYPAD_MODE_NUMERIC = 2 };

// The full-screen text entry window: shown, it takes typed text until it is
// confirmed (OnTextValueChanged) or cancelled (OnTextValueChangeCanceled).
class Keypad : public Container {
public:
    Keypad();
    ~Keypad() override;
    result Construct(KeypadStyle keypadStyle, KeypadInputModeCategory category, int limitLength = 100);
    String GetText() const { return text_; }
    result SetText(const String& text);
    void AddTextEventListener(const Osp::Ui::ITextEventListener& listener);
    void RemoveTextEventListener(const Osp::Ui::ITextEventListener& listener);
    result SetShowState(bool state);
    result Show();

    void Paint(PlatformKey, Osp::Graphics::Canvas& canvas) override;
    bool HandleTouch(PlatformKey, Osp::Ui::TouchPhase phase, const Point& local) override;
    bool TakeText(PlatformKey, const String& text) override;
    bool FinishText(PlatformKey, bool confirmed) override;

private:
    String text_;
    String before_;
    int limit_ = 100;
    KeypadStyle style_ = KEYPAD_STYLE_NORMAL;
    std::vector<Osp::Ui::ITextEventListener*> listeners_;
    // The drawn keyboard: letters or digits and signs, the one-shot shift,
    // and the key under the finger.
    bool constructed_ = false;
    bool symbols_ = false;
    bool shift_ = false;
    int pressedKey_ = -1;
    void PressKey(int key);
};

}  // namespace Osp::Ui::Controls
