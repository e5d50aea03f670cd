// The contact picker's list: one row per contact with its name, its phone
// number and a check box on the right.
#pragma once

#include <osp/base.h>
#include <osp/controls.h>

class CheckListControl : public Osp::Ui::Controls::CustomList {
public:
    // Element ids of the one item format every row uses.
    static constexpr int ELEMENT_CHECK_BOX = 101;
    static constexpr int ELEMENT_NAME = 102;
    static constexpr int ELEMENT_PHONE = 103;
    static constexpr int ELEMENT_NOTE = 104;
    static constexpr int ITEM_HEIGHT = 40;

    // Builds the item formats only; the owner constructs the list itself.
    CheckListControl();
    ~CheckListControl() override;

    // Appends an unchecked row; its item id is its index (0 after emptying).
    Osp::Base::result AddCheckListItem(Osp::Base::String name, Osp::Base::String phone);
    // The same with a short note on a second line under the name and number,
    // which move up to make room (a contact the address book no longer lists).
    Osp::Base::result AddNotedCheckListItem(Osp::Base::String name, Osp::Base::String phone, Osp::Base::String note);

private:
    Osp::Base::result AddItemOf(const Osp::Ui::Controls::CustomListItemFormat& format, const Osp::Base::String& name,
                                const Osp::Base::String& phone, const Osp::Base::String* note);

    Osp::Ui::Controls::CustomListItemFormat* pItemFormat;
    Osp::Ui::Controls::CustomListItemFormat* pNotedItemFormat;
};
