/*
 * A list whose rows show a name, a phone number and a check box. The constructor builds one row
 * format, and AddCheckListItem applies it to each row it appends.
 */
#include "CheckListControl.h"

#include <osp/graphics.h>

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Ui::Controls;

namespace {

constexpr int TEXT_SIZE = 16;
const Color TEXT_COLOR(255, 255, 255, 255);

}  // namespace

CheckListControl::CheckListControl() : pItemFormat(new CustomListItemFormat()) {
    pItemFormat->Construct();
    // Across a row, the name takes x 10 to 79, the phone 90 to 179 and the box 200 to 224, so they
    // do not overlap.
    pItemFormat->AddElement(ELEMENT_CHECK_BOX, Rectangle(200, 6, 25, 25));
    pItemFormat->AddElement(ELEMENT_NAME, Rectangle(10, 12, 70, 16), TEXT_SIZE, TEXT_COLOR, TEXT_COLOR);
    pItemFormat->AddElement(ELEMENT_PHONE, Rectangle(90, 12, 90, 16), TEXT_SIZE, TEXT_COLOR, TEXT_COLOR);
    // Only the check box reacts to taps; the texts are for reading.
    pItemFormat->SetElementEventEnabled(ELEMENT_CHECK_BOX, true);
}

CheckListControl::~CheckListControl() { delete pItemFormat; }

result CheckListControl::AddCheckListItem(String name, String phone) {
    CustomListItem* pItem = new CustomListItem();
    result r = pItem->Construct(ITEM_HEIGHT);
    if (r != E_SUCCESS) {
        delete pItem;
        return r;
    }
    pItem->SetItemFormat(*pItemFormat);
    pItem->SetElement(ELEMENT_NAME, name);
    pItem->SetElement(ELEMENT_PHONE, phone);
    pItem->SetCheckBox(ELEMENT_CHECK_BOX);
    // The owner finds a row's contact by this id, the row's position.
    r = AddItem(*pItem, GetItemCount());
    // The row belongs to this method until AddItem succeeds, so both failure paths delete it and
    // hand the error on.
    if (r != E_SUCCESS) delete pItem;
    return r;
}
