// Text entry on the headless device: the edit area (focus by a real tap,
// typed text, the length limit, confirm and cancel, the guide text on
// screen) and the full-screen keypad (its buttons tapped by text, its drawn
// keys, typed text, listeners that delete it).
#include "support/Screen.h"
#include "support/TestDevice.h"

#include "ui/Input.h"

#include <osp/controls.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;
using kv::input::Phase;
using kvtest::AmberPixels;
using kvtest::CountPixels;
using kvtest::OnScreen;
using kvtest::PixelAt;
using kvtest::Px;
using kvtest::Tap;
using kvtest::TapButton;
using kvtest::TapCentre;

namespace {

// Each callback is logged before the hook runs, and source is not touched after the hook, so a
// hook may delete the control that raised the event. The stored pointers serve for comparing
// identity only; after such a deletion they must not be dereferenced.
class TextEvents : public ITextEventListener {
public:
    void OnTextValueChanged(const Control& source) override {
        log.push_back("changed");
        sources.push_back(&source);
        if (then) then(source);
    }
    void OnTextValueChangeCanceled(const Control& source) override {
        log.push_back("canceled");
        sources.push_back(&source);
        if (then) then(source);
    }
    std::vector<std::string> log;
    std::vector<const Control*> sources;
    std::function<void(const Control&)> then;
};

// Near-white: the field's text.
int WhitePixels(const Rectangle& r) {
    // The bounds are strict, so a channel counts from 226 up. GuidePixels wants blue below 200, so
    // no pixel can count as both white and guide text.
    return CountPixels(r, [](Px p) { return p.r > 225 && p.g > 225 && p.b > 225; });
}
// Mid grey with a blue cast, well lighter than the well: the guide text.
int GuidePixels(const Rectangle& r) {
    return CountPixels(r, [](Px p) { return p.b > 110 && p.b < 200 && p.r < p.b && p.r > 70; });
}
// Takes the margin off all four sides, hence twice off width and height: (8, 10, 224, 118) by 4
// becomes (12, 14, 216, 110). It keeps a field's border out of the pixel counts.
Rectangle Inner(const Rectangle& r, int by) { return Rectangle(r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by); }

class TextEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = &dev.UseFrame();
        form = &dev.AddScreen();
    }
    void TearDown() override {
        // The popup goes before its frame is dropped. It is null in tests that never opened one,
        // which delete accepts.
        delete popup;
        dev.DropFrame();
    }
    // The message popup's layout: an edit area over OK and Cancel.
    EditArea* MessagePopup(int limit = 1000) {
        // This overwrites popup without deleting an earlier one, so a test that wants a second
        // popup must delete the first itself, as the limit test does.
        popup = new Popup();
        popup->Construct(true, Dimension(235, 223));
        popup->SetTitleText("Emergency message");
        auto* edit = new EditArea();
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the edit area.
        EXPECT_EQ(edit->Construct(Rectangle(7, 12, 213, 102), EDIT_AREA_INPUT_STYLE_FULLSCREEN, limit), E_SUCCESS);
        edit->SetName("MsgEdit");
        edit->AddTextEventListener(events);
        popup->AddControl(*edit);
        auto* ok = new Button();
        ok->Construct(Rectangle(30, 130, 70, 35), "OK");
        popup->AddControl(*ok);
        popup->SetShowState(true);
        popup->Show();
        return edit;
    }

    kvtest::TestDevice dev;
    Frame* frame = nullptr;
    Form* form = nullptr;
    Popup* popup = nullptr;
    // The controls are given this object as their listener, so it has to outlive them; TearDown
    // deletes the popup while the fixture's members still exist.
    TextEvents events;
};

// ---- edit area ----

