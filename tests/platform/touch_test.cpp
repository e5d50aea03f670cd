// Touches that outlive what they landed on: a press captured by a control
// whose window is hidden, covered or replaced before the finger lifts, and
// windows deleted from inside the callbacks of their own controls.
#include "support/Screen.h"
#include "support/TestDevice.h"

#include "ui/Input.h"
#include "ui/UiInternal.h"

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
using kvtest::Centre;

namespace {

class Actions : public IActionEventListener {
public:
    void OnActionPerformed(const Control&, int actionId) override {
        ids.push_back(actionId);
        if (then) then();
    }
    std::vector<int> ids;
    std::function<void()> then;
};

class TouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = &dev.UseFrame();
        form = AddForm("Screen");
        formButton = AddButton(*form, Rectangle(20, 300, 100, 40), 7);
        popup = new Popup();
        popup->Construct(true, Dimension(200, 160));
        popup->SetTitleText("Info");
        popupButton = AddButton(*popup, Rectangle(20, 60, 100, 40), 9);
    }
    void TearDown() override {
        delete popup;
        dev.DropFrame();
    }
    Form* AddForm(const char* name) {
        auto* f = new Form();
        f->Construct(FORM_STYLE_INDICATOR);
        f->SetName(name);
        frame->AddControl(*f);
        frame->SetCurrentForm(*f);
        return f;
    }
    Button* AddButton(Container& into, const Rectangle& r, int id) {
        auto* b = new Button();
        b->Construct(r, "Press");
        b->SetActionId(id);
        b->AddActionEventListener(actions);
        into.AddControl(*b);
        return b;
    }

    kvtest::TestDevice dev;
    Actions actions;
    Frame* frame = nullptr;
    Form* form = nullptr;
    Button* formButton = nullptr;
    Popup* popup = nullptr;
    Button* popupButton = nullptr;
};

// Between the press and the release something else happens (as a timer
// would do it); the release must not act on a control the person can no
// longer see or reach.
TEST_F(TouchTest, ReleaseDoesNotActOnAControlThatLeftTheScreenAfterThePress) {
    struct Case {
        const char* name;
        bool onPopup;
        std::function<void()> meanwhile;
        std::vector<int> fired;
    };
    const std::vector<Case> cases = {
        {"nothing happens", false, [] {}, {7}},
        {"nothing happens to its popup", true, [] {}, {9}},
        {"its popup is hidden", true, [this] { popup->SetShowState(false); }},
        {"the button is hidden", false, [this] { formButton->SetShowState(false); }},
        {"another screen is made current", false, [this] { AddForm("Other"); }},
        {"a popup is shown over it", false, [this] { popup->SetShowState(true); }},
    };
    for (const Case& c : cases) {
        if (c.onPopup) popup->SetShowState(true);
        dev.Drain();
        const Point at = Centre(c.onPopup ? *popupButton : *formButton);
        kv::input::Touch(Phase::Press, at.x, at.y);
        c.meanwhile();
        dev.Drain();
        kv::input::Touch(Phase::Release, at.x, at.y);
        dev.Drain();
        EXPECT_EQ(actions.ids, c.fired) << c.name;
        actions.ids.clear();
        // A fresh screen and popup for the next case.
        TearDown();
        SetUp();
    }
}

// The usual way to close a popup: delete it from its own button's callback.
TEST_F(TouchTest, WindowsDeletedFromTheirOwnControlsCallbacksAreSafe) {
    popup->SetShowState(true);
    dev.Drain();
    actions.then = [&] {
        delete popup;
        popup = nullptr;
    };
    const Point at = Centre(*popupButton);
    kv::input::Touch(Phase::Press, at.x, at.y);
    kv::input::Touch(Phase::Release, at.x, at.y);
    dev.Drain();
    EXPECT_EQ(actions.ids, std::vector<int>{9});
    EXPECT_EQ(kv::ui::TopPopup(), nullptr);

    // A screen whose own button ends it.
    actions.then = [&] { frame->RemoveControl(*form); };
    const Point f = Centre(*formButton);
    kv::input::Touch(Phase::Press, f.x, f.y);
    kv::input::Touch(Phase::Release, f.x, f.y);
    dev.Drain();
    EXPECT_EQ(actions.ids, (std::vector<int>{9, 7}));
    EXPECT_EQ(frame->GetCurrentForm(), nullptr);
    EXPECT_EQ(frame->GetControlCount(), 0);
}

// A screen often stops listening from inside a callback (its first
// listener takes the press and unhooks the second): the one removed must not
// hear the rest of that press.
TEST_F(TouchTest, AListenerRemovedByAnEarlierOneIsNotCalled) {
    Actions second;
    formButton->AddActionEventListener(second);
    actions.then = [&] { formButton->RemoveActionEventListener(second); };
    const Point at = Centre(*formButton);
    kv::input::Touch(Phase::Press, at.x, at.y);
    kv::input::Touch(Phase::Release, at.x, at.y);
    dev.Drain();
    EXPECT_EQ(actions.ids, std::vector<int>{7});
    EXPECT_TRUE(second.ids.empty());

    // The same for a control's own touch listeners.
    struct Touches : ITouchEventListener {
        void OnTouchPressed(const Control&, const Point&, const TouchEventInfo&) override {
            ++presses;
            if (then) then();
        }
        void OnTouchLongPressed(const Control&, const Point&, const TouchEventInfo&) override {}
        void OnTouchReleased(const Control&, const Point&, const TouchEventInfo&) override {}
        void OnTouchMoved(const Control&, const Point&, const TouchEventInfo&) override {}
        void OnTouchDoublePressed(const Control&, const Point&, const TouchEventInfo&) override {}
        void OnTouchFocusIn(const Control&, const Point&, const TouchEventInfo&) override {}
        void OnTouchFocusOut(const Control&, const Point&, const TouchEventInfo&) override {}
        int presses = 0;
        std::function<void()> then;
    } first, other;
    form->AddTouchEventListener(first);
    form->AddTouchEventListener(other);
    first.then = [&] { form->RemoveTouchEventListener(other); };
    kv::input::Touch(Phase::Press, 200, 200);
    kv::input::Touch(Phase::Release, 200, 200);
    dev.Drain();
    EXPECT_EQ(first.presses, 1);
    EXPECT_EQ(other.presses, 0);
    form->RemoveTouchEventListener(first);
}

TEST_F(TouchTest, ARemovedControlCannotBeAddedAgain) {
    ASSERT_EQ(form->RemoveControl(*formButton), E_SUCCESS);
    // Removing destroys it once the callbacks unwind; a container holding it
    // again would point at freed memory.
    EXPECT_EQ(form->AddControl(*formButton), E_INVALID_ARG);
    dev.Drain();
    EXPECT_EQ(form->GetControlCount(), 0);
}

}  // namespace
