// The list controls (List, CustomList) on the headless device: marks and
// check boxes set by real taps, item events, scrolling by drag and wheel,
// scripted taps by item text, the empty-list text on screen, and bad input.
#include "support/Screen.h"
#include "support/TestDevice.h"

#include "ui/Input.h"
#include "base/PlatformKey.h"

#include <osp/controls.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;
using kv::input::Phase;
using kvtest::AmberPixels;
using kvtest::CountPixels;
using kvtest::PixelAt;
using kvtest::Px;
using kvtest::Tap;
using kvtest::TapButton;
using kvtest::TapItem;

namespace {

// Both listener forms are kept in this one type, so a single list shows the order of events across
// them. Comparison is member by member.
struct Event {
    int index, itemId, elementId;  // elementId -1: the item form
    ItemStatus status;
    bool operator==(const Event&) const = default;
};

// Lets GoogleTest print the four values when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{" << e.index << "," << e.itemId << "," << e.elementId << "," << e.status << "}";
}

// Listens to both kinds of list. The element form is a separate overload, so the stored elementId
// shows which of the two the control called.
class Recorder : public IItemEventListener, public ICustomItemEventListener {
public:
    void OnItemStateChanged(const Control& source, int index, int itemId, ItemStatus status) override {
        events.push_back({index, itemId, -1, status});
        // The event is stored before the hook runs, because a hook may delete the control that is
        // calling.
        if (onEvent) onEvent();
    }
    void OnItemStateChanged(const Control& source, int index, int itemId, int elementId,
                            ItemStatus status) override {
        events.push_back({index, itemId, elementId, status});
        if (onEvent) onEvent();
    }
    std::vector<Event> events;
    std::function<void()> onEvent;
};

// Keeps the address of the source with each press, so a test can tell which control received the
// key, not only that one did.
class KeyRecorder : public IKeyEventListener {
public:
    void OnKeyPressed(const Control& source, KeyCode keyCode) override { pressed.push_back({&source, keyCode}); }
    void OnKeyReleased(const Control&, KeyCode) override {}
    void OnKeyLongPressed(const Control&, KeyCode) override {}
    std::vector<std::pair<const Control*, KeyCode>> pressed;
};

// Pixels in the rectangle much lighter than the navy surfaces: text.
int LightPixels(const Rectangle& r) {
    // The three channels must add up to more than 450, an average of 150. White text gives 765,
    // while the custom list's 60, 60, 60 background gives 180 and is not counted.
    return CountPixels(r, [](Px p) { return p.r + p.g + p.b > 3 * 150; });
}

