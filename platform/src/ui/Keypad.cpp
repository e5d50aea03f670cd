// The full-screen text entry window: the text in a field at the top, a drawn
// keyboard, and "Cancel" and "Done" as real buttons. Not a child of any form:
// shown, it lies over everything but message boxes and takes all input.
#include "core/Runtime.h"
#include "ui/TextEntry.h"
#include "ui/UiInternal.h"

#include <osp/controls.h>

#include <cairo.h>

#include <algorithm>

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace {

using Osp::Ui::Controls::Keypad;

// Constructed keypads, bottom to top; the last shown one is on top.
std::vector<Keypad*>& Keypads() {
    // Holds plain pointers and owns nothing: Construct adds a keypad and the destructor takes it
    // out again, so no entry outlives its object. Being local, the vector exists from the first
    // call on, whatever the order of static initialisation.
    static std::vector<Keypad*> keypads;
    return keypads;
}

const Rectangle kField(8, 10, 224, 118);
constexpr int kCounterY = 132;
constexpr int kRowsTop = 152;
constexpr int kKeyHeight = 38;
constexpr int kRowPitch = 42;
// With the 22-pixel keys this leaves a gap of 2: the first key of a full row starts at x = 1 and
// the tenth ends at 1 + 9 * 24 + 22 = 239. Changing either value means recomputing the hand-placed
// wide keys in Layout.
constexpr int kPitch = 24;  // ten keys across the 240-pixel display
constexpr int kKeyWidth = 22;
const Rectangle kCancel(8, 330, 108, 40);
const Rectangle kDone(124, 330, 108, 40);

enum class KeyKind { Char, Shift, Backspace, Mode, Space };

struct Key {
    Rectangle rect;
    KeyKind kind;
    // Points into the row's string literal, so it stays valid for the whole run but goes on to the
    // end of the row: only chars[0] belongs to this key. Null for the other kinds.
    const char16_t* chars;  // Char: what it types (lower case for letters)
};

Rectangle At(int row, int x, int width) { return Rectangle(x, kRowsTop + row * kRowPitch, width, kKeyHeight); }

void AddRow(std::vector<Key>& keys, int row, int x, const char16_t* chars) {
    for (const char16_t* c = chars; *c; ++c, x += kPitch) keys.push_back({At(row, x, kKeyWidth), KeyKind::Char, c});
}

// One layout for letters, one for digits and signs; both end in the same
// bottom row so that the mode key stays under the finger.
const std::vector<Key>& Layout(bool symbols) {
    static const std::vector<Key> letters = [] {
        std::vector<Key> k;
        AddRow(k, 0, 1, u"qwertyuiop");
        // Shifted right by half a pitch, 1 + 12 = 13, to centre nine keys under ten. In the row
        // below, Shift ends at 35, the letters run from 37 to 203 and Backspace starts at 205, so
        // nothing overlaps.
        AddRow(k, 1, 13, u"asdfghjkl");
        k.push_back({At(2, 1, 34), KeyKind::Shift, nullptr});
        AddRow(k, 2, 37, u"zxcvbnm");
        k.push_back({At(2, 205, 34), KeyKind::Backspace, nullptr});
        k.push_back({At(3, 1, 46), KeyKind::Mode, nullptr});
        AddRow(k, 3, 49, u",");
        k.push_back({At(3, 73, 118), KeyKind::Space, nullptr});
        AddRow(k, 3, 193, u".-");
        return k;
    }();
    static const std::vector<Key> signs = [] {
        std::vector<Key> k;
        AddRow(k, 0, 1, u"1234567890");
        AddRow(k, 1, 13, u"@#&*+=()/");
        AddRow(k, 2, 37, u"'\":;!?_");
        k.push_back({At(2, 205, 34), KeyKind::Backspace, nullptr});
        k.push_back({At(3, 1, 46), KeyKind::Mode, nullptr});
        AddRow(k, 3, 49, u",");
        k.push_back({At(3, 73, 118), KeyKind::Space, nullptr});
        AddRow(k, 3, 193, u".-");
        return k;
    }();
    return symbols ? signs : letters;
}

// The index counts within the layout chosen by `symbols` and means nothing in the other one. A
// point in the gap between two keys gives -1.
int KeyAt(bool symbols, const Point& p) {
    const auto& keys = Layout(symbols);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].rect.Contains(p)) return static_cast<int>(i);
    return -1;
}

// Changes only a to z, so shift leaves the comma, the full stop and the hyphen in the letter
// layout as they are.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c; }

std::string KeyLabel(const Key& key, bool symbols, bool shift) {
    switch (key.kind) {
        case KeyKind::Char: {
            const char16_t c = shift ? Upper(key.chars[0]) : key.chars[0];
            return String::FromUtf16(std::u16string(1, c)).ToUtf8();
        }
        case KeyKind::Shift: return "\u21E7";
        case KeyKind::Backspace: return "\u232B";
        case KeyKind::Mode: return symbols ? "ABC" : "?123";
        case KeyKind::Space: return "space";
    }
    return {};
}

