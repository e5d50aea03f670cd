// The event loop's promises: posted events in order after the handler,
// timers in due order, the nested modal loop, safe self-removal, coalesced
// redraws.
#include "support/TestDevice.h"

#include "core/Outside.h"
#include "ui/Input.h"
#include "ui/UiState.h"

#include <osp/app.h>
#include <osp/controls.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Osp::Base;
using namespace Osp::Base::Runtime;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

// Timers and forms write to this one list, so the order of its entries shows the order in which
// callbacks ran across objects. SetUp empties it for each test of the fixture.
std::vector<std::string> g_trace;

class RecordingTimers : public ITimerEventListener {
public:
    void OnTimerExpired(Timer& timer) override {
        // An entry reads like "b@100", the name and the loop's time at expiry. at() throws for a
        // timer that was not named, so each timer must be entered in names before it can fire.
        g_trace.push_back(names.at(&timer) + "@" + std::to_string(kv::Runtime::Get().loop->Now()));
    }
    std::map<const Timer*, std::string> names;
};

// A screen that can end itself from inside its own callbacks.
class SelfRemovingForm : public Form, public ITouchEventListener {
public:
    explicit SelfRemovingForm(bool* terminated, bool* destroyed) : terminated_(terminated), destroyed_(destroyed) {}
    ~SelfRemovingForm() override { *destroyed_ = true; }
    result OnInitializing() override {
        // The form is its own touch listener, so a press on it can remove the very object whose
        // method is running.
        AddTouchEventListener(*this);
        return E_SUCCESS;
    }
    result OnTerminating() override {
        *terminated_ = true;
        // 64 characters are more than common libraries keep inside the string object, so the text
        // lies on the heap and a later append touches memory the destructor would have freed.
        payload.assign(64, 'x');
        return E_SUCCESS;
    }
    result OnDraw() override {
        ++draws;
        return E_SUCCESS;
    }
    void OnUserEventReceivedN(RequestId id, Collection::IList* args) override {
        g_trace.push_back("event " + std::to_string(id));
        if (id == 99) {
            // OnTerminating runs within this call: payload already has its 64 characters when
            // "after" is added, which gives the 69 in the trace. The destructor must wait until
            // this callback has returned.
            kv::ui::State().frame->RemoveControl(*this);
            // Still inside our own callback: the object must still be usable.
            payload += "after";
            g_trace.push_back("returned " + std::to_string(payload.size()));
        } else if (id == 1) {
            // Sent from inside a handler, this event goes to the back of the queue, behind those
            // already posted.
            SendUserEvent(3, nullptr);
            g_trace.push_back("handler 1 done");
        }
        // The receiver owns the list and its elements. Events sent without arguments arrive with
        // null here.
        if (args) {
            args->RemoveAll(true);
            delete args;
        }
    }
    void OnTouchPressed(const Control&, const Osp::Graphics::Point&, const TouchEventInfo&) override {
        kv::ui::State().frame->RemoveControl(*this);
        payload += "pressed";
    }
    void OnTouchLongPressed(const Control&, const Osp::Graphics::Point&, const TouchEventInfo&) override {}
    void OnTouchReleased(const Control&, const Osp::Graphics::Point&, const TouchEventInfo&) override {
        // This entry is a sign of failure: the press has removed the form, so no release should
        // get here.
        g_trace.push_back("released on a removed form");
    }
    void OnTouchMoved(const Control&, const Osp::Graphics::Point&, const TouchEventInfo&) override {}
    void OnTouchDoublePressed(const Control&, const Osp::Graphics::Point&, const TouchEventInfo&) override {}
    void OnTouchFocusIn(const Control&, const Osp::Graphics::Point&, const TouchEventInfo&) override {}
    void OnTouchFocusOut(const Control&, const Osp::Graphics::Point&, const TouchEventInfo&) override {}

    std::string payload;
    int draws = 0;

private:
    // Both pointers lead to flags in the fixture, and the destructor writes through one of them,
    // so the form must be gone before the flags are.
    bool* terminated_;
    bool* destroyed_;
};

class EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_trace.clear();
        frame = &dev.UseFrame();
    }
    // Before the flags the screens report into go.
    void TearDown() override { dev.DropFrame(); }
    // The frame takes over the form, and no test deletes it. The returned pointer is good until
    // the form has been removed and the loop drained.
    SelfRemovingForm* AddForm() {
        auto* f = new SelfRemovingForm(&terminated, &destroyed);
        f->Construct(FORM_STYLE_INDICATOR);
        f->SetName("Screen");
        frame->AddControl(*f);
        frame->SetCurrentForm(*f);
        return f;
    }
    kvtest::TestDevice dev;
    Frame* frame = nullptr;
    // Declared after dev, these flags are destroyed before it. That is why TearDown drops the
    // frame, and the forms with it, while they still exist.
    bool terminated = false;
    bool destroyed = false;
};

TEST_F(EventLoopTest, PostedEventsArriveInOrderAfterTheHandlerReturns) {
    SelfRemovingForm* f = AddForm();
    f->SendUserEvent(1, nullptr);
    f->SendUserEvent(2, nullptr);
    EXPECT_TRUE(g_trace.empty()) << "a posted event must not run inside SendUserEvent";
    dev.Drain();
    // Event 3 is posted while event 1 is handled. By then 2 is already waiting, so 3 comes last,
    // and "handler 1 done" shows that it did not run on the spot.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"event 1", "handler 1 done", "event 2", "event 3"}));
}

TEST_F(EventLoopTest, TimersFireInDueOrderAndTiesInStartOrder) {
    RecordingTimers listener;
    Timer a, b, c, d;
    for (auto [t, n] : {std::pair{&a, "a"}, {&b, "b"}, {&c, "c"}, {&d, "d"}}) {
        ASSERT_EQ(t->Construct(listener), E_SUCCESS);
        listener.names[t] = n;
    }
    // a and c are both due at 300 and a was started first, so a must fire first. d lies far enough
    // ahead to be cancelled before it is due.
    a.Start(300);
    b.Start(100);
    c.Start(300);
    d.Start(40000);
    // The refused start leaves the first one in force: b still fires at 100, not at 5.
    EXPECT_NE(b.Start(5), E_SUCCESS) << "a running timer is not restarted";
    // 299 is one millisecond short of the tie, so a timer firing early would show here.
    dev.Advance(299);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"b@100"}));
    dev.Advance(1);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"b@100", "a@300", "c@300"}));
    // The next step ends at 50300, well past the 40000 at which d would have fired, and the trace
    // must still hold three entries.
    d.Cancel();
    dev.Advance(50000);
    EXPECT_EQ(g_trace.size(), 3u);
    // Restarted from its own expiry it fires again, exactly once per start.
    b.Start(10);
    dev.Advance(100);
    // b was started again at 50300, so it is due at 50310, and it stays the last entry although
    // time runs on to 50400.
    EXPECT_EQ(g_trace.back(), "b@50310");
}

TEST_F(EventLoopTest, TimersDueCloseTogetherCanShareAWakeUp) {
    auto& loop = *kv::Runtime::Get().loop;
    // -1 means that no timer is waiting. It also shows that the device starts without timers of
    // its own, which the numbers below rely on.
    EXPECT_EQ(loop.NextDueWithin(50), -1);
    const std::uint64_t a = loop.AddTimer(100, [] {});
    loop.AddTimer(130, [] {});
    loop.AddTimer(151, [] {});
    struct Case {
        std::int64_t slack, due;
    } cases[] = {{0, 100}, {29, 100}, {30, 130}, {50, 130}, {51, 151}, {1000, 151}};
    // The answer is the latest due time no more than the slack after the earliest one. From 100, a
    // slack of 29 reaches 129 and finds only 100, 30 just reaches 130, and 151 needs 51.
    for (const Case& c : cases) EXPECT_EQ(loop.NextDueWithin(c.slack), c.due) << "slack " << c.slack;
    loop.CancelTimer(a);
    // With the timer at 100 gone the count starts from 130: a slack of 20 ends at 150, one short
    // of 151.
    EXPECT_EQ(loop.NextDueWithin(20), 130) << "counted from the earliest left";
    EXPECT_EQ(loop.NextDueWithin(21), 151);
}