// Press, move in small steps, release: as the script's drag line does.
void Drag(int x1, int y1, int x2, int y2) {
    kv::input::Touch(Phase::Press, x1, y1);
    const int steps = 20;
    // Multiplying before dividing keeps the integer steps even and lands step 20 exactly on the
    // target: from y 220 to 20 the first move is to 210, the last to 20.
    for (int i = 1; i <= steps; ++i)
        kv::input::Touch(Phase::Move, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    kv::input::Touch(Phase::Release, x2, y2);
}

// One flag per item in order, so a single comparison also covers the rows that must stay unmarked.
std::vector<bool> Checks(const List& list) {
    std::vector<bool> v;
    for (int i = 0; i < list.GetItemCount(); ++i) v.push_back(list.IsItemChecked(i));
    return v;
}

std::vector<bool> Checks(const CustomList& list) {
    std::vector<bool> v;
    for (int i = 0; i < list.GetItemCount(); ++i) v.push_back(list.IsItemChecked(i));
    return v;
}

// A device with a frame and a form, and at most one popup. The popup belongs to the test: one that
// deletes it must also set the pointer to null, or TearDown would delete it again.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = &dev.UseFrame();
        form = &dev.AddScreen();
    }
    void TearDown() override {
        // The popup goes before the frame is dropped. Deleting a null pointer does nothing, so
        // tests without a popup need no check.
        delete popup;
        dev.DropFrame();
    }

    // The record list popup's list: 231 x 345 titled popup, list (0, 0, 230, 240).
    List* PopupList(ListStyle style, const std::vector<std::string>& names) {
        // Overwrites the popup pointer, so an earlier popup must already be deleted. With rows 40
        // high, the 240 high list shows six of them.
        popup = new Popup();
        popup->Construct(true, Dimension(231, 345));
        popup->SetTitleText("Record list");
        auto* list = new List();
        EXPECT_EQ(E_SUCCESS, list->Construct(Rectangle(0, 0, 230, 240), style, LIST_ITEM_SINGLE_TEXT, 40, 0, 220, 0));
        list->SetTextOfEmptyList("Empty");
        list->AddItemEventListener(recorder);
        for (const auto& n : names) {
            const String s = String::FromUtf8(n);
            // Items added here have the id -1, which is why the events of these lists are expected
            // with -1 in second place.
            list->AddItem(&s, nullptr, nullptr, nullptr, -1);
        }
        popup->AddControl(*list);
        popup->SetShowState(true);
        popup->Show();
        return list;
    }

    // The contact picker's check list: a custom list on the form whose items
    // hold a check box (101) and two texts (102 name, 103 phone), 40 high.
    CustomList* PickerList(int height = 300, bool boxEvents = true) {
        // Sets up the format member that AddContact uses, so it has to run before the first
        // contact is added. The box covers x 200 to 224 and y 6 to 30 of a row, with its centre at
        // (212, 18).
        format.Construct();
        format.AddElement(101, Rectangle(200, 6, 25, 25));
        format.AddElement(102, Rectangle(10, 12, 70, 16), 16, Color(255, 255, 255), Color(255, 255, 255));
        format.AddElement(103, Rectangle(90, 12, 90, 16), 16, Color(255, 255, 255), Color(255, 255, 255));
        // With this off, a tap on the box still toggles it but is reported for the whole item.
        format.SetElementEventEnabled(101, boxEvents);
        auto* list = new CustomList();
        EXPECT_EQ(E_SUCCESS, list->Construct(Rectangle(0, 60, 240, height), CUSTOM_LIST_STYLE_MARK, true));
        list->SetBackgroundColor(Color(60, 60, 60, 255));
        list->AddCustomItemEventListener(recorder);
        form->AddControl(*list);
        return list;
    }

    void AddContact(CustomList& list, const String& name, const String& phone) {
        // The item is not deleted here after a successful AddItem: the list owns it from then on.
        auto* item = new CustomListItem();
        ASSERT_EQ(E_SUCCESS, item->Construct(40));
        item->SetItemFormat(format);
        item->SetElement(102, name);
        item->SetElement(103, phone);
        item->SetCheckBox(101);
        // The id is the count before the item is added, so ids start at 0 and match the index
        // until a row is removed.
        ASSERT_EQ(E_SUCCESS, list.AddItem(*item, list.GetItemCount()));
    }

    kvtest::TestDevice dev;
    Frame* frame = nullptr;
    Form* form = nullptr;
    Popup* popup = nullptr;
    Recorder recorder;
    CustomListItemFormat format;
};

// ---- List ----