// "Cancel" and "Done": buttons like any other (scripts tap them by text),
// which end the entry of the keypad holding them.
class EndButton : public Osp::Ui::Controls::Button, private Osp::Ui::IActionEventListener {
public:
    EndButton(Keypad& keypad, bool done) : keypad_(keypad), done_(done) { AddActionEventListener(*this); }

private:
    void OnActionPerformed(const Osp::Ui::Control&, int) override {
        // The keypad (and this button with it) may be gone when this returns.
        Keypad& keypad = keypad_;
        const bool done = done_;
        keypad.FinishText(kv::Platform(), done);
    }
    Keypad& keypad_;
    bool done_;
};

}  // namespace

namespace kv::ui {

// Searches from the back, where SetShowState puts a keypad when it appears, and passes over those
// that are constructed but hidden.
Keypad* ShownKeypad() {
    auto& keypads = Keypads();
    for (auto it = keypads.rbegin(); it != keypads.rend(); ++it)
        if ((*it)->GetShowState()) return *it;
    return nullptr;
}

}  // namespace kv::ui

namespace Osp::Ui::Controls {

Keypad::Keypad() { shown_ = false; }

Keypad::~Keypad() {
    // Has to be asked before the erase: once out of the list, this keypad can no longer be found.
    // A hidden keypad, or one under another, goes without a new render.
    const bool wasShown = kv::ui::ShownKeypad() == this;
    std::erase(Keypads(), this);
    // The buttons point at their keypad; let them go first.
    DeleteChildren(kv::Platform());
    if (wasShown && kv::Runtime::Get().loop) kv::Runtime::Get().loop->RequestRender();
}

// Succeeds once only; a refused limit leaves the keypad unconstructed, so the call may be repeated
// with a better one. Success does not show the keypad, it only makes SetShowState usable.
result Keypad::Construct(KeypadStyle keypadStyle, KeypadInputModeCategory category, int limitLength) {
    if (constructed_) return E_INVALID_STATE;
    if (limitLength <= 0) return E_INVALID_ARG;
    constructed_ = true;
    style_ = keypadStyle;
    symbols_ = category == KEYPAD_MODE_NUMERIC;
    limit_ = limitLength;
    bounds_ = Rectangle(0, 0, kv::kDisplayWidth, kv::kDisplayHeight);
    auto* cancel = new EndButton(*this, false);
    cancel->Construct(kCancel, "Cancel");
    AddControl(*cancel);
    auto* done = new EndButton(*this, true);
    done->Construct(kDone, "Done");
    AddControl(*done);
    Keypads().push_back(this);
    return E_SUCCESS;
}

// Text over the limit is still stored, cut to fit; E_INVALID_ARG then reports the cut and does not
// mean that the old text was kept. Listeners are not told.
result Keypad::SetText(const String& text) {
    text_ = String::FromUtf16(kv::ui::CutToLimit(text.Utf16(), limit_));
    RequestRedraw(true);
    return text.GetLength() > limit_ ? E_INVALID_ARG : E_SUCCESS;
}

void Keypad::AddTextEventListener(const ITextEventListener& listener) {
    auto* l = const_cast<ITextEventListener*>(&listener);
    // Adding the same listener twice keeps one entry, so it hears of each entry's end once and a
    // single removal is enough.
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void Keypad::RemoveTextEventListener(const ITextEventListener& listener) {
    std::erase(listeners_, const_cast<ITextEventListener*>(&listener));
}

result Keypad::SetShowState(bool state) {
    if (!constructed_) return E_INVALID_STATE;
    // Showing an already shown keypad must do nothing: going on would overwrite before_ with
    // half-typed text, and Cancel would no longer return to the start. Past this check, shift and
    // the pressed key are cleared, while symbols_ keeps the layout last used.
    if (state == shown_) return E_SUCCESS;
    shown_ = state;
    pressedKey_ = -1;
    shift_ = false;
    if (state) {
        // An entry begins: cancel goes back to this text.
        before_ = text_;
        auto& keypads = Keypads();
        // Moves the keypad to the end of the list, which makes it the topmost one for ShownKeypad.
        std::erase(keypads, this);
        keypads.push_back(this);
    } else {
        kv::ui::OnControlGone(this);
    }
    if (kv::Runtime::Get().loop) kv::Runtime::Get().loop->RequestRender();
    return E_SUCCESS;
}

// Composes the display at once instead of asking the loop for a render. It does not change the
// show state, so a hidden keypad stays hidden.
result Keypad::Show() {
    if (!constructed_) return E_INVALID_STATE;
    kv::ui::Compose();
    return E_SUCCESS;
}

void Keypad::Paint(PlatformKey, Canvas& canvas) {
    cairo_t* cr = canvas.Context(kv::Platform());
    if (!cr) return;
    namespace field = kv::ui::field;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, bounds_.width, bounds_.height);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, bounds_.height);
    cairo_pattern_add_color_stop_rgb(g, 0, field::kSurfaceTop.r, field::kSurfaceTop.g, field::kSurfaceTop.b);
    cairo_pattern_add_color_stop_rgb(g, 1, field::kSurfaceBottom.r, field::kSurfaceBottom.g,
                                     field::kSurfaceBottom.b);
    // Cairo takes its own reference to the pattern here, so ours can be dropped right after the
    // fill.
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);

    cairo_save(cr);
    cairo_translate(cr, kField.x, kField.y);
    field::PaintFrame(cr, kField.width, kField.height, true);
    std::string shown;
    if (style_ == KEYPAD_STYLE_PASSWORD) {
        const auto& units = text_.Utf16();
        // Skips the second half of a surrogate pair to draw one bullet per character: a letter
        // followed by an emoji is three units but shows two bullets.
        for (std::size_t i = 0; i < units.size(); ++i)
            if (units[i] < 0xDC00 || units[i] > 0xDFFF) shown += "\u2022";
    } else {
        shown = text_.ToUtf8();
    }
    field::PaintText(cr, kField.width, kField.height, shown, field::kText, true);
    cairo_restore(cr);

    // How much room is left, under the field's right edge.
    const std::string counter = std::to_string(text_.GetLength()) + " / " + std::to_string(limit_);
    int cw = 0, ch = 0;
    // Measured first because the text is placed by its left edge: starting at 232 - cw makes it
    // end flush with the field, however many digits it has.
    kv::theme::MeasureText(counter, 11, false, -1, cw, ch);
    kv::theme::DrawText(cr, kField.x + kField.width - cw, kCounterY, counter, 11, field::kGuide);

    const auto& keys = Layout(symbols_);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Key& key = keys[i];
        cairo_save(cr);
        cairo_translate(cr, key.rect.x, key.rect.y);
        // Shift stays lit for as long as it is armed, not just under the finger.
        const bool lit = static_cast<int>(i) == pressedKey_ || (key.kind == KeyKind::Shift && shift_);
        kv::theme::PaintButton(cr, key.rect.width, key.rect.height, KeyLabel(key, symbols_, shift_), lit);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