TEST_F(EventLoopTest, DeletedTimerNeverFires) {
    RecordingTimers listener;
    auto* t = new Timer();
    t->Construct(listener);
    // The name is entered although the timer is about to be deleted, so that a wrong expiry would
    // leave an entry in the trace.
    listener.names[t] = "gone";
    t->Start(10);
    delete t;
    dev.Advance(100);
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(EventLoopTest, ModalBoxHoldsTheApplicationsTimersUntilItCloses) {
    RecordingTimers listener;
    Timer app;
    app.Construct(listener);
    listener.names[&app] = "app";
    app.Start(500);
    MessageBox box;
    box.Construct("", "Wait a moment", MSGBOX_STYLE_NONE, 2000);
    int modalResult = -1;
    // ShowAndWait runs a nested loop, which moves the device's time to 2000. The application's
    // timer was due at 500 on the way, but it is held back.
    ASSERT_EQ(box.ShowAndWait(modalResult), E_SUCCESS);
    EXPECT_EQ(dev.Now(), 2000) << "the box closes on its time-out";
    EXPECT_EQ(modalResult, MSGBOX_RESULT_CLOSE);
    EXPECT_TRUE(g_trace.empty()) << "the application's timer waits for the box";
    // Advancing by 0 moves no time; it lets the outer loop run what is overdue, so the timer
    // reports 2000 and not 500.
    dev.Advance(0);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"app@2000"}));
    ASSERT_EQ(dev.LogLines("msgbox").size(), 1u);
    EXPECT_NE(dev.LogLines("msgbox")[0].find("\"text\":\"Wait a moment\",\"style\":0,\"timeout\":2000"),
              std::string::npos);
}

TEST_F(EventLoopTest, YesNoBoxAnswersThreeForYesAndSwallowsTouchesElsewhere) {
    SelfRemovingForm* f = AddForm();
    dev.Drain();
    MessageBox box;
    // A time-out of 0 means the box does not close by itself, so the answer has to come from the
    // touches queued below.
    box.Construct("", "Do you want to delete this file?", MSGBOX_STYLE_YESNO, 0);
    int x = 0, y = 0;
    // The entries of inModal run one after the other while a box is open. This is how a test acts
    // while its own call is still inside ShowAndWait.
    dev.inModal.push_back([&] {
        // Outside the box: must not reach the form underneath.
        kv::input::Touch(kv::input::Phase::Press, 2, 2);
        kv::input::Touch(kv::input::Phase::Release, 2, 2);
    });
    dev.inModal.push_back([&] {
        // FindTextTarget fills x and y with a point to touch for the text. A failed ASSERT leaves
        // just this lambda, not the test.
        ASSERT_TRUE(kv::input::FindTextTarget("Yes", x, y));
        kv::input::Touch(kv::input::Phase::Press, x, y);
        kv::input::Touch(kv::input::Phase::Release, x, y);
    });
    int modalResult = -1;
    box.ShowAndWait(modalResult);
    EXPECT_EQ(modalResult, MSGBOX_RESULT_YES);
    // The form removes itself on any press, so a touch passed through to it would have set this
    // flag.
    EXPECT_FALSE(terminated) << "the touch outside the box reached the form";
    (void)f;
}

TEST_F(EventLoopTest, FormRemovingItselfInsideItsCallbackIsSafe) {
    SelfRemovingForm* f = AddForm();
    f->SendUserEvent(99, nullptr);
    dev.Drain();
    EXPECT_TRUE(terminated);
    // Destruction is put off, not left out: once the loop has drained, the form is gone and the
    // frame no longer finds it by name or as its current form.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"event 99", "returned 69"}));
    EXPECT_EQ(frame->GetControl("Screen"), nullptr);
    EXPECT_EQ(frame->GetCurrentForm(), nullptr);
}

