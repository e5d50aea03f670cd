// The picker's list rows: the owner finds a row's contact by the row's id,
// so ids must restart from 0 whenever the list is emptied.
#include "CheckListControl.h"

#include "support/TestDevice.h"

#include <gtest/gtest.h>

using namespace Osp::Base;
using namespace Osp::Graphics;

TEST(CheckListControl, RowsAfterEmptyingAreNumberedFromZeroAndUnchecked) {
    kvtest::TestDevice dev;
    CheckListControl list;
    ASSERT_EQ(E_SUCCESS, list.Construct(Rectangle(0, 79, 240, 321), Osp::Ui::Controls::CUSTOM_LIST_STYLE_MARK, true));
    list.AddCheckListItem(L"Old", L"+1");
    list.SetItemChecked(0, true);
    list.RemoveAllItems();

    const wchar_t* rows[][2] = {{L"Ann", L"+15550101"}, {L"Bob", L""}, {L"Zoë 王小明", L"+15550103"}};
    for (const auto& row : rows) ASSERT_EQ(E_SUCCESS, list.AddCheckListItem(row[0], row[1]));
    // A row with a note is numbered on like the others.
    ASSERT_EQ(E_SUCCESS, list.AddNotedCheckListItem(L"Dora", L"+15550105", L"Not in address book"));
    ASSERT_EQ(4, list.GetItemCount());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i, list.GetItemIdAt(i));
        EXPECT_FALSE(list.IsItemChecked(i));
    }
    // The one without a number still has its check box.
    ASSERT_EQ(E_SUCCESS, list.SetItemChecked(1, true));
    EXPECT_TRUE(list.IsItemChecked(1));
    ASSERT_EQ(E_SUCCESS, list.SetItemChecked(3, true));
    EXPECT_TRUE(list.IsItemChecked(3));
}