bool Keypad::HandleTouch(PlatformKey, TouchPhase phase, const Point& local) {
    // Every touch belongs to the keypad; only the keys act.
    switch (phase) {
        case TOUCH_PHASE_PRESS: pressedKey_ = KeyAt(symbols_, local); break;
        case TOUCH_PHASE_MOVE: break;
        case TOUCH_PHASE_RELEASE: {
            const int key = pressedKey_;
            pressedKey_ = -1;
            // A key acts on release, and only if the finger is still on the key it pressed:
            // pressing q and letting go over w types nothing. A release without a press finds -1
            // and is ignored.
            if (key >= 0 && KeyAt(symbols_, local) == key) PressKey(key);
            break;
        }
    }
    RequestRedraw(true);
    return true;
}

// Expects a valid index into the current layout; HandleTouch checks it and also asks for the
// redraw. The edit is made on a copy of the units and written back once at the end. `key` refers
// to a static layout, so it stays valid even when the mode key flips symbols_.
void Keypad::PressKey(int index) {
    const Key& key = Layout(symbols_)[static_cast<std::size_t>(index)];
    std::u16string units = text_.Utf16();
    switch (key.kind) {
        case KeyKind::Char:
            kv::ui::AppendLimited(units, std::u16string(1, shift_ ? Upper(key.chars[0]) : key.chars[0]), limit_);
            // Shift lasts for one character: Shift, q, w gives "Qw". A space leaves it armed.
            shift_ = false;
            break;
        case KeyKind::Space: kv::ui::AppendLimited(units, u" ", limit_); break;
        case KeyKind::Backspace:
            // A pair goes as one character.
            if (!units.empty()) {
                // Both halves are checked, so a stray low half is removed alone. With a letter and
                // an emoji, three units shrink to one.
                const bool pair = units.size() >= 2 && units.back() >= 0xDC00 && units.back() <= 0xDFFF &&
                                  units[units.size() - 2] >= 0xD800 && units[units.size() - 2] <= 0xDBFF;
                units.resize(units.size() - (pair ? 2 : 1));
            }
            break;
        case KeyKind::Shift: shift_ = !shift_; break;
        case KeyKind::Mode:
            symbols_ = !symbols_;
            shift_ = false;
            break;
    }
    text_ = String::FromUtf16(units);
}

// Appends whole strings past the drawn keys, under the same limit but without applying or clearing
// shift. A hidden keypad refuses the text.
bool Keypad::TakeText(PlatformKey, const String& text) {
    if (!shown_) return false;
    std::u16string units = text_.Utf16();
    kv::ui::AppendLimited(units, text.Utf16(), limit_);
    text_ = String::FromUtf16(units);
    RequestRedraw(true);
    return true;
}

bool Keypad::FinishText(PlatformKey, bool confirmed) {
    if (!shown_) return false;
    // The order matters: the old text is put back and the keypad hidden before anyone is told, so
    // listeners read the final text and may show the keypad again. A second call finds it hidden
    // and returns false, so one entry is reported once.
    if (!confirmed) text_ = before_;
    SetShowState(false);
    // A listener may delete the keypad: nothing of it is touched afterwards.
    kv::ui::FireTextEvent(*this, listeners_, confirmed);
    return true;
}

}  // namespace Osp::Ui::Controls