TEST_F(EventLoopTest, ReleaseAfterTheFormRemovedItselfOnPressGoesNowhere) {
    AddForm();
    dev.Drain();
    kv::input::Touch(kv::input::Phase::Press, 100, 100);
    // Draining between press and release lets the form be destroyed, so the release meets a target
    // that no longer exists and not one that is merely removed.
    dev.Drain();
    EXPECT_TRUE(destroyed);
    kv::input::Touch(kv::input::Phase::Release, 100, 100);
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(EventLoopTest, EventForAControlThatIsGoneIsDroppedAndItsListFreed) {
    SelfRemovingForm* f = AddForm();
    auto* list = new Collection::ArrayList();
    list->Construct(1);
    list->Add(*new Integer(1));
    // Both events are posted while the form is alive. Handling 99 removes it, so event 5 finds its
    // target gone when its turn comes, and the list passed along is no longer the test's to free.
    f->SendUserEvent(99, nullptr);
    f->SendUserEvent(5, list);  // arrives after the removal
    dev.Drain();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"event 99", "returned 69"}));
}

TEST_F(EventLoopTest, RedrawRequestsAreCoalesced) {
    SelfRemovingForm* f = AddForm();
    dev.Drain();
    const int before = f->draws;
    for (int i = 0; i < 5; ++i) f->RequestRedraw(true);
    // The requests only mark the form; nothing is drawn before the loop runs, and then the five of
    // them share a single OnDraw.
    EXPECT_EQ(f->draws, before);
    dev.Drain();
    EXPECT_EQ(f->draws, before + 1);
}

}  // namespace

namespace {

// A screen that asks to be drawn from inside its own OnDraw.
class EagerForm : public Form {
public:
    result OnDraw() override {
        ++draws;
        // Both calls ask for a drawing while one is under way. If they were carried out at once,
        // OnDraw would call itself without end.
        Draw();
        Show();
        return E_SUCCESS;
    }
    int draws = 0;
};

TEST_F(EventLoopTest, ScreenNotShownDrawsNothingUntilItIsMadeCurrent) {
    auto* shown = new EagerForm();
    shown->Construct(FORM_STYLE_INDICATOR);
    auto* hidden = new EagerForm();
    hidden->Construct(FORM_STYLE_INDICATOR);
    frame->AddControl(*hidden);
    frame->AddControl(*shown);
    frame->SetCurrentForm(*shown);
    dev.Drain();
    // Taken after the first drain, so the frame for the shown form is already counted and the
    // comparisons below start from there.
    const long frames = dev.Frames();
    // A ticking timer on the screen underneath, as guard mode's countdown.
    for (int tick = 0; tick < 10; ++tick) {
        hidden->RequestRedraw(true);
        dev.Advance(1000);
    }
    EXPECT_EQ(dev.Frames(), frames) << "frames composed for a screen nobody sees";
    EXPECT_EQ(hidden->draws, 0);
    EXPECT_EQ(shown->draws, 1);
    // The requests made while the form was hidden do not add up: becoming current costs one OnDraw
    // and one frame.
    frame->SetCurrentForm(*hidden);
    dev.Drain();
    EXPECT_EQ(hidden->draws, 1);
    EXPECT_EQ(dev.Frames(), frames + 1);
}

TEST_F(EventLoopTest, DrawAndShowFromInsideOnDrawDoNotRecurse) {
    auto* f = new EagerForm();
    f->Construct(FORM_STYLE_INDICATOR);
    frame->AddControl(*f);
    frame->SetCurrentForm(*f);
    dev.Drain();
    EXPECT_EQ(f->draws, 1);
    f->RequestRedraw(true);
    dev.Drain();
    // One more request gives one more drawing, so the calls made inside OnDraw leave no further
    // one behind either.
    EXPECT_EQ(f->draws, 2);
}

TEST_F(EventLoopTest, NestedBoxesEachWaitForTheirOwnTimeOut) {
    RecordingTimers listener;
    Timer app;
    app.Construct(listener);
    listener.names[&app] = "app";
    app.Start(100);
    MessageBox outer, inner;
    outer.Construct("", "Outer", MSGBOX_STYLE_NONE, 1000);
    inner.Construct("", "Inner", MSGBOX_STYLE_NONE, 3000);
    int innerResult = -1;
    long long innerClosedAt = -1;
    // The inner box opens from within the outer box's loop at time 0. The outer one is due at 1000
    // but cannot return until the inner one closes at 3000, so both end at 3000, and the timer due
    // at 100 comes after them.
    dev.inModal.push_back([&] {
        inner.ShowAndWait(innerResult);
        innerClosedAt = dev.Now();
    });
    int outerResult = -1;
    outer.ShowAndWait(outerResult);
    EXPECT_EQ(innerClosedAt, 3000);
    EXPECT_EQ(dev.Now(), 3000) << "the outer box's time-out waited for the inner box";
    EXPECT_TRUE(g_trace.empty());
    dev.Advance(0);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"app@3000"}));
}