TEST_F(TextEntryTest, TapFocusesTheEditAreaTypedTextGoesInAndDoneConfirms) {
    EditArea* edit = MessagePopup();
    EXPECT_FALSE(kv::input::TypeText("lost")) << "nothing has the focus yet";
    EXPECT_FALSE(kv::input::KeypadClose(true));

    TapCentre(*edit);
    EXPECT_TRUE(edit->HasFocus());
    EXPECT_TRUE(kv::input::TypeText("Help, I'm at "));
    // A second call appends to the first. The multi-byte UTF-8 sequences must come back byte for
    // byte after their stay in the control's string.
    EXPECT_TRUE(kv::input::TypeText("Straße 5 \xe2\x80\x94 \xd0\x9a\xd0\xb8\xd0\xb5\xd0\xb2"));
    EXPECT_EQ(edit->GetText().ToUtf8(), "Help, I'm at Straße 5 \xe2\x80\x94 \xd0\x9a\xd0\xb8\xd0\xb5\xd0\xb2");
    EXPECT_TRUE(events.log.empty()) << "typing is not yet a confirmed value";

    EXPECT_TRUE(kv::input::KeypadClose(true));
    EXPECT_EQ(events.log, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(events.sources.back(), edit);
    // Confirming ends the edit but not the focus: a second close finds nothing to close, yet the
    // typing below is still accepted.
    EXPECT_FALSE(kv::input::KeypadClose(true)) << "the edit is over";

    // Typing again into the still focused field starts a new edit.
    EXPECT_TRUE(kv::input::TypeText("!"));
    // The cancel goes back to the text as last confirmed, not to the empty field the test started
    // with, so only the "!" is lost.
    EXPECT_TRUE(kv::input::KeypadClose(false));
    EXPECT_EQ(events.log, (std::vector<std::string>{"changed", "canceled"}));
    EXPECT_EQ(edit->GetText().ToUtf8(), "Help, I'm at Straße 5 \xe2\x80\x94 \xd0\x9a\xd0\xb8\xd0\xb5\xd0\xb2");

    // The screen takes the focus back, as the message screen does.
    ASSERT_EQ(form->SetFocus(), E_SUCCESS);
    EXPECT_TRUE(form->HasFocus());
    EXPECT_FALSE(edit->HasFocus());
    EXPECT_FALSE(kv::input::TypeText("x")) << "a form takes no text";
}

TEST_F(TextEntryTest, CancelRestoresTheTextOfWhenTheEditBeganAndBadBytesArrive) {
    EditArea* edit = MessagePopup();
    edit->SetText("Call Ann");
    TapCentre(*edit);
    TapCentre(*edit);  // a second tap keeps the edit going
    // The bytes ff and fe can never occur in valid UTF-8. Each one turns into its own replacement
    // character, and the "!" after them still arrives.
    ASSERT_TRUE(kv::input::TypeText(" now \xff\xfe!"));
    EXPECT_EQ(edit->GetText(), String(L"Call Ann now \uFFFD\uFFFD!"));
    ASSERT_TRUE(kv::input::KeypadClose(false));
    EXPECT_EQ(edit->GetText().ToUtf8(), "Call Ann");
    EXPECT_EQ(events.log, (std::vector<std::string>{"canceled"}));

    // Focus taken elsewhere ends an edit without a word; the next one
    // starts from the text as it then is.
    TapCentre(*edit);
    ASSERT_TRUE(kv::input::TypeText(" today"));
    // Moving the focus keeps " today" and raises no event. The edit that starts with "?" therefore
    // has "Call Ann today" to go back to, and the cancel drops only the "?".
    form->SetFocus();
    edit->SetFocus();
    ASSERT_TRUE(kv::input::TypeText("?"));
    ASSERT_TRUE(kv::input::KeypadClose(false));
    EXPECT_EQ(edit->GetText().ToUtf8(), "Call Ann today");
}

// The limit counts UTF-16 units, and never leaves half a surrogate pair.
struct LimitCase {
    int limit;
    const char* before;
    const char* typed;
    const char* after;
};

// In the third row "ab" leaves two units, which the first emoji fills, so the second is dropped.
// In the fourth only one unit is left and the emoji is dropped whole. In the last each character
// is three bytes but one unit, so three of the four fit; a limit counted in bytes would keep just
// one.
const LimitCase kLimitCases[] = {
    {5, "abc", "defg", "abcde"},
    {5, "abcde", "f", "abcde"},
    {4, "ab", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80", "ab\xf0\x9f\x98\x80"},  // one emoji is two units
    {3, "ab", "\xf0\x9f\x98\x80", "ab"},
    {3, "", "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c", "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96"},
};

TEST_F(TextEntryTest, EditAreaKeepsToItsLimit) {
    for (const LimitCase& c : kLimitCases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.typed);
        // Frees the popup of the round before, null in the first round. The last round's popup is
        // still open after the loop, hence the same delete there.
        delete popup;
        EditArea* edit = MessagePopup(c.limit);
        edit->SetText(c.before);
        TapCentre(*edit);
        ASSERT_TRUE(kv::input::TypeText(c.typed)) << "typing at the limit is taken, not refused";
        EXPECT_EQ(edit->GetText().ToUtf8(), c.after);
        EXPECT_LE(edit->GetTextLength(), c.limit);
    }
    delete popup;
    EditArea* edit = MessagePopup(4);
    // Text that is too long is reported as an error and still stored up to the limit, so a failed
    // result does not mean the old text was kept.
    EXPECT_NE(edit->SetText("longer than four"), E_SUCCESS);
    EXPECT_EQ(edit->GetText().ToUtf8(), "long") << "SetText keeps what fits";
    EXPECT_EQ(EditArea().Construct(Rectangle(0, 0, 10, 10), EDIT_AREA_INPUT_STYLE_FULLSCREEN, 0), E_INVALID_ARG);
}

TEST_F(TextEntryTest, OneControlHasTheFocusAndItGoesWithTheControl) {
    auto* first = new EditArea();
    auto* second = new EditArea();
    // The two fields span y 40 to 100 and 120 to 180 within the form, so the tap on one centre
    // cannot land on the other.
    first->Construct(Rectangle(10, 40, 220, 60));
    second->Construct(Rectangle(10, 120, 220, 60));
    form->AddControl(*first);
    form->AddControl(*second);

    TapCentre(*first);
    TapCentre(*second);
    EXPECT_FALSE(first->HasFocus());
    EXPECT_TRUE(second->HasFocus());
    ASSERT_TRUE(kv::input::TypeText("to the second"));
    EXPECT_EQ(first->GetText().ToUtf8(), "");
    EXPECT_EQ(second->GetText().ToUtf8(), "to the second");

    // A popup over the form takes the input: the form's field gets no text.
    EditArea* inPopup = MessagePopup();
    // The second field was focused when the popup opened and nothing inside the popup is focused
    // yet, so the text has no taker at all rather than falling through to the form.
    EXPECT_FALSE(kv::input::TypeText("hidden below"));
    TapCentre(*inPopup);
    ASSERT_TRUE(kv::input::TypeText("in the popup"));
    // Hiding the popup drops the focus inside it.
    popup->SetShowState(false);
    EXPECT_FALSE(inPopup->HasFocus());
    EXPECT_FALSE(kv::input::TypeText("gone"));
    EXPECT_FALSE(kv::input::KeypadClose(true));

    // A focused field removed (and later freed) takes nothing more.
    TapCentre(*second);
    ASSERT_TRUE(second->HasFocus());
    // Removal takes the control off the form at once, but it is freed only when the queue is
    // drained. Typing is tried in both states, and second must not be used after the drain.
    form->RemoveControl(*second);
    EXPECT_FALSE(kv::input::TypeText("after removal"));
    dev.Drain();
    EXPECT_FALSE(kv::input::TypeText("after deletion"));
    EXPECT_FALSE(kv::input::KeypadClose(false));
}

TEST_F(TextEntryTest, EmptyFieldShowsTheGuideTextInGreyAndTheFocusInAmber) {
    EditArea* edit = MessagePopup();
    edit->SetGuideText(L"HELP!  I'm in danger.  Please contact me ASAP.");
    // The pixel counts look at what has been drawn, so every change of text or focus in this test
    // is followed by a render before it is measured.
    kv::input::RenderNow();
    const Rectangle field = OnScreen(*edit);
    const Rectangle text = Inner(field, 3);
    // A strip one pixel wide that leaves out ten pixels at either end, away from the corners. For
    // a field 102 high that is 82 pixels, and with the focus all of them must be amber.
    const Rectangle leftBorder(field.x, field.y + 10, 1, field.height - 20);
    EXPECT_GT(GuidePixels(text), 80) << "the guide text shows in grey";
    EXPECT_EQ(WhitePixels(text), 0);
    EXPECT_EQ(AmberPixels(leftBorder), 0) << "not focused yet";

    TapCentre(*edit);
    kv::input::RenderNow();
    EXPECT_EQ(AmberPixels(leftBorder), leftBorder.height) << "the focused field has an amber border";
    ASSERT_TRUE(kv::input::TypeText("Meet me at the station"));
    kv::input::RenderNow();
    EXPECT_GT(WhitePixels(text), 80) << "typed text is white";
    EXPECT_EQ(edit->GetGuideText().ToUtf8(), "HELP!  I'm in danger.  Please contact me ASAP.");

    // Text taller than the field shows its end, where typing goes on.
    ASSERT_TRUE(kv::input::TypeText(std::string(600, 'w')));
    kv::input::RenderNow();
    const Rectangle bottomLine(text.x, text.y + text.height - 16, text.width, 12);
    EXPECT_GT(WhitePixels(bottomLine), 40);
}

// ---- keypad ----

class KeypadTest : public TextEntryTest {
protected:
    void SetUp() override {
        TextEntryTest::SetUp();
        // The Search button is the probe for covering: tapping it by its text works only while no
        // keypad lies over the form.
        auto* search = new Button();
        search->Construct(Rectangle(20, 300, 100, 40), "Search");
        form->AddControl(*search);
        pad = new Keypad();
        ASSERT_EQ(pad->Construct(KEYPAD_STYLE_NORMAL, KEYPAD_MODE_ALPHA, 100), E_SUCCESS);
        pad->AddTextEventListener(events);
    }
    void TearDown() override {
        // A test may have deleted the keypad and set pad to null. Otherwise it goes here, before
        // the frame beneath it is dropped.
        delete pad;
        TextEntryTest::TearDown();
    }
    void Open() {
        // A failed ASSERT in this helper marks the test as failed but returns only from the
        // helper, so the calling test carries on.
        ASSERT_EQ(pad->SetShowState(true), E_SUCCESS);
        ASSERT_EQ(pad->Show(), E_SUCCESS);
    }
    Keypad* pad = nullptr;
};

// Centres of drawn keys (the letter layout's top row, 24 pixels a key).
constexpr int kRow0Y = 171, kRow2Y = 255, kRow3Y = 297;
// One pixel of margin, the keys to the left, then half a key: index 5 gives 1 + 120 + 11 = 132.
// The row centres are 42 pixels apart, with the unused second row falling at 213.
int TopRowKeyX(int index) { return 1 + index * 24 + 11; }

TEST_F(KeypadTest, ShownItTakesTextAndTapsAndDoneHandsItOver) {
    EXPECT_TRUE(TapButton("Search")) << "hidden, the keypad covers nothing";
    EXPECT_FALSE(TapButton("Done"));
    EXPECT_FALSE(kv::input::TypeText("x")) << "a hidden keypad takes no text";

    Open();
    EXPECT_FALSE(TapButton("Search")) << "the keypad covers the form";
    ASSERT_TRUE(kv::input::TypeText("Bo"));
    // The text goes from "Bo" to "Boy", back to "Bo", then "Bow". After the mode key the top row
    // carries digits, so its first key adds "1".
    Tap(TopRowKeyX(5), kRow0Y);   // y
    Tap(222, kRow2Y);             // backspace
    Tap(TopRowKeyX(1), kRow0Y);   // w
    Tap(1 + 23, kRow3Y);          // mode: digits and signs
    Tap(TopRowKeyX(0), kRow0Y);   // 1
    EXPECT_EQ(pad->GetText().ToUtf8(), "Bow1");
    EXPECT_TRUE(events.log.empty());

    ASSERT_TRUE(TapButton("Done"));
    EXPECT_EQ(events.log, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(events.sources.back(), pad);
    EXPECT_EQ(pad->GetText().ToUtf8(), "Bow1");
    EXPECT_FALSE(pad->GetShowState());
    EXPECT_FALSE(kv::input::TypeText("more")) << "closed, it takes no more text";
    EXPECT_TRUE(TapButton("Search"));
}

TEST_F(KeypadTest, CancelGoesBackToTheTextItOpenedWith) {
    // Set before opening, so this is the text that a cancel brings back.
    pad->SetText("Bob");
    Open();
    ASSERT_TRUE(kv::input::TypeText("by"));
    ASSERT_TRUE(TapButton("Cancel"));
    EXPECT_EQ(pad->GetText().ToUtf8(), "Bob");
    EXPECT_EQ(events.log, (std::vector<std::string>{"canceled"}));

    // The script's keypad lines do the same as the buttons.
    Open();
    ASSERT_TRUE(kv::input::TypeText("bie"));
    ASSERT_TRUE(kv::input::KeypadClose(false));
    EXPECT_EQ(pad->GetText().ToUtf8(), "Bob");
    // The cancelled round left "Bob" behind, and typing appends to it, so confirming "cat" gives
    // "Bobcat" and not "Bobbiecat".
    Open();
    ASSERT_TRUE(kv::input::TypeText("cat"));
    ASSERT_TRUE(kv::input::KeypadClose(true));
    EXPECT_EQ(pad->GetText().ToUtf8(), "Bobcat");
    EXPECT_EQ(events.log, (std::vector<std::string>{"canceled", "canceled", "changed"}));
    EXPECT_FALSE(kv::input::KeypadClose(true)) << "no keypad is open";
}

TEST_F(KeypadTest, KeypadKeepsToItsLimit) {
    for (const LimitCase& c : kLimitCases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.typed);
        // Lives for one round and is destroyed while still shown. Its destructor has to hide it,
        // or the next round's typing could reach a dead keypad.
        Keypad limited;
        ASSERT_EQ(limited.Construct(KEYPAD_STYLE_NORMAL, KEYPAD_MODE_ALPHA, c.limit), E_SUCCESS);
        limited.SetText(c.before);
        limited.SetShowState(true);
        ASSERT_TRUE(kv::input::TypeText(c.typed));
        EXPECT_EQ(limited.GetText().ToUtf8(), c.after);
    }
    Keypad unconstructed;
    // Showing needs a successful Construct first; without one the call is refused with a state
    // error.
    EXPECT_EQ(unconstructed.SetShowState(true), E_INVALID_STATE);
    EXPECT_EQ(Keypad().Construct(KEYPAD_STYLE_NORMAL, KEYPAD_MODE_ALPHA, 0), E_INVALID_ARG);
}

TEST_F(KeypadTest, ItCoversTheDisplayAndShowsWhatIsTyped) {
    auto* field = new EditArea();
    field->Construct(Rectangle(10, 40, 220, 60));
    form->AddControl(*field);
    TapCentre(*field);
    Open();
    ASSERT_TRUE(kv::input::TypeText("Olga"));
    EXPECT_EQ(field->GetText().ToUtf8(), "") << "the keypad takes the text, not the focused field beneath";
    kv::input::RenderNow();
    const Rectangle padField(8, 10, 224, 118);
    // The strip is the left border of the keypad's field, at x 8. The form's field starts at x 10,
    // so its own amber border does not disturb the check for zero after closing.
    EXPECT_EQ(AmberPixels(Rectangle(8, 40, 1, 60)), 60) << "the keypad's field has the amber border";
    EXPECT_GT(WhitePixels(Inner(padField, 4)), 40) << "the typed text";
    EXPECT_GT(WhitePixels(Rectangle(0, 152, 240, 160)), 200) << "the drawn keys' letters";

    ASSERT_TRUE(kv::input::KeypadClose(true));
    kv::input::RenderNow();
    EXPECT_EQ(AmberPixels(Rectangle(8, 40, 1, 60)), 0) << "closed, the form shows again";
    EXPECT_TRUE(kv::input::TypeText("x")) << "the field beneath has the focus again";
}

// A listener may release the keypad from inside its callback, as the
// contact picker does when a new search begins; deleting a shown keypad
// hides it.
TEST_F(KeypadTest, ListenersMayDeleteTheKeypad) {
    struct Case {
        const char* how;
        // True when this way of closing confirms the entry; it decides whether the listener should
        // see "Ann" or the empty text.
        bool done;
        std::function<bool()> close;
    };
    const Case cases[] = {
        {"tap Done", true, [] { return TapButton("Done"); }},
        {"tap Cancel", false, [] { return TapButton("Cancel"); }},
        {"keypad done", true, [] { return kv::input::KeypadClose(true); }},
        {"keypad cancel", false, [] { return kv::input::KeypadClose(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The first round uses the keypad from SetUp. Each later round needs a new one, because
        // the listener deleted the last and left pad null.
        if (!pad) {
            pad = new Keypad();
            pad->Construct(KEYPAD_STYLE_NORMAL, KEYPAD_MODE_ALPHA, 100);
            pad->AddTextEventListener(events);
        }
        // Listeners are called in the order they were added. Once the first has deleted the
        // keypad, the walk over the list must stop, so this one must hear nothing.
        TextEvents second;  // registered after the deleting one: not called
        pad->AddTextEventListener(second);
        std::string text;
        // The text is read before the delete, because source is the keypad being deleted. The cast
        // holds since only keypads report to events in this test.
        events.then = [&](const Control& source) {
            text = static_cast<const Keypad&>(source).GetText().ToUtf8();
            delete pad;
            pad = nullptr;
        };
        Open();
        ASSERT_TRUE(kv::input::TypeText("Ann"));
        // The close still has to report success, although the keypad it acted on is gone by the
        // time it returns.
        ASSERT_TRUE(c.close());
        EXPECT_EQ(pad, nullptr);
        EXPECT_TRUE(second.log.empty());
        EXPECT_EQ(text, c.done ? "Ann" : "") << "a cancelled entry is back to its old text";
        EXPECT_TRUE(TapButton("Search")) << "the form takes touches again";
        kv::input::RenderNow();
        // The hook holds a reference to text, which ends with this round, so it must not stay
        // installed.
        events.then = nullptr;
    }

    pad = new Keypad();
    pad->Construct(KEYPAD_STYLE_NORMAL, KEYPAD_MODE_ALPHA, 100);
    Open();
    // The press lands on a drawn key, at x 60, and starts a gesture on the keypad. The release
    // after the delete must not reach the freed object, and the form must work normally
    // afterwards.
    kv::input::Touch(Phase::Press, TopRowKeyX(2), kRow0Y);
    delete pad;  // mid-gesture
    pad = nullptr;
    kv::input::Touch(Phase::Release, TopRowKeyX(2), kRow0Y);
    EXPECT_FALSE(kv::input::TypeText("x"));
    EXPECT_TRUE(TapButton("Search"));
    kv::input::RenderNow();
}

}  // namespace