TEST_F(ListTest, TappingAnItemMarksTogglesOrSelectsByStyle) {
    struct Case {
        ListStyle style;
        std::vector<int> taps;  // item indexes, in order
        std::vector<bool> checked;
        std::vector<ItemStatus> statuses;
    };
    // Tapping a marked radio row again keeps its mark and still reports ITEM_CHECKED, as the third
    // tap of the first case shows. In the mark style the same second tap clears it. The normal and
    // number styles never mark and report ITEM_SELECTED.
    const Case cases[] = {
        {LIST_STYLE_RADIO, {1, 2, 2}, {false, false, true}, {ITEM_CHECKED, ITEM_CHECKED, ITEM_CHECKED}},
        {LIST_STYLE_RADIO_WITH_DIVIDER, {0, 1}, {false, true, false}, {ITEM_CHECKED, ITEM_CHECKED}},
        {LIST_STYLE_MARK, {0, 2, 0}, {false, false, true}, {ITEM_CHECKED, ITEM_CHECKED, ITEM_UNCHECKED}},
        {LIST_STYLE_NORMAL, {1, 1}, {false, false, false}, {ITEM_SELECTED, ITEM_SELECTED}},
        {LIST_STYLE_NUMBER, {0}, {false, false, false}, {ITEM_SELECTED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        recorder.events.clear();
        List* list = PopupList(c.style, {"a.wav", "b.wav", "c.wav"});
        const Point o = list->ScreenOrigin(kv::Platform());
        // The middle of a 40 high row: index 2 is tapped at y 100 of the list.
        for (int index : c.taps) Tap(o.x + 60, o.y + index * 40 + 20);
        EXPECT_EQ(c.checked, Checks(*list));
        ASSERT_EQ(c.taps.size(), recorder.events.size());
        for (std::size_t i = 0; i < c.taps.size(); ++i)
            EXPECT_EQ((Event{c.taps[i], -1, -1, c.statuses[i]}), recorder.events[i]);
        // The next PopupList call overwrites the pointer, so this popup must go now; the null
        // covers the end of the loop.
        delete popup;
        popup = nullptr;
    }
}

TEST_F(ListTest, ItemsKeepTheirTextIdAndMarkWhenOthersAreRemoved) {
    List* list = PopupList(LIST_STYLE_MARK, {});
    const String names[] = {"one", "two", "three", "four"};
    // The ids run from 10 to 13, so they differ from the indexes and a mix-up of the two would
    // show.
    for (int i = 0; i < 4; ++i) list->AddItem(&names[i], nullptr, nullptr, nullptr, 10 + i);
    list->SetItemChecked(0, true);
    list->SetItemChecked(2, true);

    EXPECT_EQ(E_SUCCESS, list->RemoveItemAt(1));
    EXPECT_EQ(3, list->GetItemCount());
    // "one" and "three" were marked at 0 and 2; with "two" gone they stand at 0 and 1.
    EXPECT_EQ((std::vector<bool>{true, true, false}), Checks(*list));
    EXPECT_EQ(String("three"), list->GetItemText(1));
    EXPECT_EQ(12, list->GetItemIdAt(1));
    // The rows moved up with the items: the second row now toggles "three".
    TapItem("three");
    EXPECT_EQ((std::vector<bool>{true, false, false}), Checks(*list));
    EXPECT_EQ((Event{1, 12, -1, ITEM_UNCHECKED}), recorder.events.back());

    // Out of range is refused, not a crash.
    EXPECT_EQ(E_OUT_OF_RANGE, list->RemoveItemAt(3));
    EXPECT_EQ(E_OUT_OF_RANGE, list->SetItemChecked(-1, true));
    EXPECT_FALSE(list->IsItemChecked(7));
    EXPECT_EQ(-1, list->GetItemIdAt(7));
    EXPECT_TRUE(list->GetItemText(7).IsEmpty());

    EXPECT_EQ(E_SUCCESS, list->RemoveAllItems());
    EXPECT_EQ(0, list->GetItemCount());
    // The text was there before, so a stale row left behind by RemoveAllItems would be found here.
    EXPECT_FALSE(TapItem("one"));
}

TEST_F(ListTest, SingleChoiceKeepsOneMarkWhenSetByTheOwner) {
    List* list = PopupList(LIST_STYLE_RADIO, {"a", "b", "c"});
    list->SetItemChecked(0, true);
    // Marking 2 has to clear 0 without a tap. Clearing 2 afterwards leaves no mark, which is
    // allowed too.
    list->SetItemChecked(2, true);
    EXPECT_EQ((std::vector<bool>{false, false, true}), Checks(*list));
    list->SetItemChecked(2, false);
    EXPECT_EQ((std::vector<bool>{false, false, false}), Checks(*list));
    EXPECT_TRUE(recorder.events.empty());  // only taps raise events
}

TEST_F(ListTest, EmptyListShowsItsTextAndMarkedItemsShowTheAccent) {
    List* list = PopupList(LIST_STYLE_RADIO, {});
    const Point o = list->ScreenOrigin(kv::Platform());
    // A 140 by 40 strip around the centre of the list. One row 40 high ends well above its top at
    // y 100, so item text cannot be counted as the empty-list text.
    const Rectangle middle(o.x + 40, o.y + 100, 140, 40);
    kv::input::RenderNow();
    EXPECT_GT(LightPixels(middle), 20) << "no empty-list text";

    list->SetTextOfEmptyList("");
    kv::input::RenderNow();
    EXPECT_EQ(0, LightPixels(middle));

    const String name("alarm.wav");
    list->AddItem(&name, nullptr, nullptr, nullptr);
    // The text is set again while an item is present, so only the item count keeps it from being
    // drawn.
    list->SetTextOfEmptyList("Empty");
    kv::input::RenderNow();
    EXPECT_EQ(0, LightPixels(middle)) << "empty text drawn under items";
    EXPECT_GT(LightPixels(Rectangle(o.x + 8, o.y + 8, 100, 24)), 20) << "no item text";

    int x = 0, y = 0;
    // For a markable row the target is the mark itself, so the square built around it can be
    // checked for the accent colour before and after the tap.
    ASSERT_TRUE(kv::input::FindItemTarget("alarm.wav", x, y));
    // The mark sits inside the popup, not past its right border.
    EXPECT_LT(x, popup->GetBounds().x + popup->GetBounds().width - 4);
    const Rectangle mark(x - 10, y - 10, 20, 20);
    EXPECT_EQ(0, AmberPixels(mark));
    Tap(x, y);
    kv::input::RenderNow();
    EXPECT_TRUE(list->IsItemChecked(0));
    EXPECT_GT(AmberPixels(mark), 20) << "the mark is not drawn in the accent";
}

TEST_F(ListTest, DraggingScrollsALongListAndTapItemFollows) {
    std::vector<std::string> names;
    // Twenty rows are 800 pixels in a 240 pixel view, so the list can scroll by at most 560. Item
    // 15 starts at 600 and cannot be seen at first.
    for (int i = 0; i < 20; ++i) names.push_back("Item " + std::to_string(i));
    List* list = PopupList(LIST_STYLE_RADIO, names);
    const Point o = list->ScreenOrigin(kv::Platform());
    int x = 0, y = 0;
    EXPECT_TRUE(kv::input::FindItemTarget("Item 0", x, y));
    EXPECT_FALSE(kv::input::FindItemTarget("Item 15", x, y)) << "found an item below the view";

    // Up by 5 rows: a drag, not a tap.
    Drag(o.x + 60, o.y + 220, o.x + 60, o.y + 20);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(std::vector<bool>(20, false), Checks(*list));
    EXPECT_FALSE(kv::input::FindItemTarget("Item 0", x, y));

    // After scrolling up by about 200 pixels, Item 9, which starts at 360, is inside the view.
    ASSERT_TRUE(kv::input::FindItemTarget("Item 9", x, y));
    EXPECT_GE(y, o.y);
    EXPECT_LT(y, o.y + 240);
    Tap(x, y);
    ASSERT_EQ(1u, recorder.events.size());
    EXPECT_EQ(9, recorder.events[0].index);
    EXPECT_TRUE(list->IsItemChecked(9));

    // Far past the end: it stops with the last item at the bottom.
    Drag(o.x + 60, o.y + 230, o.x + 60, o.y - 600);
    EXPECT_TRUE(kv::input::FindItemTarget("Item 19", x, y));
    EXPECT_LE(y, o.y + 240);
    // At the end of the scroll range of 560, the view starts with Item 14, since 14 times 40 is
    // 560. The radio mark moves to it from Item 9.
    EXPECT_TRUE(TapButton("Item 14"));  // tap-button reaches list items too
    EXPECT_TRUE(list->IsItemChecked(14));
    EXPECT_FALSE(list->IsItemChecked(9));

    // The wheel scrolls back to the top, and no further.
    kv::input::Scroll(o.x + 60, o.y + 100, -10000);
    EXPECT_TRUE(kv::input::FindItemTarget("Item 0", x, y));
    // False means that nothing moved: the list is already at the top.
    EXPECT_FALSE(list->HandleScroll(kv::Platform(), -40));
}

TEST_F(ListTest, PartlyScrolledItemIsTappedInsideTheList) {
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("Row " + std::to_string(i));
    List* list = PopupList(LIST_STYLE_MARK, names);
    const Point o = list->ScreenOrigin(kv::Platform());
    // Row 0 now lies from -30 to 10, so its own middle, at -10, is above the list. The target must
    // be taken from the visible part instead.
    list->HandleScroll(kv::Platform(), 30);  // Row 0 shows only its bottom 10 pixels
    int x = 0, y = 0;
    ASSERT_TRUE(kv::input::FindItemTarget("Row 0", x, y));
    EXPECT_GE(y, o.y);
    EXPECT_LT(y, o.y + 10);
    Tap(x, y);
    EXPECT_TRUE(list->IsItemChecked(0));
    // Row 6 shows its top 30 pixels at the bottom edge.
    ASSERT_TRUE(kv::input::FindItemTarget("Row 6", x, y));
    EXPECT_LT(y, o.y + 240);
    Tap(x, y);
    EXPECT_TRUE(list->IsItemChecked(6));
}

TEST_F(ListTest, ListenerMayDeleteThePopupInsideItsCallback) {
    List* list = PopupList(LIST_STYLE_RADIO, {"a", "b"});
    // Added after the recorder, so its turn comes when the popup and the list are already gone.
    Recorder second;
    list->AddItemEventListener(second);
    // Runs inside the list's own notification. The recorder is a member of the fixture, so it
    // outlives the list that is calling it.
    recorder.onEvent = [this] {
        delete popup;  // the list goes with it
        popup = nullptr;
    };
    ASSERT_TRUE(TapItem("b"));
    EXPECT_EQ(1u, recorder.events.size());
    EXPECT_TRUE(second.events.empty()) << "called on a deleted list";
    kv::input::RenderNow();
    // The popup took its items along, so there is nothing left to find and no dead list is
    // searched.
    EXPECT_FALSE(TapItem("a"));
}

TEST_F(ListTest, VolumeKeysGoToTheListOfTheShownPopup) {
    List* list = PopupList(LIST_STYLE_RADIO, {"a"});
    KeyRecorder keys;
    list->AddKeyEventListener(keys);
    // No tap comes first: being in the shown popup is enough for the list to get the keys.
    kv::input::Key(KEY_SIDE_UP);
    kv::input::Key(KEY_SIDE_DOWN);
    ASSERT_EQ(2u, keys.pressed.size());
    EXPECT_EQ(list, keys.pressed[0].first);
    EXPECT_EQ(KEY_SIDE_UP, keys.pressed[0].second);
    EXPECT_EQ(KEY_SIDE_DOWN, keys.pressed[1].second);
}

TEST_F(ListTest, ConstructRefusesBadArguments) {
    struct Case {
        Rectangle rect;
        ListStyle style;
        int row1;
    };
    // Each row has one fault, with the rest valid: a negative width, a row height of zero, and a
    // style outside the enumeration.
    const Case bad[] = {
        {Rectangle(0, 0, -1, 10), LIST_STYLE_NORMAL, 40},
        {Rectangle(0, 0, 10, 10), LIST_STYLE_NORMAL, 0},
        {Rectangle(0, 0, 10, 10), static_cast<ListStyle>(7), 40},
    };
    for (const Case& c : bad) {
        List list;
        EXPECT_EQ(E_INVALID_ARG, list.Construct(c.rect, c.style, LIST_ITEM_SINGLE_TEXT, c.row1, 0, 0, 0));
    }
    CustomList custom;
    EXPECT_EQ(E_INVALID_ARG, custom.Construct(Rectangle(0, 0, 10, -5), CUSTOM_LIST_STYLE_MARK));
    CustomListItem item;
    EXPECT_EQ(E_INVALID_ARG, item.Construct(0));
    CustomListItemFormat f;
    f.Construct();
    EXPECT_EQ(E_SUCCESS, f.AddElement(1, Rectangle(0, 0, 5, 5)));
    // Element ids are unique within a format, even between a check box element and a text element.
    EXPECT_EQ(E_INVALID_ARG, f.AddElement(1, Rectangle(0, 0, 5, 5), 16, Color(), Color()));
}

// ---- CustomList ----

TEST_F(ListTest, CheckBoxTogglesOnlyFromItsOwnArea) {
    CustomList* list = PickerList();
    AddContact(*list, "Ann", "+15550100");
    AddContact(*list, "Bob", "");
    const Point o = list->ScreenOrigin(kv::Platform());
    struct Step {
        int x, y;  // in the list
        std::vector<bool> checked;
        Event event;
    };
    // The second row adds 40 to y, so (203, 52) is the point (203, 12) of that row, just inside
    // the box. At x 235 the tap is past the box, which ends at 224, and selects the row without
    // changing its mark.
    const Step steps[] = {
        {40, 20, {false, false}, {0, 0, -1, ITEM_SELECTED}},    // on the name
        {130, 60, {false, false}, {1, 1, -1, ITEM_SELECTED}},   // on the (blank) phone
        {212, 18, {true, false}, {0, 0, 101, ITEM_CHECKED}},    // the box
        {203, 52, {true, true}, {1, 1, 101, ITEM_CHECKED}},     // the box's corner
        {212, 18, {false, true}, {0, 0, 101, ITEM_UNCHECKED}},  // again
        {235, 18, {false, true}, {0, 0, -1, ITEM_SELECTED}},    // right of the box
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.x << "," << s.y);
        const std::size_t before = recorder.events.size();
        Tap(o.x + s.x, o.y + s.y);
        EXPECT_EQ(s.checked, Checks(*list));
        // Exactly one event for each tap: the box must not report itself and then its item as
        // well.
        ASSERT_EQ(before + 1, recorder.events.size());
        EXPECT_EQ(s.event, recorder.events.back());
    }
    // Tapping below the last item reaches no item.
    const std::size_t before = recorder.events.size();
    // In the column of the boxes, but two rows of 40 end at 80, so y 100 lies below both.
    Tap(o.x + 212, o.y + 100);
    EXPECT_EQ(before, recorder.events.size());
}

TEST_F(ListTest, CheckBoxWithoutElementEventsReportsTheItem) {
    CustomList* list = PickerList(300, false);
    AddContact(*list, "Ann", "1");
    // TapItem aims at the box, so the item is toggled although no element event is on.
    ASSERT_TRUE(TapItem("Ann"));
    EXPECT_TRUE(list->IsItemChecked(0));
    ASSERT_EQ(1u, recorder.events.size());
    EXPECT_EQ((Event{0, 0, -1, ITEM_CHECKED}), recorder.events[0]);
}

TEST_F(ListTest, TapItemHitsTheCheckBoxAndTapButtonTheItem) {
    CustomList* list = PickerList();
    AddContact(*list, "Ann", "+15550100");
    AddContact(*list, "Bob", "+15550101");
    ASSERT_TRUE(TapItem("+15550101"));  // any text of the item names it
    EXPECT_EQ((std::vector<bool>{false, true}), Checks(*list));
    // TapButton aims at the row outside the box, so Ann is selected and the marks stay as they
    // were.
    ASSERT_TRUE(TapButton("Ann"));
    EXPECT_EQ((std::vector<bool>{false, true}), Checks(*list));
    EXPECT_EQ((Event{0, 0, -1, ITEM_SELECTED}), recorder.events.back());
    EXPECT_FALSE(TapItem("Carol"));
    EXPECT_FALSE(TapButton("Carol"));
}

TEST_F(ListTest, EmptiedListRefillsWithIdsFromZeroAndShowsItsText) {
    CustomList* list = PickerList();
    AddContact(*list, "Old", "9");
    // The mark is set so that one surviving the removal would show on the first new item.
    list->SetItemChecked(0, true);
    list->RemoveAllItems();
    list->SetTextOfEmptyList("Loading...");
    kv::input::RenderNow();
    const Point o = list->ScreenOrigin(kv::Platform());
    // The list's own background, and the text in the middle.
    const Px corner = PixelAt(o.x + 3, o.y + 3);
    // The grey that PickerList sets as the background, seen where neither text nor item is drawn.
    EXPECT_EQ(60, corner.r);
    EXPECT_EQ(60, corner.g);
    EXPECT_EQ(60, corner.b);
    EXPECT_GT(LightPixels(Rectangle(o.x + 40, o.y + 130, 160, 40)), 20);

    for (const char* n : {"A", "B", "C"}) AddContact(*list, n, "");
    // AddContact takes the id from the item count, so these ids also show that the count went back
    // to 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(i, list->GetItemIdAt(i));
    EXPECT_EQ((std::vector<bool>{false, false, false}), Checks(*list));
    kv::input::RenderNow();
    // Three rows end at 120 and this area starts at 130, so light pixels here could only be the
    // leftover text.
    EXPECT_EQ(0, LightPixels(Rectangle(o.x + 40, o.y + 130, 160, 40)));
}

TEST_F(ListTest, CheckedBoxIsDrawnInTheAccent) {
    CustomList* list = PickerList();
    AddContact(*list, "Ann", "1");
    const Point o = list->ScreenOrigin(kv::Platform());
    const Rectangle box(o.x + 200, o.y + 6, 25, 25);
    kv::input::RenderNow();
    EXPECT_EQ(0, AmberPixels(box));
    list->SetItemChecked(0, true);
    kv::input::RenderNow();
    // The box has 625 pixels, so the limit asks for a real mark and not a stray edge.
    EXPECT_GT(AmberPixels(box), 100);
    EXPECT_GT(LightPixels(Rectangle(o.x + 10, o.y + 8, 70, 24)), 10) << "no name";
}

TEST_F(ListTest, LongCustomListScrollsByDragAndWheel) {
    // Twelve rows are 480 pixels in a view of 200, so scrolling stops at 280. The drag asks for
    // 490 and must stop there, with C10 at 120.
    CustomList* list = PickerList(200);
    for (int i = 0; i < 12; ++i) AddContact(*list, String::FromUtf8("C" + std::to_string(i)), "5");
    const Point o = list->ScreenOrigin(kv::Platform());
    int x = 0, y = 0;
    EXPECT_FALSE(kv::input::FindItemTarget("C10", x, y));
    Drag(o.x + 100, o.y + 190, o.x + 100, o.y - 300);
    EXPECT_TRUE(recorder.events.empty());
    ASSERT_TRUE(TapItem("C10"));
    EXPECT_TRUE(list->IsItemChecked(10));
    EXPECT_EQ((Event{10, 10, 101, ITEM_CHECKED}), recorder.events.back());
    kv::input::Scroll(o.x + 100, o.y + 100, -1000);
    EXPECT_TRUE(kv::input::FindItemTarget("C0", x, y));
    EXPECT_EQ(o.y + 18, y);  // C0's box, at the top again
}

TEST_F(ListTest, CustomListRowsShowTheirItemsAsTheyAreNowAfterChangesAndRemovals) {
    CustomList* list = PickerList(200);
    // The pointers are kept so that an item can be changed directly, past the list. They are good
    // only while the list holds the item.
    std::vector<CustomListItem*> items;
    for (const char* name : {"i", "Bob", "Cid", "Dan"}) {
        auto* item = new CustomListItem();
        ASSERT_EQ(E_SUCCESS, item->Construct(40));
        item->SetItemFormat(format);
        item->SetElement(102, name);
        item->SetCheckBox(101);
        // The ids start at 10, so after the removals the index and the id of a row differ.
        ASSERT_EQ(E_SUCCESS, list->AddItem(*item, 10 + int(items.size())));
        items.push_back(item);
    }
    const Point o = list->ScreenOrigin(kv::Platform());
    const Rectangle firstName(o.x + 10, o.y + 8, 70, 24);
    kv::input::RenderNow();
    // One thin letter gives the base to compare with, so the check needs no knowledge of the font.
    const int narrow = LightPixels(firstName);
    // A text changed after it was drawn is drawn as it is now.
    items[0]->SetElement(102, "WWWWWWWWWWWW");
    // The item was changed through its own pointer, so the list is asked to redraw before the next
    // frame is rendered.
    list->RequestRedraw(true);
    kv::input::RenderNow();
    EXPECT_GT(LightPixels(firstName), narrow + 20) << "the row still shows its old text";

    // Removing rows moves the rest up, for the eye and for the finger.
    ASSERT_EQ(E_SUCCESS, list->RemoveItemAt(1));
    ASSERT_EQ(E_SUCCESS, list->RemoveItemAt(0));
    kv::input::RenderNow();
    int x = 0, y = 0;
    ASSERT_TRUE(kv::input::FindItemTarget("Cid", x, y));
    EXPECT_EQ(o.y + 18, y);
    EXPECT_FALSE(kv::input::FindItemTarget("Bob", x, y));
    // The second row's box centre is at 40 + 18. Dan is there now, with index 1 and its old id 13.
    Tap(o.x + 212, o.y + 58);  // the second row's box
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ((Event{1, 13, 101, ITEM_CHECKED}), recorder.events.back());
    EXPECT_TRUE(list->IsItemChecked(1));
}

TEST_F(ListTest, CustomListItemBelongsToOneListOnly) {
    CustomList* list = PickerList(200);
    auto* other = new CustomList();
    ASSERT_EQ(E_SUCCESS, other->Construct(Rectangle(0, 0, 240, 40), CUSTOM_LIST_STYLE_MARK, true));
    form->AddControl(*other);
    auto* item = new CustomListItem();
    ASSERT_EQ(E_SUCCESS, item->Construct(40));
    ASSERT_EQ(E_SUCCESS, list->AddItem(*item));
    // Each list deletes its items: a second owner would delete it twice.
    EXPECT_EQ(E_INVALID_ARG, list->AddItem(*item));
    EXPECT_EQ(E_INVALID_ARG, other->AddItem(*item));
    // The refused calls changed neither list, so the item still has exactly one owner.
    EXPECT_EQ(1, list->GetItemCount());
    EXPECT_EQ(0, other->GetItemCount());
}

TEST_F(ListTest, CustomListListenerMayDeleteThePopupInsideItsCallback) {
    popup = new Popup();
    popup->Construct(true, Dimension(240, 300));
    auto* list = new CustomList();
    list->Construct(Rectangle(0, 0, 232, 200), CUSTOM_LIST_STYLE_MARK);
    list->AddCustomItemEventListener(recorder);
    Recorder second;
    list->AddCustomItemEventListener(second);
    popup->AddControl(*list);
    // PickerList is not used here, so the format has to be set up before AddContact can use it.
    format.Construct();
    format.AddElement(101, Rectangle(200, 6, 25, 25));
    format.AddElement(102, Rectangle(10, 12, 70, 16), 16, Color(255, 255, 255), Color(255, 255, 255));
    format.SetElementEventEnabled(101, true);
    AddContact(*list, "Ann", "");
    popup->SetShowState(true);
    // The first listener deletes the popup, and with it the list that is still going through its
    // listeners; the second one must not be called.
    recorder.onEvent = [this] {
        delete popup;
        popup = nullptr;
    };
    ASSERT_TRUE(TapItem("Ann"));
    EXPECT_EQ(1u, recorder.events.size());
    EXPECT_TRUE(second.events.empty());
    kv::input::RenderNow();
}

// ---- bad input ----

TEST_F(ListTest, HugeAndBrokenTextsAreShownWithoutHarm) {
    const std::string huge(200000, 'W');
    // Holds bytes that can never occur in UTF-8, two sequences cut short, and control characters.
    // The literal is split because a hex escape takes in all hex digits that follow, so the
    // letters of "bad" would become part of "\xfe".
    const std::string broken = "\xff\xfe" "bad\xc3" "\xe2\x82" "\n\r\t";
    const std::string wide = "\xF0\x9F\x98\x80\xE6\xBC\xA2\xD7\xA9";  // astral, CJK, Hebrew
    const String texts[] = {String::FromUtf8(huge), String::FromUtf8(broken), String::FromUtf8(wide), String()};

    List* list = PopupList(LIST_STYLE_RADIO, {});
    // Each text fills both text arguments, so broken input reaches the second one too.
    for (const String& t : texts) list->AddItem(&t, &t, nullptr, nullptr);
    CustomList* custom = PickerList();
    for (const String& t : texts) AddContact(*custom, t, t);
    kv::input::RenderNow();
    // Hiding the popup uncovers the custom list on the form, so the pixel checks and lookups below
    // concern that list.
    popup->SetShowState(false);
    kv::input::RenderNow();

    // The huge name is ellipsized inside its element: nothing past 80 px.
    const Point o = custom->ScreenOrigin(kv::Platform());
    EXPECT_GT(LightPixels(Rectangle(o.x + 10, o.y + 8, 70, 24)), 10);
    // The name ends before x 80 and the phone starts at 90, so this strip between them stays dark
    // unless the long name runs over.
    EXPECT_EQ(0, LightPixels(Rectangle(o.x + 81, o.y + 8, 8, 24)));

    int x = 0, y = 0;
    EXPECT_TRUE(kv::input::FindItemTarget(huge, x, y));
    // Looked up by its converted text, since the original bytes are not valid UTF-8. The tap uses
    // the point found here, so it marks row 1.
    EXPECT_TRUE(kv::input::FindItemTarget(texts[1].ToUtf8(), x, y));
    Tap(x, y);
    EXPECT_TRUE(custom->IsItemChecked(1));
    // Only the drawing is shortened; the list still returns all 200,000 characters.
    EXPECT_EQ(String::FromUtf8(huge), list->GetItemText(0));
}

}  // namespace