TEST_F(EventLoopTest, AReplyOnItsWayArrivesInsideABoxBeforeItsTimeOut) {
    MessageBox box;
    box.Construct("", "Sending", MSGBOX_STYLE_NONE, 1000);
    long long repliedAt = -1;
    // Begin comes before the box opens, so the loop knows of an outstanding answer and does not
    // jump ahead to the time-out. The 50 ms the peer sleeps are real time; the device's clock
    // stays at 0 until the answer is in.
    const kv::outside::Call call = kv::outside::Begin(kv::outside::kDefaultHoldMs);
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the other process takes its time
        kv::outside::End(call, [&] { repliedAt = dev.Now(); });
    });
    int result = -1;
    box.ShowAndWait(result);
    // The thread uses call and repliedAt by reference, so it must be finished before they are read
    // or go out of scope.
    peer.join();
    EXPECT_EQ(repliedAt, 0);
    EXPECT_EQ(dev.Now(), 1000);
}

TEST_F(EventLoopTest, ACallThatNeverAnswersHoldsTimeOnlyAsLongAsItsHold) {
    // Two calls are open at once. The second has a hold far longer than its 50 ms of sleep, so its
    // answer arrives at time 0; the first is ended only after Advance has returned.
    const kv::outside::Call silent = kv::outside::Begin(100);
    const kv::outside::Call answered = kv::outside::Begin(10000);
    long long repliedAt = -1;
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kv::outside::End(answered, [&] { repliedAt = dev.Now(); });
    });
    dev.Advance(1000);
    peer.join();
    EXPECT_EQ(repliedAt, 0) << "the answer on its way arrived before time moved";
    EXPECT_EQ(dev.Now(), 1000) << "the silent call did not stop time";
    kv::outside::End(silent);
    kv::outside::End(silent);  // a second end does nothing
}

// A backend's worker may answer after its device has ended (a sleep lock let
// go at the end of a run): the answer belongs to no later device.
TEST(OffLoopWork, AnAnswerAfterItsDeviceEndedReachesNoLaterDevice) {
    // Held by pointer so that the first device can be ended in the middle of the test, with its
    // call still open.
    auto first = std::make_unique<kvtest::TestDevice>();
    const kv::outside::Call call = kv::outside::Begin(10000);
    first.reset();
    kvtest::TestDevice next;
    bool ran = false;
    std::thread worker([&] { kv::outside::End(call, [&] { ran = true; }); });
    // Joined before time advances, so an answer handed to the wrong loop would already be waiting
    // there and would run.
    worker.join();
    next.Advance(1000);
    EXPECT_FALSE(ran) << "the ended device's answer ran on the next device's loop";
    EXPECT_EQ(next.Now(), 1000);
}

TEST_F(EventLoopTest, InputEndingInsideABoxClosesItAndEveryLaterBox) {
    MessageBox box;
    box.Construct("", "Sure?", MSGBOX_STYLE_YESNO, 0);
    int result = -1;
    // The box has no time-out and nothing is queued in inModal, so neither time nor a touch can
    // close it. The end of input does, and it leaves the loop quitting.
    ASSERT_EQ(box.ShowAndWait(result), E_SUCCESS);
    EXPECT_EQ(result, MSGBOX_RESULT_CLOSE);
    EXPECT_TRUE(dev.Loop().Quitting());
    MessageBox later;
    later.Construct("", "Again?", MSGBOX_STYLE_YESNO, 0);
    // Reset so that the CLOSE checked below must come from the second box.
    result = -1;
    ASSERT_EQ(later.ShowAndWait(result), E_SUCCESS);
    EXPECT_EQ(result, MSGBOX_RESULT_CLOSE);
}

}  // namespace
