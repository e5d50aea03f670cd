// The contact picker's list: one row per contact with its name, its phone
// number and a check box on the right.
#pragma once

#include <osp/base.h>
#include <osp/controls.h>

// What the rows added by number show: asked for a row when it comes into
// view, as often as the list needs it.
class ICheckListRows {
public:
    virtual ~ICheckListRows() {}
    // The name and number of row `index` (from 0 at the append), and its note
    // (empty: none).
    virtual void GetCheckListRow(int index, Osp::Base::String& name, Osp::Base::String& phone,
                                 Osp::Base::String& note) const = 0;
};

class CheckListControl : public Osp::Ui::Controls::CustomList,
                         public Osp::Ui::Controls::ICustomListItemProvider {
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
    // Appends `count` unchecked rows, as the appends above would, whose texts
    // `rows` gives when they are shown: a long list holds no item per row.
    // `rows` must stay until the list is emptied or released.
    Osp::Base::result AddCheckListRows(int count, const ICheckListRows& rows);

    Osp::Ui::Controls::CustomListItem* CreateItemN(int itemId) override;

private:
    Osp::Ui::Controls::CustomListItem* NewItemOf(const Osp::Ui::Controls::CustomListItemFormat& format,
                                                 const Osp::Base::String& name, const Osp::Base::String& phone,
                                                 const Osp::Base::String* note) const;
    Osp::Base::result AddItemOf(const Osp::Ui::Controls::CustomListItemFormat& format, const Osp::Base::String& name,
                                const Osp::Base::String& phone, const Osp::Base::String* note);

    Osp::Ui::Controls::CustomListItemFormat* pItemFormat;
    Osp::Ui::Controls::CustomListItemFormat* pNotedItemFormat;
    const ICheckListRows* pRows;
    int rowsFirstId;  // the item id of row 0 of pRows
};
